// Stateless helpers shared by the logins, the services and the screens:
// text checks (IPv4, private LAN address, digits, phone number, e-mail),
// URL encoding, the documents-folder file test, internet reachability,
// point-in-area tests, a one-button alert, the built-in alarm and preview
// server names, dates as milliseconds, image saving, gradient images, random
// numbers in a range, the current Wi-Fi name, the MD5 digest and the install
// identifier kept in the keychain.
//
// Class operations only. All may be called from any thread except
// showAlertTitle, which shows a window and belongs on the main thread;
// getCurrentWifiSSID and getCurrentSSIDInfo may take seconds.
// Relay connect and host resolution join this class in their own file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QImage;
class QPointF;
class QRectF;
class QSizeF;
class QString;

class FunctionTools {
public:
    FunctionTools() = delete;

    // --- text checks (nothing counts as false) ---------------------------
    // The whole text is four dot-separated parts of one or two digits
    // (leading zeros allowed) or 100 to 255.
    static bool isIP(const std::optional<std::string> &text);
    // The whole text is 127.0.0.1 or in 10/8, 172.16/12 or 192.168/16; the
    // parts after the prefix are 1 to 3 digits and not range-tested.
    static bool isLanIP(const std::optional<std::string> &text);
    // ASCII digits only; the empty text passes.
    static bool isNumber(const std::optional<std::string> &text);
    // 11 characters long and holding a mobile number pattern.
    static bool isPhoneNumber(const std::optional<std::string> &text);
    // An e-mail address appears somewhere in the text.
    static bool isEmail(const std::optional<std::string> &text);

    // Percent-escapes the UTF-8 text; only letters, digits and "-._~" stay.
    static std::string urlEncode(const std::string &text);

    // The application's documents folder (snapshots, recordings, downloads).
    static std::string documentsFolder();
    // Whether a file of that name lies directly in the documents folder; a
    // name with a path separator or "." / ".." is never one.
    static bool isFileExit(const std::string &fileName);

    // Whether the internet is reachable through Wi-Fi or a mobile network.
    static bool isNetworkActive();

    // Edges included.
    static bool isPiont(const QPointF &point, const QRectF &area);
    static bool isPiont(const QPointF &point, const QSizeF &size);

    // A non-modal alert with the title, the message and one button labelled
    // with the localised "btnOK". Main thread only.
    static void showAlertTitle(const QString &title, const QString &message);
    // Where showAlertTitle finds its localised texts (the string tables set it
    // at start-up); without one, "btnOK" reads "OK".
    static void setLocalizer(std::function<QString(const std::string &key)> localizer);

    // --- built-in server names (SdkSettings) -------------------------------
    static std::string getPreviewServer(int32_t unused = 0);
    static std::string getAlarmServer(int32_t unused = 0);
    // 1: first alarm-record server; 2: the alarm server; else the second one.
    static std::string getAlarmRecServer(int32_t index);
    static uint32_t getAlarmPort(int32_t unused = 0);

    // Milliseconds since 1970 of a date given as seconds since 1970, cut
    // toward zero.
    static int64_t longLongFromDate(double secondsSince1970);

    // Writes the image atomically as PNG when the path ends in ".png"
    // (lower case), else as JPEG at the lowest quality. True only when the
    // file was written; false for a null image or an empty or absent path.
    static bool SaveImage(const QImage &image, const std::optional<std::string> &path);
    // Left-to-right gradient between the first two stops of `locations` and
    // the first two RGBA colours of `components`, transparent outside them;
    // `count` is not used. Drawn at the primary screen's pixel ratio. A null
    // image when fewer than 2 locations or 8 components are given.
    static QImage gradientImageWithSize(const QSizeF &size, const std::vector<double> &locations,
        const std::vector<double> &components, unsigned count);
    // Dark shade at 0.3 alpha on the left rising to 0.6 at 40 % of the width.
    static QImage gradientLine(const QSizeF &size);

    // from + (uniform 32-bit random value mod (to - from + 1)), the modulo on
    // unsigned values; a span of 0 adds the value whole.
    static int32_t getRandomNumber(int32_t from, int32_t to);

    // The SSID of the joined Wi-Fi network, nothing when unknown. Asks the
    // system (up to about 3 s): call it off the main thread.
    static std::optional<std::string> getCurrentWifiSSID();
    // Current-network information ("SSID", ...) of the first interface that
    // has any; nothing when none has.
    static std::optional<std::map<std::string, std::string>> getCurrentSSIDInfo();

    // --- digest ---------------------------------------------------------------
    // MD5 of the text's UTF-8 bytes up to its first NUL, 32 upper-case hex digits.
    static std::string md5(const std::string &text);

    // --- install identifier (keychain item "SEND_TO_DISPA_KEYCHAIN_KEY_UUID") --
    static void saveUUID(const std::string &uuid);
    static std::optional<std::string> readUUID(); // nothing before the first save
    static void deleteUUID();
};
