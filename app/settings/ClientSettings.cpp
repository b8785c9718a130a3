/*
 * Takes client settings from a JSON text or file and puts them in force. The text is applied to
 * working copies of the SDK's and the shell's settings, through a table that pairs each key with a
 * setter that checks the value. The copies are published after the last key has passed, so one bad
 * key leaves the current settings as they were. Keys that are left out keep their present values.
 */
#include "app/settings/ClientSettings.h"

#include "WQSDK/connect/SdkSettings.h"
#include "WQSDK/connect/SharedSettings.h"
#include "platform/AppFolders.h"
#include "platform/OutsideJson.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

// Answers a copy: changing it has no effect until it is handed to set.
ShellConfig ShellConfig::current()
{
    return SharedSettings<ShellConfig>::get();
}

void ShellConfig::set(const ShellConfig &config)
{
    SharedSettings<ShellConfig>::put(config);
}

namespace ClientSettings {

namespace {

using Setter = std::function<bool(const nlohmann::json &)>;

// The setter keeps a reference to the field, so it must not outlive the settings object. On a
// wrong type it answers false and leaves the field alone; an empty string is accepted.
Setter text(std::string &field)
{
    return [&field](const nlohmann::json &v) {
        if (!v.is_string())
            return false;
        field = v.get<std::string>();
        return true;
    };
}

// Accepts whole numbers from 0 to 65535; -1, 80.0, "80" and 70000 are refused. The test reads 64
// bits, because 4294967376 cut to 32 bits would pass as 80. adAppId goes through here too and has
// the same limit.
Setter number(uint32_t &field)
{
    return [&field](const nlohmann::json &v) {
        if (!v.is_number_unsigned() || v.get<uint64_t>() > 65535)
            return false;
        field = v.get<uint32_t>();
        return true;
    };
}

// As number, with a limit of 255: 255 passes and 256 is refused.
Setter octet(uint32_t &field)
{
    return [&field](const nlohmann::json &v) {
        if (!v.is_number_unsigned() || v.get<uint64_t>() > 255)
            return false;
        field = v.get<uint32_t>();
        return true;
    };
}

Setter texts(std::vector<std::string> &field)
{
    return [&field](const nlohmann::json &v) {
        if (!v.is_array())
            return false;
        // Collected aside first, so a bad item late in the list leaves the field unchanged. The
        // list replaces the old one as a whole; an empty array clears it.
        std::vector<std::string> out;
        for (const nlohmann::json &item : v) {
            if (!item.is_string())
                return false;
            out.push_back(item.get<std::string>());
        }
        field = std::move(out);
        return true;
    };
}

// The list must have exactly as many texts as the array has places, a size taken from the field's
// type. This one writes in place, so the items are all checked before the first is stored.
template <size_t N>
Setter fixedTexts(std::array<std::string, N> &field)
{
    return [&field](const nlohmann::json &v) {
        if (!v.is_array() || v.size() != N)
            return false;
        for (const nlohmann::json &item : v)
            if (!item.is_string())
                return false;
        for (size_t i = 0; i < N; ++i)
            field[i] = v[i].get<std::string>();
        return true;
    };
}

// The table of accepted keys: a setting without an entry here is refused by apply as unknown. The
// setters point into s and c, so both must outlive the map.
std::map<std::string, Setter> settersFor(SdkSettings &s, ShellConfig &c)
{
    return {
        { "loginKey", text(s.loginKey) },
        { "tripleDesKey", text(s.tripleDesKey) },
        { "tripleDesIV", text(s.tripleDesIV) },
        { "relayDomainSuffix", text(s.relayDomainSuffix) },
        { "relayPort", number(s.relayPort) },
        { "panoRelayPort", number(s.panoRelayPort) },
        { "onlineCheckPort", number(s.onlineCheckPort) },
        { "chinaRelayHosts", texts(s.chinaRelayHosts) },
        { "chinaFallbacks", texts(s.chinaFallbacks) },
        { "overseasRelayHosts", texts(s.overseasRelayHosts) },
        { "overseasFallbacks", texts(s.overseasFallbacks) },
        { "panoRelayHosts", texts(s.panoRelayHosts) },
        { "panoFallback", text(s.panoFallback) },
        { "zoneHosts", fixedTexts(s.zoneHosts) },
        { "dispatchHost", text(s.dispatchHost) },
        { "dispatchPort", number(s.dispatchPort) },
        { "chinaDispatchFallbacks", texts(s.chinaDispatchFallbacks) },
        { "overseasDispatchFallbacks", texts(s.overseasDispatchFallbacks) },
        { "overseasDispatchPrefix", text(s.overseasDispatchPrefix) },
        { "lanSearchAddress", text(s.lanSearchAddress) },
        { "lanSearchPort", number(s.lanSearchPort) },
        { "lanAnswerPort", number(s.lanAnswerPort) },
        { "apFallbackAddress", text(s.apFallbackAddress) },
        { "apFallbackPort", number(s.apFallbackPort) },
        { "smartLinkPort", number(s.smartLinkPort) },
        { "multicastInterface", text(s.multicastInterface) },
        { "smartLinkGroupOctet", octet(s.smartLinkGroupOctet) },
        { "wifiNetworkName", text(s.wifiNetworkName) },
        { "previewServer", text(s.previewServer) },
        { "previewPort", number(s.previewPort) },
        { "alarmServer", text(s.alarmServer) },
        { "alarmRecServer1", text(s.alarmRecServer1) },
        { "alarmRecServer2", text(s.alarmRecServer2) },
        { "alarmPort", number(s.alarmPort) },
        { "alarmPicturePort", number(s.alarmPicturePort) },
        { "alarmPictureHosts", texts(s.alarmPictureHosts) },
        { "alarmPictureHostPolicy", text(s.alarmPictureHostPolicy) },
        { "messagingAppId", text(c.messagingAppId) },
        { "keychainService", text(c.keychainService) },
        { "cloudApiBase", text(c.cloudApiBase) },
        { "cloudApiKey", text(c.cloudApiKey) },
        { "cloudPasswordKey", text(c.cloudPasswordKey) },
        { "cloudFileServer", text(c.cloudFileServer) },
        { "cloudFilePort", number(c.cloudFilePort) },
        { "mobileNumberPattern", text(c.mobileNumberPattern) },
        { "appStoreUrl", text(c.appStoreUrl) },
        { "helpPageBase", text(c.helpPageBase) },
        { "adServer", text(c.adServer) },
        { "adAppId", number(c.adAppId) },
        { "shopStartPage", text(c.shopStartPage) },
        { "payAppId", text(c.payAppId) },
        { "payMchId", text(c.payMchId) },
        { "paySpKey", text(c.paySpKey) },
        { "payAppEndpoint", text(c.payAppEndpoint) },
    };
}

} // namespace

// error must not be null: each failure writes to it, and success leaves it as it was. An empty
// object is valid and changes no value.
bool apply(const std::string &jsonText, std::string *error)
{
    const nlohmann::json doc = platform::parseOutsideJson(jsonText);
    if (doc.is_discarded() || !doc.is_object()) {
        *error = "the settings are not a JSON object";
        return false;
    }
    // Starting from the current values is what lets a text name just a few settings.
    SdkSettings sdk = SdkSettings::current();
    ShellConfig shell = ShellConfig::current();
    // Bound to the two local copies above, so running a setter does not touch the published
    // settings.
    const std::map<std::string, Setter> setters = settersFor(sdk, shell);
    for (auto item = doc.begin(); item != doc.end(); ++item) {
        const std::string &key = item.key();
        const nlohmann::json &value = item.value();
        const auto it = setters.find(key);
        if (it == setters.end()) {
            *error = "unknown setting \"" + key + "\"";
            return false;
        }
        // False also stands for a number out of range or a fixed list of the wrong length, so port
        // 70000 ends with this message too.
        if (!it->second(value)) {
            *error = "setting \"" + key + "\" has a value of the wrong type";
            return false;
        }
    }
    // Reached once the whole text has passed; publishing inside the loop would leave half a file
    // in force after a bad key.
    SdkSettings::set(sdk);
    ShellConfig::set(shell);
    return true;
}

bool loadFile(const std::string &path, std::string *error)
{
    // Binary mode hands the bytes to the parser without any line-end translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The namespace is spelled out because a bare apply with a std::string argument is also looked
    // up in std, where std::apply could be chosen.
    if (!ClientSettings::apply(text.str(), error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

// Builds the path without looking whether the file exists; loadFile reports one it cannot open.
std::string defaultPath()
{
    return platform::AppFolders::configFolder() + "/settings.json";
}

} // namespace ClientSettings
