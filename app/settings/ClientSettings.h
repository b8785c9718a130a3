// The client's settings file: where the servers are and which identifiers
// and keys the client uses. Every built-in address, port, identifier and key
// has its default in a record (the SDK's SdkSettings, the shell's
// ShellConfig); the file only names the values that differ, so an empty
// object changes nothing. The demo run writes one that points at the
// simulated fleet on loopback.
//
// Format: one JSON object; each key is a field name of SdkSettings or
// ShellConfig ("dispatchHost", "relayPort", "chinaRelayHosts", "loginKey",
// "messagingAppId", "cloudApiBase", ...) with a value of the field's type (text, whole
// number 0..65535 for ports and other numbers, array of texts for host
// lists; the eleven zone hosts as an array of exactly eleven texts). An
// unknown key or a value of the wrong type refuses the whole file with a
// reason naming the key; nothing is applied then. Values are never logged:
// the file holds keys.
//
// Main thread at start-up; ShellConfig::current() from any thread.
#pragma once

#include <cstdint>
#include <string>

struct ShellConfig {
    // The application's identifier at the messaging app's service (also its
    // URL scheme there).
    std::string messagingAppId = "wqclient-messaging";
    // The keychain service under which the application keeps its own items
    // (the gesture pattern).
    std::string keychainService = "wqclient";
    // The cloud account's web API: its base address (scheme and host, an
    // optional port, no trailing slash), the key that only enters the sign
    // (six lower-case letters and four digits) and the key of the password
    // cipher (16 digits). Keys of the right shape until a deployment sets
    // its own; never logged.
    std::string cloudApiBase = "https://api.cloud.wqclient.example";
    std::string cloudApiKey = "wqcapi2016";
    std::string cloudPasswordKey = "5820174639105283";
    // The cloud file server that lists a device's cloud recordings: a
    // dotted IPv4 address (no host name) and its TCP port. A deployment
    // sets its own address; the built-in one is a documentation address.
    std::string cloudFileServer = "203.0.113.150";
    uint32_t cloudFilePort = 4000;
    // What the account forms take for a mobile number (an ICU regular
    // expression the whole number must match): one country's numbering plan,
    // so a deployment elsewhere sets its own.
    std::string mobileNumberPattern = R"(^1(3[0-9]|4[57]|5[0-35-9]|7[06-8]|8[0-9])\d{8}$)";
    // The application's page in the store, which the about page opens.
    std::string appStoreUrl = "https://store.wqclient.example/app/wqclient";
    // Scheme and host (an optional port, no trailing slash) of the help
    // pages the More tab shows; the page paths are fixed.
    std::string helpPageBase = "http://www.wqclient.example";
    // The advertising server ("host" or "host:port", plain HTTP) and the
    // application's number there. No server by default: without one no
    // launch advertisement or text notice is asked for.
    std::string adServer;
    uint32_t adAppId = 1;
    // The cloud shop: its start page (scheme, host, optional port and path;
    // its origin is the only one whose pages may ask for a payment), the
    // application's and the merchant's identifiers at the payment service,
    // the merchant key that only enters the payment sign (never logged), and
    // where the payment app listens (loopback HTTP; empty: no payment app).
    std::string shopStartPage = "https://shop.cloud.wqclient.example/shop/service";
    std::string payAppId = "wqclient-pay";
    std::string payMchId = "1900000109";
    std::string paySpKey = "8934e7d15453e97507ef794cf7b0519d";
    std::string payAppEndpoint;

    static ShellConfig current();
    static void set(const ShellConfig &config);
};

namespace ClientSettings {

// Applies the JSON text to SdkSettings and ShellConfig; false with a reason
// (and nothing applied) when the text is not such an object.
bool apply(const std::string &jsonText, std::string *error);
// Reads and applies the file; false with a reason when it cannot be read or
// is refused.
bool loadFile(const std::string &path, std::string *error);
// The file the client reads when no other is given:
// <XDG_CONFIG_HOME>/wqclient/settings.json.
std::string defaultPath();

} // namespace ClientSettings
