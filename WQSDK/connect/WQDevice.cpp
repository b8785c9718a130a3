// Device entry operations: relay domain, matching, copying and the archive.
#include "WQSDK/connect/WQDevice.h"

#include "WQSDK/connect/SdkSettings.h"
#include "platform/OutsideJson.h"

#include <nlohmann/json.hpp>

#include <limits>

std::string WQDevice::relayDomain(int32_t devID)
{
    // The suffix is read at the time of the call, so a strDomain stored earlier keeps the old
    // suffix after SdkSettings::set().
    return std::to_string(devID) + "." + SdkSettings::current().relayDomainSuffix;
}

void WQDevice::setDevID(int32_t devID)
{
    nDevID = devID;
    strDomain = relayDomain(devID);
}

bool WQDevice::isMatch(const WQDevice *other) const
{
    if (!other)
        return false;
    if (nDevID != other->nDevID)
        return false;
    const bool userA = strUsername.has_value(), userB = other->strUsername.has_value();
    const bool pwdA = strPassword.has_value(), pwdB = other->strPassword.has_value();
    // Past this test both entries have the same texts present, so checking one side is enough
    // before either is dereferenced below.
    if (userA != userB || pwdA != pwdB)
        return false;
    if (!userA && !pwdA)
        return true;
    if (!userA)
        return *strPassword == *other->strPassword;
    if (!pwdA)
        return *strUsername == *other->strUsername;
    return *strUsername == *other->strUsername && *strPassword == *other->strPassword;
}

bool WQDevice::isMatch(int32_t devID, const OptText &username, const OptText &password) const
{
    if (nDevID != devID)
        return false;
    // Absent texts become empty ones here, so an entry with an absent username and an empty
    // password matches a query with an empty username and an absent password. The other overload
    // tells those two apart.
    const std::string &myUser = textOf(strUsername), &myPwd = textOf(strPassword);
    const std::string &user = textOf(username), &pwd = textOf(password);
    if (myUser.empty() != user.empty() || myPwd.empty() != pwd.empty())
        return false;
    // With no credentials on either side, the device ID alone decides.
    if (myUser.empty() && myPwd.empty())
        return true;
    if (myUser.empty())
        return myPwd == pwd;
    if (myPwd.empty())
        return myUser == user;
    return myUser == user && myPwd == pwd;
}

void WQDevice::copyDeviceInfo(const WQDevice &s)
{
    nOnlineStat = s.nOnlineStat;
    llOnlineTime = s.llOnlineTime;
    isAlarmOn = s.isAlarmOn;
    isRecvAlarmMsg = s.isRecvAlarmMsg;
    strMRServer = s.strMRServer;
    nMRPort = s.nMRPort;
    nAlarmMsgCount = s.nAlarmMsgCount;
    lLastFreshTime = s.lLastFreshTime;
    lLastGetTime = s.lLastGetTime;
    isSelect = s.isSelect;
    isInList = s.isInList;
    strMacAddress = s.strMacAddress;
    nID = s.nID;
    nConfigID = s.nConfigID;
    nAddType = s.nAddType;
    strName = s.strName;
    strServer = s.strServer;
    nPort = s.nPort;
    strUsername = s.strUsername;
    strPassword = s.strPassword;
    isMRMode = s.isMRMode;
    strDomain = s.strDomain;
    imageFace = s.imageFace;
    // Must come after strDomain is copied: it stores the ID and replaces the copied domain with
    // one built from the suffix now in force.
    setDevID(s.nDevID);
}

std::string WQDevice::encode() const
{
    // The device ID is not archived, so a decoded entry has nDevID 0 and no strDomain until
    // setDevID() is called. The texts must be valid UTF-8, because dump() throws on other bytes.
    nlohmann::json archive = nlohmann::json::object();
    // An absent text is left out: decoding then leaves it absent, as it was.
    if (strServer)
        archive["server"] = *strServer;
    archive["port"] = nPort;
    if (strUsername)
        archive["username"] = *strUsername;
    if (strPassword)
        archive["password"] = *strPassword;
    archive["mode"] = bool(isMRMode);
    archive["addtype"] = nAddType;
    return archive.dump();
}

namespace {

void readText(const nlohmann::json &archive, const char *key, OptText &field)
{
    const auto it = archive.find(key);
    if (it == archive.end())
        return;
    // A JSON null makes the text absent, while a value of another type leaves the field as it was.
    if (it->is_string())
        field = it->get<std::string>();
    else if (it->is_null())
        field.reset();
}

void readInt32(const nlohmann::json &archive, const char *key, int32_t &field)
{
    const auto it = archive.find(key);
    if (it == archive.end() || !it->is_number_integer())
        return;
    // An unsigned value above the int64_t range is capped instead of converted:
    // 18446744073709551615 would otherwise turn into -1 and pass the range check below. Capped, it
    // fails that check and the field keeps its value.
    const int64_t v
        = it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())
        ? std::numeric_limits<int64_t>::max()
        : it->get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return;
    field = int32_t(v);
}

} // namespace

std::optional<WQDevice> WQDevice::decode(const std::string &bytes)
{
    const nlohmann::json archive = platform::parseOutsideJson(bytes);
    if (!archive.is_object())
        return std::nullopt;

    WQDevice d;
    // Decoding starts from nothing, not from a new entry's defaults.
    d.strName.reset();
    d.strServer.reset();
    // An archive without a usable "port" therefore yields 0, not the 5656 of a new entry.
    d.nPort = 0;
    d.strUsername.reset();
    d.strPassword.reset();
    d.strMRServer.reset();
    d.nMRPort = 0;
    d.nAddType = 0;
    d.isRecvAlarmMsg = false;

    readText(archive, "server", d.strServer);
    readInt32(archive, "port", d.nPort);
    readText(archive, "username", d.strUsername);
    readText(archive, "password", d.strPassword);
    // Only a JSON true or false counts; a number such as 1 is ignored and isMRMode keeps its
    // initial false.
    if (const auto it = archive.find("mode"); it != archive.end() && it->is_boolean())
        d.isMRMode = it->get<bool>();
    readInt32(archive, "addtype", d.nAddType);
    return d;
}
