// The stateless utilities of FunctionTools: text checks through ICU regular
// expressions, URL encoding, files, reachability, geometry, the alert, server
// names, image saving and gradients, random numbers, Wi-Fi name.
#include "WQSDK/connect/FunctionTools.h"

#include "platform/PlatformInfo.h"

#include "WQSDK/connect/SdkSettings.h"
#include "platform/Log.h"
#include "platform/Network.h"
#include "platform/UserDefaults.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLocale>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPointF>
#include <QPushButton>
#include <QRectF>
#include <QSaveFile>
#include <QScreen>
#include <QSizeF>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>

namespace {

// The patterns, used exactly as the checks have always used them.
const char *const kIPv4Pattern
    = R"(\b((?!\d\d\d)\d+|1\d\d|2[0-4]\d|25[0-5])\.((?!\d\d\d)\d+|1\d\d|2[0-4]\d|25[0-5])\.)"
      R"(((?!\d\d\d)\d+|1\d\d|2[0-4]\d|25[0-5])\.((?!\d\d\d)\d+|1\d\d|2[0-4]\d|25[0-5])\b)";
const char *const kLanPattern
    = R"((127[.]0[.]0[.]1)|(10[.]\d{1,3}[.]\d{1,3}[.]\d{1,3})|(172[.]((1[6-9])|(2\d)|(3[01]))[.]\d{1,3}[.]\d{1,3})|(192[.]168[.]\d{1,3}[.]\d{1,3}))";
// The star also accepts an empty text, so isNumber is true for "". Signs, spaces and decimal
// points do not match.
const char *const kDigitsPattern = R"(^[0-9]*$)";
// A 1, then 3, 5 or 8, then nine digits: 11 characters in all. The pattern has no anchors, so
// isPhoneNumber relies on its length test to rule out surrounding text.
const char *const kPhonePattern = R"(1[358][0-9]{9})";
// The last label must be 2 to 6 letters. isEmail searches with foundIn, so an address inside a
// longer text counts as well.
const char *const kEmailPattern = R"(\b([a-zA-Z0-9%_.+\-]+)@([a-zA-Z0-9.\-]+?\.[a-zA-Z]{2,6})\b)";

// A compiled pattern, made once; ICU patterns may be shared between threads,
// each use makes its own matcher.
class Pattern {
public:
    // A pattern that does not compile is logged and left null. Every later check against it then
    // answers false instead of failing.
    explicit Pattern(const char *source)
    {
        // ICU calls do nothing when handed a status that already holds an error, so it has to
        // start at U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError {};
        pattern_.reset(
            icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), 0, parseError, status));
        if (U_FAILURE(status)) {
            platform::log::warning(
                "connect", std::string("pattern failed to compile: ") + u_errorName(status));
            pattern_.reset();
        }
    }

    // The whole text matches (a "SELF MATCHES" test).
    bool matchesWhole(const std::string &text) const { return run(text, true); }
    // The pattern is found anywhere in the text.
    bool foundIn(const std::string &text) const { return run(text, false); }

private:
    // The compiled pattern is only read here. All match state lives in a matcher made for this
    // call, which is what lets one Pattern serve several threads.
    bool run(const std::string &text, bool whole) const
    {
        if (!pattern_)
            return false;
        UErrorCode status = U_ZERO_ERROR;
        // The matcher refers to this string rather than copying it, so subject must be declared
        // first and outlive the matcher.
        const icu::UnicodeString subject = icu::UnicodeString::fromUTF8(text);
        std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(subject, status));
        if (U_FAILURE(status) || !matcher)
            return false;
        // Matching itself can fail, for instance when ICU runs out of backtracking room, and
        // reports that through status. A hit therefore counts only together with a success status.
        const bool hit = whole ? matcher->matches(status) : matcher->find(0, status);
        return U_SUCCESS(status) && hit;
    }

    std::unique_ptr<icu::RegexPattern> pattern_;
};

const Pattern &ipv4Pattern()
{
    // A function-local static is compiled on first use, and the language makes that initialisation
    // thread-safe. The other pattern accessors work the same way.
    static const Pattern p(kIPv4Pattern);
    return p;
}
const Pattern &lanPattern()
{
    static const Pattern p(kLanPattern);
    return p;
}
const Pattern &digitsPattern()
{
    static const Pattern p(kDigitsPattern);
    return p;
}
const Pattern &phonePattern()
{
    static const Pattern p(kPhonePattern);
    return p;
}
const Pattern &emailPattern()
{
    static const Pattern p(kEmailPattern);
    return p;
}

std::mutex localizerMutex;
std::function<QString(const std::string &)> localizer; // guarded by localizerMutex

QString localized(const std::string &key, const QString &fallback)
{
    // The callback is copied under the lock and called after it is released. Calling it while
    // locked would deadlock if it set a new localizer or asked for another text.
    std::function<QString(const std::string &)> l;
    {
        std::lock_guard lock(localizerMutex);
        l = localizer;
    }
    if (!l)
        return fallback;
    const QString text = l(key);
    // An empty translation counts as a missing one, so callers get their fallback both without a
    // localizer and for a key it does not know.
    return text.isEmpty() ? fallback : text;
}

uint32_t random32()
{
    uint32_t value = 0;
    // RAND_bytes reports success as exactly 1; any other result leads to the system random device
    // below.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(&value), sizeof value) == 1)
        return value;
    static std::mutex m;
    static std::random_device device;
    // One random_device object is shared by all callers and makes no promise about concurrent use,
    // so its calls are serialised.
    std::lock_guard lock(m);
    return device();
}

// The extension as the phone's path handling sees it: the text after the last
// "." of the last path component, when that dot is not its first character.
std::string pathExtension(const std::string &path)
{
    // Cutting at the last slash first keeps a dot in a folder name from counting: "/a.b/photo" has
    // no extension. Likewise "x.tar.gz" gives "gz" and ".png" gives nothing.
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

} // namespace

bool FunctionTools::isIP(const std::optional<std::string> &text)
{
    // An absent text answers false, and the && stops before it is dereferenced. The checks below
    // follow the same rule.
    return text && ipv4Pattern().matchesWhole(*text);
}

bool FunctionTools::isLanIP(const std::optional<std::string> &text)
{
    return text && lanPattern().matchesWhole(*text);
}

bool FunctionTools::isNumber(const std::optional<std::string> &text)
{
    return text && digitsPattern().matchesWhole(*text);
}

bool FunctionTools::isPhoneNumber(const std::optional<std::string> &text)
{
    // Length in characters, as the phone counts text length.
    if (!text || QString::fromStdString(*text).size() != 11)
        return false;
    // The text is exactly 11 UTF-16 units long here and the pattern consumes 11, so a hit anywhere
    // must cover the whole text.
    return phonePattern().foundIn(*text);
}

bool FunctionTools::isEmail(const std::optional<std::string> &text)
{
    return text && emailPattern().foundIn(*text);
}

std::string FunctionTools::urlEncode(const std::string &text)
{
    // Qt leaves exactly the unreserved characters (letters, digits, "-._~")
    // unescaped, which is the phone's escaping plus the extra characters
    // "!*'();:@&=+$,/?%#[]".
    return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

std::string FunctionTools::documentsFolder()
{
    // Only the path is put together; the folder is not created here.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return (base + QStringLiteral("/wqclient/Documents")).toStdString();
}

bool FunctionTools::isFileExit(const std::string &fileName)
{
    // The name comes from screens and stored records: never let it climb out
    // of the documents folder.
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos
        || fileName.find('\0') != std::string::npos)
        return false;
    const QFileInfo info(
        QDir(QString::fromStdString(documentsFolder())).filePath(QString::fromStdString(fileName)));
    // A folder of that name counts as existing too, since exists() does not distinguish files from
    // directories.
    return info.exists();
}

bool FunctionTools::isNetworkActive()
{
    return platform::network::isNetworkActive();
}

bool FunctionTools::isPiont(const QPointF &p, const QRectF &area)
{
    // All four edges belong to the area: for a 10 by 10 area at the origin, both (0, 0) and (10,
    // 10) are inside. An area of negative width or height contains no point.
    return p.x() >= area.x() && p.y() >= area.y() && p.x() <= area.x() + area.width()
        && p.y() <= area.y() + area.height();
}

bool FunctionTools::isPiont(const QPointF &p, const QSizeF &size)
{
    return p.x() >= 0 && p.x() <= size.width() && p.y() >= 0 && p.y() <= size.height();
}

namespace {

std::mutex presenterMutex;
std::function<void(const QString &, const QString &)> alertPresenter; // guarded by presenterMutex

} // namespace

// Passing an empty function removes the presenter, after which showAlertTitle goes back to its own
// message box.
void FunctionTools::setAlertPresenter(std::function<void(const QString &, const QString &)> presenter)
{
    std::lock_guard lock(presenterMutex);
    alertPresenter = std::move(presenter);
}

void FunctionTools::showAlertTitle(const QString &title, const QString &message)
{
    // As in localized, the callback is copied under the lock and run outside it, so a presenter
    // may replace itself. It runs on the calling thread.
    std::function<void(const QString &, const QString &)> presenter;
    {
        std::lock_guard lock(presenterMutex);
        presenter = alertPresenter;
    }
    if (presenter) {
        presenter(title, message);
        return;
    }
    // The box is a widget, so this path has to run on the GUI thread. It is shown without waiting
    // for an answer and must outlive this function, hence the heap allocation; WA_DeleteOnClose
    // frees it when the user closes it.
    auto *box = new QMessageBox(QMessageBox::NoIcon, title, message, QMessageBox::NoButton);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->addButton(localized("btnOK", QStringLiteral("OK")), QMessageBox::AcceptRole);
    box->setModal(false);
    box->show();
}

bool FunctionTools::isChineseInterface()
{
    // The language is read from the localizer's own "lanName" text. With no localizer, or no such
    // text, the result is empty and the answer is false.
    return localized("lanName", QString()) == QStringLiteral("cn");
}

bool FunctionTools::prefersChineseLanguage()
{
    // rfind with start position 0 can only match at the front, which makes it a prefix test.
    // "zh-Hans" passes, while a bare "zh" does not.
    return platform::PlatformInfo::preferredLanguage().rfind("zh-", 0) == 0;
}

QString FunctionTools::localizedText(const std::string &key, const QString &fallback)
{
    return localized(key, fallback);
}

void FunctionTools::setLocalizer(std::function<QString(const std::string &)> l)
{
    std::lock_guard lock(localizerMutex);
    localizer = std::move(l);
}

std::string FunctionTools::getPreviewServer(int32_t)
{
    // The index argument has no influence here, nor in getAlarmServer and getAlarmPort; only
    // getAlarmRecServer distinguishes by it.
    return SdkSettings::current().previewServer;
}

std::string FunctionTools::getAlarmServer(int32_t)
{
    return SdkSettings::current().alarmServer;
}

std::string FunctionTools::getAlarmRecServer(int32_t index)
{
    // Index 1 selects alarmRecServer1 and 2 the ordinary alarm server. Every other value,
    // including 0 and negative ones, ends at alarmRecServer2.
    const SdkSettings s = SdkSettings::current();
    if (index == 1)
        return s.alarmRecServer1;
    if (index == 2)
        return s.alarmServer;
    return s.alarmRecServer2;
}

uint32_t FunctionTools::getAlarmPort(int32_t)
{
    return SdkSettings::current().alarmPort;
}

int64_t FunctionTools::longLongFromDate(double secondsSince1970)
{
    // Truncation goes towards zero, so 1.2345 s gives 1234 and -1.2345 s gives -1234.
    const double ms = std::trunc(secondsSince1970 * 1000.0);
    // The condition is written as a negated range because comparisons with NaN are false, which
    // sends NaN to the 0 result. The bound lies just below 2^63 (about 9.223e18), so the cast that
    // follows is always defined.
    if (!(ms >= -9.2e18 && ms <= 9.2e18)) // NaN or beyond 64 bits
        return 0;
    return int64_t(ms);
}

bool FunctionTools::SaveImage(const QImage &image, const std::optional<std::string> &path)
{
    if (image.isNull() || !path || path->empty())
        return false;
    // The comparison is case-sensitive: only a lowercase "png" selects PNG, and any other
    // extension or none gives JPEG.
    const bool png = pathExtension(*path) == "png";

    // The image is encoded in memory first, so an encoding failure never touches the file at path.
    // The inner scope destroys the writer and then the buffer before the bytes are used.
    QByteArray encoded;
    {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, png ? "PNG" : "JPEG");
        // Quality 0 is the strongest JPEG compression, giving the smallest file at the lowest
        // picture quality.
        if (!png)
            writer.setQuality(0);
        if (!writer.write(image))
            return false;
    }
    if (encoded.isEmpty())
        return false;

    // QSaveFile writes to a temporary file and puts it in place only on commit. An existing image
    // therefore survives a failed or short write.
    QSaveFile file(QString::fromStdString(*path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(encoded) != encoded.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QImage FunctionTools::gradientImageWithSize(const QSizeF &size, const std::vector<double> &locations,
    const std::vector<double> &components, unsigned /*count*/)
{
    // Two stops of four components each need 8 values. The sizes are tested as !(x > 0) so that
    // NaN is refused along with zero and negative values.
    if (locations.size() < 2 || components.size() < 8 || !(size.width() > 0) || !(size.height() > 0))
        return {};
    // Without a GUI application or a screen the scale stays 1, so the image can still be made.
    qreal scale = 1.0;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        app && app->primaryScreen())
        scale = app->primaryScreen()->devicePixelRatio();

    // Rounding up keeps a fractional edge covered: a width of 10.3 at scale 1.5 is 15.45 and
    // becomes 16 pixels.
    QImage image(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)),
        QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // With the ratio set, the painter works in logical units, which is why the drawing below uses
    // size directly and never multiplies by scale.
    image.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised memory, so the parts outside the gradient must be cleared
    // explicitly.
    image.fill(Qt::transparent);

    // Stop n takes components 4n to 4n + 3 as red, green, blue and alpha. They are clamped because
    // QColor treats values outside its range as invalid.
    auto colour = [&](size_t stop) {
        auto c = [&](size_t k) { return std::clamp(components[stop * 4 + k], 0.0, 1.0); };
        return QColor::fromRgbF(float(c(0)), float(c(1)), float(c(2)), float(c(3)));
    };
    // Only the first two locations and their colours are read; later entries do not affect the
    // image.
    double from = std::clamp(locations[0], 0.0, 1.0), to = std::clamp(locations[1], 0.0, 1.0);
    QColor fromColour = colour(0), toColour = colour(1);
    // The colours are swapped together with the positions, so each colour stays at its own
    // location and the span below is never negative.
    if (from > to) {
        std::swap(from, to);
        std::swap(fromColour, toColour);
    }

    // A linear gradient from the left edge to the right edge with two stops;
    // nothing is drawn outside the stops.
    const qreal w = size.width();
    // The gradient's own 0 and 1 are mapped onto the two locations. With locations 0.25 and 0.75
    // and a width of 200 it runs from x = 50 to x = 150.
    QLinearGradient gradient(QPointF(from * w, 0), QPointF(to * w, 0));
    gradient.setColorAt(0.0, fromColour);
    gradient.setColorAt(1.0, toColour);
    QPainter painter(&image);
    // The rectangle is limited to the span, because a gradient would otherwise continue its end
    // colours beyond it. Equal locations give zero width and leave the image transparent.
    painter.fillRect(QRectF(from * w, 0, (to - from) * w, size.height()), gradient);
    // Painting must be finished before the image is handed out, as the painter still refers to it
    // until then.
    painter.end();
    return image;
}

QImage FunctionTools::gradientLine(const QSizeF &size)
{
    const std::vector<double> locations { 0.0, 0.4, 0.6, 0.8, 1.0 };
    const std::vector<double> components { 0.01, 0.01, 0.01, 0.3, 0.01, 0.01, 0.01, 0.6, 0.01, 0.01, 0.01,
        0.9, 0.01, 0.01, 0.01, 0.6, 0.01, 0.01, 0.01, 0.3 };
    return gradientImageWithSize(size, locations, components, 5);
}

int32_t FunctionTools::getRandomNumber(int32_t from, int32_t to)
{
    // Both ends are included: 5 to 10 gives a span of 6 and offsets 0 to 5. Unsigned arithmetic is
    // used because to - from can overflow a signed int; the full 32-bit range wraps to a span of
    // 0.
    const uint32_t span = uint32_t(to) - uint32_t(from) + 1u;
    const uint32_t r = random32();
    // A span of 0 stands for all 2^32 values, so the random word is used as it is; this also
    // avoids a division by zero.
    const uint32_t offset = span == 0 ? r : r % span;
    // The sum may wrap in unsigned form and still come out right: from -3 with offset 5 gives 2.
    return int32_t(uint32_t(from) + offset);
}

std::optional<std::string> FunctionTools::getCurrentWifiSSID()
{
    // A network named in the settings stands for the joined one (a machine
    // without Wi-Fi can still set a camera up). Otherwise the platform walks
    // every Wi-Fi interface; the last one that names a network wins.
    std::string ssid = SdkSettings::current().wifiNetworkName;
    if (ssid.empty())
        ssid = platform::network::currentWifiSSID();
    // Having no network name is reported as an absent value, so callers never receive an empty
    // SSID.
    if (ssid.empty())
        return std::nullopt;
    return ssid;
}

std::optional<std::map<std::string, std::string>> FunctionTools::getCurrentSSIDInfo()
{
    const std::optional<std::string> ssid = getCurrentWifiSSID();
    if (!ssid)
        return std::nullopt;
    return std::map<std::string, std::string> { { "SSID", *ssid } };
}
