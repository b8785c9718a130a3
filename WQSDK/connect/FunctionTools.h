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
// getCurrentWifiSSID and getCurrentSSIDInfo may take seconds; the relay
// connects block for up to their LoginTimings waits (call them on workers).
// Relay choice, relay connect and host resolution live in
// FunctionTools_Relay.cpp.
#pragma once

#include "platform/Net.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QImage;
class QPointF;
class QRectF;
class QSizeF;
class QString;
struct LoginHandle;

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

    // An alert with the title, the message and one button labelled with the
    // localised "btnOK". The application installs its presenter, which
    // shows it inside its window (modal, one at a time); without one, a
    // message box of its own. Main thread only.
    static void showAlertTitle(const QString &title, const QString &message);
    static void setAlertPresenter(std::function<void(const QString &title, const QString &message)> presenter);
    // Where showAlertTitle finds its localised texts (the string tables set it
    // at start-up); without one, "btnOK" reads "OK".
    static void setLocalizer(std::function<QString(const std::string &key)> localizer);
    // The localised text of key, or fallback without string tables (or
    // without the key).
    static QString localizedText(const std::string &key, const QString &fallback);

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

    // --- interface language ---------------------------------------------------
    // The string tables' "lanName" is "cn" (through the localizer above).
    static bool isChineseInterface();
    // The system's first preferred language (platform::PlatformInfo) begins
    // with "zh-".
    static bool prefersChineseLanguage();

    // --- relay choice and connect (FunctionTools_Relay.cpp) ---------------------
    // A relay or device socket is a platform::net::Socket, connected and
    // non-blocking, owned by the caller; an invalid socket means nothing
    // answered (the callers' -257).

    // TCP connect to a dotted IPv4 address (a host name is not resolved, so
    // it fails) within LoginTimings::connect. Ports outside 1..65535 fail.
    static platform::net::Socket connectToServer(const std::optional<std::string> &address, int32_t port);
    // The relay for a device on the relay port: dispatch lists (fetched again
    // when shouldUpdateIPs), then the saved relay, zone host and fallbacks.
    static platform::net::Socket connectToMRServerWithdeviceID(int32_t devID);
    // Saved relay, zone host, fallback list, on the online-check port.
    static platform::net::Socket connectToMRServerFormOnlineCheckWithDeviceID(int32_t devID);
    // Saved relay, zone host, fallback list, on the relay port.
    static platform::net::Socket connectToMRServerDefaultWithdeviceID(int32_t devID);
    // The held dispatch list of the device's kind, in order, on the relay port.
    static platform::net::Socket connectWithDispaIpAndDeviceID(int32_t devID);
    // The zone changed, the lists are older than 300 s, or the list of the
    // device's kind is empty.
    static bool shouldUpdateIPs(int32_t devID);
    // As the default connect without a device (kind other, no panorama hosts).
    static platform::net::Socket connectToMRServer();

    // The zone's relay host for the device, resolved; else the zone's
    // fallback address. "192.168.0.1" for a zone index outside 0..12.
    static std::string getMRServerDomainWithDeviceID(int32_t devID);
    static std::string getMRServerDomain();
    // Entry index (0..2) of the fallback list by zone and device / by zone.
    static std::string getMRServerIP(int32_t index, int32_t devID);
    static std::string getMRServerIP(int32_t index);
    // Kind 0: a random China or overseas host by interface language, resolved,
    // else CA or XA; 1..3: CA, CB, CC; other kinds nothing. Ignores the zone.
    static std::optional<std::string> getMRServer(int32_t kind);

    // Decimal text longer than 7 characters beginning 22, 23, 25 or 28, or
    // beginning 26 with the ID strictly between 26199999 and 26800000.
    static bool isPanoCamera(int32_t devID);
    // The first IPv4 address of the host as dotted text; nothing when
    // resolution fails (in loopback-only mode also for non-loopback answers).
    static std::optional<std::string> getIpAddressForHost(const std::optional<std::string> &host);
    static bool isWithDot(const std::optional<std::string> &text);
    // The decoder library's historical codec id of a name (upper-cased
    // before comparing); 0 for nothing or an unknown name.
    static int32_t findCodecIDByCodecName(const std::optional<std::string> &name);
    static uint32_t getMRPort(int32_t flag); // relay port for flag 0, else 0
    static uint32_t getMROnlinePort(); // the online-check port
    // Placeholders of a login by address alone: they log in nowhere and give
    // no handle (the logins of LoginHelper are the real ones).
    static std::shared_ptr<LoginHandle> getLoginHandleFromMR(int32_t devID, const std::string &domain, int32_t port,
                                                             const std::string &usr, const std::string &pwd);
    static std::shared_ptr<LoginHandle> getLoginHandle(int32_t devID, const std::string &ip, int32_t port,
                                                       const std::string &usr, const std::string &pwd);
    // Fills the zone address cache slot of a known relay host name (address
    // cut to 19 characters); false only when either text is absent.
    static bool setDomain(const std::optional<std::string> &host, const std::optional<std::string> &address);
    // Empties the zone address cache (tests).
    static void clearDomainCache();
};
