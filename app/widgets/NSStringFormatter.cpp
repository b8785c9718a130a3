// Text routines of the screens; see NSStringFormatter.h.
#include "app/widgets/NSStringFormatter.h"

#include "WQSDK/connect/Base64.h"
#include "WQSDK/connect/EvpCipher.h"
#include "platform/Log.h"

#include <QCryptographicHash>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

// Evaluated as "SELF MATCHES": the whole text must match.
const char *const kMobilePattern = R"(^1(3[0-9]|4[57]|5[0-35-9]|7[06-8]|8[0-9])\d{8}$)";
const char *const kCodePattern = R"(^\d{6}$)";

constexpr int kBase64LineLength = 64;

// A pattern compiled once; ICU patterns may be shared between threads, every
// match makes its own matcher.
class WholeMatch {
public:
    // A pattern that fails to compile is logged and leaves pattern_ null; every later match then
    // answers false.
    explicit WholeMatch(const char *source)
    {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError {};
        pattern_.reset(
            icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), 0, parseError, status));
        if (U_FAILURE(status)) {
            platform::log::warning(
                "widgets", std::string("pattern failed to compile: ") + u_errorName(status));
            pattern_.reset();
        }
    }

    bool operator()(const QString &text) const
    {
        if (!pattern_)
            return false;
        UErrorCode status = U_ZERO_ERROR;
        // The matcher refers to this string instead of copying it, so subject is declared first
        // and outlives it.
        const icu::UnicodeString subject(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
        std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(subject, status));
        if (U_FAILURE(status) || !matcher)
            return false;
        // matches() has to use up the whole text. A "$" alone would also accept a position before
        // a final line break, so "123456" followed by a newline fails here.
        const bool hit = matcher->matches(status);
        return U_SUCCESS(status) && hit;
    }

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

wire::Bytes toBytes(const QByteArray &data)
{
    return wire::Bytes(reinterpret_cast<const uint8_t *>(data.constData()),
        reinterpret_cast<const uint8_t *>(data.constData()) + data.size());
}

// 16 bytes is the key length of AES-128; encryption and decryption both derive their key here, so
// they agree for the same text.
wire::Bytes aesKey(const QString &key)
{
    return evp::fixedKey(key.toUtf8().toStdString(), 16);
}

// Gives 0 to 15, or -1 for anything else: 'b' is 'b' - 'a' + 10 = 11.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The padding sign counts as part of the alphabet, so it survives the filter in base64Decode.
bool isBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
        || c == '=';
}

} // namespace

QString NSStringFormatter::MD5String(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString NSStringFormatter::noneSpaceString(const QString &text)
{
    QString out = text;
    out.remove(QChar(u' '));
    return out;
}

// Blanks are removed first, so formatting a formatted number again gives the same text. A text of
// blanks alone gives an empty text, not nothing.
std::optional<QString> NSStringFormatter::mobileStyleString(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QString out = noneSpaceString(text);
    // "13012345678" becomes "130 12345678" here, then "130 1234 5678" below, where position 8
    // already counts the first blank (3 + 1 + 4). The minimum sizes 4 and 9 keep a blank from
    // ending a partly typed number: "130" and "130 1234" stay as they are.
    if (out.size() >= 4)
        out.insert(3, QChar(u' '));
    if (out.size() >= 9)
        out.insert(8, QChar(u' '));
    return out;
}

bool NSStringFormatter::isMobileString(const QString &text)
{
    static const WholeMatch match(kMobilePattern);
    return match(text);
}

bool NSStringFormatter::isMobileString(const QString &text, const QString &pattern)
{
    // The settings' pattern rarely changes: keep the last one compiled.
    static std::mutex mutex;
    static QString lastSource;
    static std::shared_ptr<const WholeMatch> last;
    std::shared_ptr<const WholeMatch> match;
    {
        // The lock covers the lookup and the compiling, not the match. The local shared pointer
        // keeps the pattern alive if another thread replaces the stored one meanwhile.
        std::lock_guard<std::mutex> lock(mutex);
        // A pattern that does not compile is kept too, so repeated checks with it log only once.
        if (!last || lastSource != pattern) {
            last = std::make_shared<const WholeMatch>(pattern.toUtf8().constData());
            lastSource = pattern;
        }
        match = last;
    }
    return (*match)(text);
}

bool NSStringFormatter::isValidCodeString(const QString &text)
{
    static const WholeMatch match(kCodePattern);
    return match(text);
}

std::optional<QString> NSStringFormatter::AESEncryptWithKey(const QString &text, const QString &key)
{
    const wire::Bytes plain = toBytes(text.toUtf8());
    const wire::Bytes k = aesKey(key);
    // ECB uses no initialization vector, hence the null argument. With padding, the 3 bytes of
    // "abc" fill one 16-byte block and return as 32 hex digits.
    const auto cipher = evp::run(
        EVP_aes_128_ecb(), k.data(), nullptr, evp::Direction::Encrypt, true, plain.data(), plain.size());
    if (!cipher)
        return std::nullopt;
    return hexStringFromData(
        QByteArray(reinterpret_cast<const char *>(cipher->data()), qsizetype(cipher->size())));
}

std::optional<QString> NSStringFormatter::AESDecryptWithKey(const QString &hex, const QString &key)
{
    const auto data = hexStringData(hex);
    if (!data)
        return std::nullopt;
    const wire::Bytes in = toBytes(*data);
    const wire::Bytes k = aesKey(key);
    const auto plain
        = evp::run(EVP_aes_128_ecb(), k.data(), nullptr, evp::Direction::Decrypt, true, in.data(), in.size());
    // A wrong key mostly shows up as bad padding, but can pass that by chance. Checking the bytes
    // first matters because fromUtf8 would replace invalid ones silently instead of failing.
    if (!plain || !evp::isValidUtf8(plain->data(), plain->size()))
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char *>(plain->data()), qsizetype(plain->size()));
}

std::optional<QByteArray> NSStringFormatter::hexStringData(const QString &hex)
{
    if (hex.isEmpty())
        return std::nullopt;
    QByteArray out;
    out.reserve(hex.size() / 2);
    // The bound i + 1 leaves out an unpaired last digit: "4a6" gives the single byte 4 * 16 + 10 =
    // 74, and "4" alone gives an empty array, not nothing.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = hexValue(hex[i]);
        const int lo = hexValue(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.append(char(hi * 16 + lo));
    }
    return out;
}

QString NSStringFormatter::hexStringFromData(const QByteArray &data)
{
    return QString::fromLatin1(data.toHex());
}

QString NSStringFormatter::base64Encode(const QString &text)
{
    const std::string flat = base64::encode(toBytes(text.toUtf8()));
    QString out;
    out.reserve(qsizetype(flat.size() + flat.size() / kBase64LineLength * 2));
    // The break goes before each line but the first, so 64 characters get none, while 100 become
    // lines of 64 and 36 with one CR LF between them.
    for (size_t at = 0; at < flat.size(); at += kBase64LineLength) {
        if (at > 0)
            out += QStringLiteral("\r\n");
        out += QString::fromLatin1(flat.substr(at, kBase64LineLength));
    }
    return out;
}

std::optional<QString> NSStringFormatter::base64Decode(const QString &text)
{
    std::string kept;
    kept.reserve(size_t(text.size()));
    for (QChar c : text) {
        // The range test has to come before the narrowing: U+0141 cut to one byte would be 0x41
        // and pass as 'A'.
        if (c.unicode() < 0x80 && isBase64Char(char(c.unicode())))
            kept.push_back(char(c.unicode()));
    }
    // Reached as well by a text made up only of ignored characters, which therefore counts as
    // empty and not as a failure.
    if (kept.empty())
        return QString();
    const auto bytes = base64::decode(kept);
    if (!bytes || !evp::isValidUtf8(bytes->data(), bytes->size()))
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char *>(bytes->data()), qsizetype(bytes->size()));
}

QString NSStringFormatter::stringWithDuration(int32_t seconds)
{
    // C division truncates and the remainder takes the dividend's sign, which
    // is the display form the screens show for negative counts.
    char text[48];
    // 3725 gives 3725 / 3600 = 1, 125 / 60 = 2 and 5, so "01:02:05". The precision form ".2"
    // counts digits without the sign, which makes -5 "-05"; a width of "02" would give "-5".
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", int(seconds / 3600), int((seconds % 3600) / 60),
        int(seconds % 60));
    return QString::fromLatin1(text);
}

QString NSStringFormatter::stringWithBytes(int32_t bytes)
{
    constexpr int32_t kMiB = 1048576;
    constexpr int32_t kKiB = 1024;
    // Whole units only, rounded down: 1572864 bytes, one and a half MiB, show as "1 M".
    if (bytes >= kMiB)
        return QString::number(bytes / kMiB) + QStringLiteral(" M");
    const int32_t rest = bytes % kMiB;
    if (rest >= kKiB)
        return QString::number(rest / kKiB) + QStringLiteral(" K");
    // Anything below 1024 ends here, zero and negative counts included, so the text never shows "0
    // K".
    return QStringLiteral("1 K");
}
