// The screens' text and date routines, checked against md5sum, openssl and
// base64 where those exist and against tables of the display forms.
#include "app/widgets/DateFormatter.h"
#include "app/widgets/NSStringFormatter.h"

#include "WidgetTestHelpers.h"

#include <cstdlib>
#include <ctime>
#include <string>

using widgetstest::runTool;

namespace {

// Sixteen ASCII characters, so exactly the 16 bytes of an AES-128 key. The openssl runs get the
// same bytes written as hex.
const QString kKey = QStringLiteral("1234567890abcdef");

// The unit is read as UTF-8, so the count is of units and not of bytes: "中文" 30 times is 60
// characters and 180 bytes.
QString repeated(const char *unit, int times)
{
    QString s;
    for (int i = 0; i < times; ++i)
        s += QString::fromUtf8(unit);
    return s;
}

// Sample texts: empty, ASCII, Chinese (3 bytes a character), and lengths on
// both sides of the block and line limits.
QStringList sampleTexts()
{
    // 15 and 16, 31 and 32, and 47 and 48 bytes lie on both sides of a full AES block. 48 bytes
    // also make exactly 64 Base64 characters, a full line without a break, while 60 run over into
    // a second line.
    return {
        QString(),
        QStringLiteral("abc"),
        QString::fromUtf8("密码123"),
        repeated("x", 15),
        repeated("y", 16),
        repeated("z", 31),
        repeated("p", 32),
        repeated("q", 47),
        repeated("r", 48),
        repeated("a", 60),
        repeated("long text ", 20),
        repeated("中文", 30),
    };
}

// Sets the process's time zone for the scope of one test.
class ScopedTimeZone {
public:
    // The old value is copied, since the pointer from getenv may not survive the setenv that
    // follows. tzset makes the C library take up the new zone. The environment belongs to the
    // whole process, so no other thread should be reading it meanwhile.
    explicit ScopedTimeZone(const char *zone)
    {
        if (const char *old = std::getenv("TZ")) {
            had_ = true;
            old_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    // A variable that wasn't set before is removed again and not left empty, because an empty TZ
    // is a setting of its own.
    ~ScopedTimeZone()
    {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

} // namespace

TEST(NSStringFormatter, Md5MatchesMd5sumOverAllUtf8Bytes)
{
    // The extra text has a zero byte in the middle and its length given as 3, so a digest that
    // stopped at the zero would cover only "a" and differ.
    for (const QString &text : sampleTexts() + QStringList { QString::fromUtf8("a\0b", 3) }) {
        SCOPED_TRACE(text.toStdString());
        const auto tool = runTool(QStringLiteral("md5sum"), {}, text.toUtf8());
        ASSERT_TRUE(tool.ran);
        // md5sum prints a file mark after the digest; the first 32 characters are the digest
        // alone.
        const QString expected = QString::fromLatin1(tool.out.left(32));
        EXPECT_EQ(NSStringFormatter::MD5String(text), expected);
        EXPECT_EQ(NSStringMD5::MD5(text), expected);
    }
}

// ECB takes no initial vector, and with the key given directly and no salt the tool's output
// depends on the text and key alone, so it can be compared byte for byte. The tool pads as PKCS #7
// does, which adds a full block when the text already ends on a block: 16 bytes become 32, or 64
// hex digits.
TEST(NSStringFormatter, AesMatchesOpensslForEveryLength)
{
    const QString keyHex = QString::fromLatin1(kKey.toUtf8().toHex());
    for (const QString &text : sampleTexts()) {
        SCOPED_TRACE(text.toStdString());
        const auto tool = runTool(QStringLiteral("openssl"),
            { QStringLiteral("enc"), QStringLiteral("-aes-128-ecb"), QStringLiteral("-nosalt"),
                QStringLiteral("-K"), keyHex },
            text.toUtf8());
        ASSERT_TRUE(tool.ran);
        ASSERT_EQ(tool.exitCode, 0);
        const auto cipher = NSStringFormatter::AESEncryptWithKey(text, kKey);
        ASSERT_TRUE(cipher.has_value());
        EXPECT_EQ(*cipher, QString::fromLatin1(tool.out.toHex()));
        // A whole number of blocks, always one more than the text fills.
        EXPECT_EQ(cipher->size(), (text.toUtf8().size() / 16 + 1) * 32);
        const auto plain = NSStringFormatter::AESDecryptWithKey(*cipher, kKey);
        ASSERT_TRUE(plain.has_value());
        EXPECT_EQ(*plain, text);
    }
}

TEST(NSStringFormatter, AesDecryptRefusesBadInput)
{
    // Six bytes of text fill one padded block, 32 hex digits. Cutting that to 30 below leaves 15
    // bytes, short of a block.
    const QString good = *NSStringFormatter::AESEncryptWithKey(QStringLiteral("secret"), kKey);
    const struct {
        const char *what;
        QString hex;
        QString key;
    } cases[] = {
        { "wrong key gives bad padding or garbage", good, QStringLiteral("fedcba0987654321") },
        { "not hex", QStringLiteral("zz") + good.mid(2), kKey },
        { "short of a block", good.left(30), kKey },
        { "empty", QString(), kKey },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto plain = NSStringFormatter::AESDecryptWithKey(c.hex, c.key);
        // A wrong key can by chance produce valid padding and readable bytes, so the check accepts
        // either no value or a text other than the original.
        EXPECT_TRUE(!plain.has_value() || *plain != QStringLiteral("secret"));
    }
    // Plain bytes that are not UTF-8 are refused.
    const auto tool = runTool(QStringLiteral("openssl"),
        { QStringLiteral("enc"), QStringLiteral("-aes-128-ecb"), QStringLiteral("-nosalt"),
            QStringLiteral("-K"), QString::fromLatin1(kKey.toUtf8().toHex()) },
        QByteArray("\xff\xfe\x80", 3));
    ASSERT_TRUE(tool.ran);
    // The bytes were encrypted with the right key, so the padding is good and only the check of
    // the decoded text can refuse them.
    EXPECT_FALSE(
        NSStringFormatter::AESDecryptWithKey(QString::fromLatin1(tool.out.toHex()), kKey).has_value());
}

TEST(NSStringFormatter, Base64MatchesBase64ToolWithCrlfLines)
{
    for (const QString &text : sampleTexts()) {
        SCOPED_TRACE(text.toStdString());
        const auto tool = runTool(
            QStringLiteral("base64"), { QStringLiteral("-w"), QStringLiteral("64") }, text.toUtf8());
        ASSERT_TRUE(tool.ran);
        // The tool ends its output with a newline and breaks lines with a bare one. Trimming and
        // replacing leave CRLF between lines and none after the last, which is the form the
        // encoder must give.
        QString expected = QString::fromLatin1(tool.out).trimmed();
        expected.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        const QString encoded = NSStringFormatter::base64Encode(text);
        EXPECT_EQ(encoded, expected);
        const auto decoded = NSStringFormatter::base64Decode(encoded);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, text);
    }
    // 60 characters: 80 Base64 characters, one break after the 64th.
    const QString sixty = NSStringFormatter::base64Encode(repeated("a", 60));
    EXPECT_EQ(sixty.size(), 82);
    EXPECT_EQ(sixty.mid(64, 2), QStringLiteral("\r\n"));
}

TEST(NSStringFormatter, Base64DecodeIgnoresForeignCharactersAndRefusesBadBytes)
{
    const struct {
        const char *in;
        std::optional<QString> out;
    } cases[] = {
        { "aGVs\r\nbG8=", QStringLiteral("hello") }, { " a G V s b G 8 = ", QStringLiteral("hello") },
        { "", QString() }, { "\r\n", QString() }, { "//79", std::nullopt }, // bytes ff fe fd are not UTF-8
        { "aGVsbG8", std::nullopt }, // missing padding
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        // Comparing the optionals keeps an empty text apart from a refusal: nothing, or only a
        // line break, decodes to an empty text, while bad padding or bad UTF-8 gives no value.
        EXPECT_EQ(NSStringFormatter::base64Decode(QString::fromLatin1(c.in)), c.out);
    }
}

TEST(NSStringFormatter, MobileAndCodePatterns)
{
    const struct {
        const char *text;
        bool mobile;
        bool code;
    } cases[] = {
        { "13012345678", true, false },
        { "12012345678", false, false },
        { "1301234567", false, false },
        { " 13012345678", false, false },
        { "13012345678 ", false, false },
        { "14512345678", true, false },
        { "14612345678", false, false },
        { "15412345678", false, false },
        { "15512345678", true, false },
        { "17012345678", true, false },
        { "17112345678", false, false },
        { "17812345678", true, false },
        { "18912345678", true, false },
        { "19012345678", false, false },
        { "123456", false, true },
        { "12345", false, false },
        { "1234567", false, false },
        { "12345a", false, false },
        { "", false, false },
    };
    // Both patterns must match the whole text, with nothing trimmed: one space before or after a
    // good number refuses it. Each text goes through both checks, so a mobile number also mustn't
    // pass as a six-digit code.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NSStringFormatter::isMobileString(QString::fromLatin1(c.text)), c.mobile);
        EXPECT_EQ(NSStringFormatter::isValidCodeString(QString::fromLatin1(c.text)), c.code);
    }
}

TEST(NSStringFormatter, MobileGroupingAndSpaces)
{
    const struct {
        const char *in;
        std::optional<QString> out;
    } cases[] = {
        { "13012345678", QStringLiteral("130 1234 5678") },
        { "130 1234 5678", QStringLiteral("130 1234 5678") },
        { "1301234", QStringLiteral("130 1234") },
        { "13012345", QStringLiteral("130 1234 5") },
        { "130", QStringLiteral("130") },
        { "1301", QStringLiteral("130 1") },
        { "", std::nullopt },
    };
    // Digits are grouped 3, 4, 4 from the left, and a group starts only when it has a digit, so
    // "130" gets no trailing space. Text that is already grouped comes back the same, and empty
    // text gives no value.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(NSStringFormatter::mobileStyleString(QString::fromLatin1(c.in)), c.out);
    }
    // Only the ordinary space is taken out; the tab stays.
    EXPECT_EQ(NSStringFormatter::noneSpaceString(QStringLiteral(" a b\tc ")), QStringLiteral("ab\tc"));
}

TEST(NSStringFormatter, DurationAndByteForms)
{
    const struct {
        int32_t seconds;
        const char *text;
    } durations[] = {
        { 0, "00:00:00" },
        { 59, "00:00:59" },
        { 3661, "01:01:01" },
        { -5, "00:00:-05" },
        { 360000, "100:00:00" },
        { -3661, "-01:-01:-01" },
    };
    // Hours don't wrap at a day: 360000 / 3600 = 100, and the field grows to three digits.
    // Division rounds towards zero, so each part of a negative duration carries its own sign:
    // -3661 splits into -1, -1 and -1. The sign comes on top of the two digits.
    for (const auto &c : durations) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(NSStringFormatter::stringWithDuration(c.seconds), QString::fromLatin1(c.text));
    }
    const struct {
        int32_t bytes;
        const char *text;
    } sizes[] = {
        { 0, "1 K" },
        { 1023, "1 K" },
        { 1024, "1 K" },
        { 1536, "1 K" },
        { 2048, "2 K" },
        { 1048575, "1023 K" },
        { 1048576, "1 M" },
        { 5767168, "5 M" },
        { -2048, "1 K" },
        { INT32_MAX, "2047 M" },
    };
    // Sizes are cut down to whole units, and anything under 2 K, negative sizes included, shows as
    // 1 K. 1048575 / 1024 gives 1023 K, and one byte more changes the unit to M; 5767168 is 5.5 M
    // and shows as 5 M.
    for (const auto &c : sizes) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(NSStringFormatter::stringWithBytes(c.bytes), QString::fromLatin1(c.text));
    }
}

TEST(NSStringFormatter, HexBothWays)
{
    // The length is given because the first byte is zero, which would otherwise end the array at
    // once.
    EXPECT_EQ(NSStringFormatter::hexStringFromData(QByteArray("\x00\xab\x10", 3)), QStringLiteral("00ab10"));
    EXPECT_EQ(NSStringFormatter::hexStringFromData(QByteArray()), QString());
    const struct {
        const char *in;
        std::optional<QByteArray> out;
    } cases[] = {
        { "00ab10", QByteArray("\x00\xab\x10", 3) },
        { "00AB10", QByteArray("\x00\xab\x10", 3) },
        { "00ab1", QByteArray("\x00\xab", 2) }, // the odd digit is left over
        { "0g", std::nullopt },
        { "", std::nullopt },
    };
    // Either case of letter is read, though output is lower case. Empty text gives no value, so
    // the empty string that empty data turns into doesn't convert back.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(NSStringFormatter::hexStringData(QString::fromLatin1(c.in)), c.out);
    }
}

TEST(DateFormatter, EndOfTheDayZeroSecondInTheLocalZone)
{
    for (const char *zone : { "UTC", "Asia/Shanghai", "America/New_York" }) {
        SCOPED_TRACE(zone);
        // Made anew in each round, so the old zone is back before the next one is set. It must
        // precede the date calls, which work in local time.
        ScopedTimeZone tz(zone);
        // The first second, the middle and the last second of one local day must all lead to the
        // same 23:59:00.
        for (const char *time : { "2017-03-05 00:00:00", "2017-03-05 12:34:56", "2017-03-05 23:59:59" }) {
            SCOPED_TRACE(time);
            const auto date = DateFormatter::dateFromLocalTimeString(time);
            ASSERT_TRUE(date.has_value());
            const auto end = DateFormatter::endOfTheDayZeroSecond(*date);
            ASSERT_TRUE(end.has_value());
            EXPECT_EQ(DateFormatter::dateAndTimeString(*end), "2017-03-05 23:59:00");
            // Subtracting dates gives seconds, so this places endOfTheDay at 23:59:59 of the same
            // day.
            EXPECT_EQ(*DateFormatter::endOfTheDay(*date) - *end, 59.0);
        }
    }
    // A missing date is passed on as a missing result.
    EXPECT_FALSE(DateFormatter::endOfTheDayZeroSecond(std::nullopt).has_value());
}
