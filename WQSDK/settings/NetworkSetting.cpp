// Network, IP and Wi-Fi settings (111/120, 142/143); the Wi-Fi list is in
// NetworkSetting_WifiList.cpp. See NetworkSetting.h.
#include "WQSDK/settings/NetworkSetting.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/settings/SettingsText.h"

namespace {

// Reads and writes a device's Wi-Fi and IP settings, one command per operation. An entry draws an
// operation number, holds the device, copies the record to be written, and lets runRoads call the
// direct and relay functions, which lead to readNetwork, writeNetwork, readIP or writeIP. Those
// fill a request or decode a reply at fixed offsets, under a spec that sets waits, relay form and
// reading mode. Network and IP operations use separate counters, so one kind does not outdate the
// other, while a read and a write of the same kind do.
constexpr size_t kNameSlot = 64; // access-point and station names
constexpr size_t kPasswordSlot = 32; // their passwords
constexpr size_t kAddressSlot = 16; // IP texts
// Tells whether the station name and password in the reply count. It has the same value as kModeAP
// but is a different word with a different meaning.
constexpr int32_t kStationFollows = 1001; // word at 108 of the 211 reply
constexpr int32_t kNotSupportedResult = ResultCode::CommandNotSupported;

// Reads take replies tolerantly and wait less on the direct road than writes do. The envelope code
// is 0 for the plain form, which uses no envelope.
CommandSpec readSpec(int32_t code, RelayForm form, int32_t envelope)
{
    CommandSpec s;
    s.request = code;
    s.relayForm = form;
    s.envelopeCode = envelope;
    s.reading = ReplyReading::Tolerant;
    s.direct = { WaitLength::ThreeSeconds, WaitLength::TwoSeconds };
    s.relay = { WaitLength::FiveSeconds, WaitLength::FiveSeconds };
    return s;
}

CommandSpec writeSpec(int32_t code, RelayForm form, int32_t envelope)
{
    CommandSpec s;
    s.request = code;
    s.relayForm = form;
    s.envelopeCode = envelope;
    // Writes read the reply strictly, unlike the reads above.
    s.reading = ReplyReading::Strict;
    s.direct = { WaitLength::FiveSeconds, WaitLength::FiveSeconds };
    s.relay = { WaitLength::FiveSeconds, WaitLength::FiveSeconds };
    return s;
}

const CommandSpec &networkReadSpec()
{
    static const CommandSpec s = readSpec(NetworkSetting::kNetworkRead, RelayForm::Plain, 0);
    return s;
}

const CommandSpec &networkWriteSpec()
{
    static const CommandSpec s = writeSpec(NetworkSetting::kNetworkWrite, RelayForm::Plain, 0);
    return s;
}

const CommandSpec &ipReadSpec()
{
    // The lambda allows one more field to be set before the object becomes const. The result for
    // an unknown command differs from -257, so such a device is not asked again over the relay.
    static const CommandSpec s = [] {
        CommandSpec r = readSpec(NetworkSetting::kIPRead, RelayForm::Envelope, commandframe::kEnvelopeRead);
        r.unknownCommandResult = kNotSupportedResult;
        return r;
    }();
    return s;
}

const CommandSpec &ipWriteSpec()
{
    // A device that answers the write with reply code -100 does not know the
    // command: it answered, so the caller gets -100 (the static-IP panel says
    // "not supported") rather than the -257 of a device not reached, and the
    // relay is not tried.
    static const CommandSpec s = [] {
        CommandSpec r = writeSpec(NetworkSetting::kIPWrite, RelayForm::Envelope, commandframe::kEnvelopeWrite);
        r.unknownCommandResult = ResultCode::CommandUnknown;
        return r;
    }();
    return s;
}

// A GB 18030 text into its slot; false (refusing the request) for a text
// that is not valid UTF-8. An absent or empty text leaves the slot zero.
bool putGbText(CommandRequest &q, std::string_view field, size_t offset, size_t slot, const OptText &text)
{
    if (!text || text->empty())
        return true;
    // The text is converted before it is placed, because the slot counts encoded bytes: common
    // Chinese characters take two bytes each in GB 18030 and three in UTF-8, so 64 bytes hold at
    // most 32 of them.
    const std::optional<std::string> bytes = settingstext::gb18030ForSlot(*text, slot);
    return bytes && q.putText(field, offset, slot, *bytes);
}

} // namespace

// --- entries ------------------------------------------------------------------

std::shared_ptr<NetworkInfo> NetworkSetting::GetNetworkInfo(const std::shared_ptr<WQDevice> &device)
{
    // Drawn before the device check, so a call without a device still ends the waits of an older
    // network read or write.
    const uint32_t opID = OperationIds::networkSettings.begin();
    if (!device)
        return nullptr;
    const std::shared_ptr<WQDevice> held = device;
    std::shared_ptr<NetworkInfo> last;
    CommandExchange::runRoads(held->nDevID, OperationIds::networkSettings, opID, [&](CommandRoad road) {
        // Each road makes a fresh record, and the caller gets the one from the road tried last.
        last = road == CommandRoad::Direct ? getNetworkConfigFromServer(held, opID)
                                           : getNetworkConfigFromMRServer(held, opID);
        return last->nResult;
    });
    return last;
}

int32_t NetworkSetting::SetNetworkInfo(
    const std::shared_ptr<WQDevice> &device, const std::shared_ptr<NetworkInfo> &account)
{
    const uint32_t opID = OperationIds::networkSettings.begin();
    if (!device || !account)
        return ResultCode::BadArgument;
    const std::shared_ptr<WQDevice> held = device;
    // Copied here, on the caller's thread, before anything is sent: both
    // roads send these values even if the screen edits its record meanwhile.
    const auto values = std::make_shared<NetworkInfo>(*account);
    // The lambda may capture by reference because runRoads has finished with it by the time this
    // function returns.
    return CommandExchange::runRoads(
        held->nDevID, OperationIds::networkSettings, opID, [&](CommandRoad road) {
            return road == CommandRoad::Direct ? setNetworkConfigFromServer(held, values, opID)
                                               : setNetworkConfigFromMRServer(held, values, opID);
        });
}

std::shared_ptr<IPConfigInfo> NetworkSetting::GetIPConfigInfo(const std::shared_ptr<WQDevice> &device)
{
    // IP operations have their own counter, so this read leaves a running Wi-Fi settings operation
    // alone.
    const uint32_t opID = OperationIds::networkIP.begin();
    if (!device)
        return nullptr;
    const std::shared_ptr<WQDevice> held = device;
    std::shared_ptr<IPConfigInfo> last;
    CommandExchange::runRoads(held->nDevID, OperationIds::networkIP, opID, [&](CommandRoad road) {
        last = road == CommandRoad::Direct ? getIPConfigFromServer(held, opID)
                                           : getIPConfigFromMRServer(held, opID);
        return last->nResult;
    });
    return last;
}

int32_t NetworkSetting::SetIPConfigInfo(
    const std::shared_ptr<WQDevice> &device, const std::shared_ptr<IPConfigInfo> &info)
{
    const uint32_t opID = OperationIds::networkIP.begin();
    if (!device || !info)
        return ResultCode::BadArgument;
    const std::shared_ptr<WQDevice> held = device;
    // The copy holds the address texts themselves, so later edits to the caller's record do not
    // reach either road.
    const auto values = std::make_shared<IPConfigInfo>(*info); // as SetNetworkInfo
    return CommandExchange::runRoads(held->nDevID, OperationIds::networkIP, opID, [&](CommandRoad road) {
        return road == CommandRoad::Direct ? setIPConfigFromServer(held, values, opID)
                                           : setIPConfigFromMRServer(held, values, opID);
    });
}

void NetworkSetting::cancelConfig()
{
    // The three counters are cancelled one after the other, not as one step; an operation begun
    // after its counter's cancel is not affected.
    OperationIds::networkSettings.cancel();
    OperationIds::networkWifiList.cancel();
    OperationIds::networkIP.cancel();
}

// --- roads --------------------------------------------------------------------

std::shared_ptr<NetworkInfo> NetworkSetting::getNetworkConfigFromServer(
    const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    return readNetwork(d, CommandRoad::Direct, opID);
}

std::shared_ptr<NetworkInfo> NetworkSetting::getNetworkConfigFromMRServer(
    const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    return readNetwork(d, CommandRoad::Relay, opID);
}

int32_t NetworkSetting::setNetworkConfigFromServer(
    const std::shared_ptr<WQDevice> &d, const std::shared_ptr<NetworkInfo> &a, uint32_t opID)
{
    return writeNetwork(d, a, CommandRoad::Direct, opID);
}

int32_t NetworkSetting::setNetworkConfigFromMRServer(
    const std::shared_ptr<WQDevice> &d, const std::shared_ptr<NetworkInfo> &a, uint32_t opID)
{
    return writeNetwork(d, a, CommandRoad::Relay, opID);
}

std::shared_ptr<IPConfigInfo> NetworkSetting::getIPConfigFromServer(
    const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    return readIP(d, CommandRoad::Direct, opID);
}

std::shared_ptr<IPConfigInfo> NetworkSetting::getIPConfigFromMRServer(
    const std::shared_ptr<WQDevice> &d, uint32_t opID)
{
    return readIP(d, CommandRoad::Relay, opID);
}

int32_t NetworkSetting::setIPConfigFromServer(
    const std::shared_ptr<WQDevice> &d, const std::shared_ptr<IPConfigInfo> &i, uint32_t opID)
{
    return writeIP(d, i, CommandRoad::Direct, opID);
}

int32_t NetworkSetting::setIPConfigFromMRServer(
    const std::shared_ptr<WQDevice> &d, const std::shared_ptr<IPConfigInfo> &i, uint32_t opID)
{
    return writeIP(d, i, CommandRoad::Relay, opID);
}

// --- commands -----------------------------------------------------------------

std::shared_ptr<NetworkInfo> NetworkSetting::readNetwork(
    const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID)
{
    auto info = std::make_shared<NetworkInfo>();
    // Stands if the device is missing; otherwise the road's result replaces it below.
    info->nResult = ResultCode::ConnectFailed;
    if (!device)
        return info;
    const int32_t devID = device->nDevID;
    CommandBody body;
    body.build = [devID](CommandRequest &q) { return q.putInt32("device ID", 68, devID); };
    // Fields sit back to back: mode at 8, own name at 12, password at 76, station word at 108,
    // station name at 112, password at 176, version byte at 208. For example 12 + 64 = 76 and 76 +
    // 32 = 108.
    body.decode = [&info](const CommandReply &r) {
        using settingstext::gb18030Text;
        info->nDeviceAppVersion = r.byteAt(208);
        info->nWifiMode = r.int32At(8);
        info->strAPName = gb18030Text(r, 12, kNameSlot);
        info->strAPPassword = gb18030Text(r, 76, kPasswordSlot);
        if (r.int32At(108) == kStationFollows) {
            info->strStationName = gb18030Text(r, 112, kNameSlot);
            info->strStationPassword = gb18030Text(r, 176, kPasswordSlot);
        } else {
            // The station texts become empty, not absent, and the bytes at 112 and 176 are left
            // unread.
            info->strStationName = std::string();
            info->strStationPassword = std::string();
        }
    };
    info->nResult = CommandExchange::runRoad(
        *device, road, networkReadSpec(), body, OperationIds::networkSettings, opID)
                        .result;
    return info;
}

int32_t NetworkSetting::writeNetwork(const std::shared_ptr<WQDevice> &device,
    const std::shared_ptr<NetworkInfo> &account, CommandRoad road, uint32_t opID)
{
    if (!device || !account)
        return ResultCode::BadArgument;
    // A local copy, so that a caller using a road function directly gets the same protection
    // against edits during the send. The build lambda refers to it, so it must live until runRoad
    // returns.
    const NetworkInfo values = *account;
    const int32_t devID = device->nDevID;
    CommandBody body;
    body.build = [&values, devID](CommandRequest &q) {
        int32_t mode = 0;
        OptText name, password;
        // The access point wins when both flags are set. With neither flag, mode 0 goes out and
        // both text slots stay zero.
        if (values.isAPCheck) {
            mode = kModeAP;
            name = values.strAPName;
            password = values.strAPPassword;
        } else if (values.isStationCheck) {
            mode = kModeStation;
            name = values.strStationName;
            password = values.strStationPassword;
        }
        // Unlike the other requests here, the mode takes offset 68 and the device ID comes last:
        // 72 + 64 = 136 and 136 + 32 = 168. The chain stops at the first field that is refused,
        // which refuses the whole request.
        return q.putInt32("Wi-Fi mode", 68, mode) && putGbText(q, "Wi-Fi name", 72, kNameSlot, name)
            && putGbText(q, "Wi-Fi password", 136, kPasswordSlot, password)
            && q.putInt32("device ID", 168, devID);
    };
    return CommandExchange::runRoad(
        *device, road, networkWriteSpec(), body, OperationIds::networkSettings, opID)
        .result;
}

std::shared_ptr<IPConfigInfo> NetworkSetting::readIP(
    const std::shared_ptr<WQDevice> &device, CommandRoad road, uint32_t opID)
{
    auto info = std::make_shared<IPConfigInfo>();
    info->nResult = ResultCode::ConnectFailed;
    if (!device)
        return info;
    const int32_t devID = device->nDevID;
    CommandBody body;
    body.build = [devID](CommandRequest &q) { return q.putInt32("device ID", 68, devID); };
    body.decode = [&info](const CommandReply &r) {
        using settingstext::gb18030Text;
        // Any byte other than 1 counts as DHCP on. The address texts then stay absent, so a screen
        // must not take them as present.
        info->isDisableDHCP = r.byteAt(8) == 1;
        if (!info->isDisableDHCP)
            return;
        // Five slots of 16 bytes follow the flag byte directly: 9, 25, 41, 57 and 73.
        info->strIP = gb18030Text(r, 9, kAddressSlot);
        info->strMask = gb18030Text(r, 25, kAddressSlot);
        info->strGateway = gb18030Text(r, 41, kAddressSlot);
        info->strDNS1 = gb18030Text(r, 57, kAddressSlot);
        info->strDNS2 = gb18030Text(r, 73, kAddressSlot);
    };
    info->nResult
        = CommandExchange::runRoad(*device, road, ipReadSpec(), body, OperationIds::networkIP, opID).result;
    return info;
}

int32_t NetworkSetting::writeIP(const std::shared_ptr<WQDevice> &device,
    const std::shared_ptr<IPConfigInfo> &info, CommandRoad road, uint32_t opID)
{
    if (!device || !info)
        return ResultCode::BadArgument;
    // The build lambda and its table of pointers refer to this copy, so it has to outlast runRoad.
    const IPConfigInfo values = *info;
    const int32_t devID = device->nDevID;
    CommandBody body;
    body.build = [&values, devID](CommandRequest &q) {
        if (!q.putInt32("device ID", 68, devID) || !q.putByte("DHCP off", 72, values.isDisableDHCP ? 1 : 0))
            return false;
        // With DHCP on, the request ends in meaning at byte 72; addresses still in the record are
        // not sent.
        if (!values.isDisableDHCP)
            return true;
        // The order of this table is the order on the wire, since offsets come from counting slots
        // and not from the names.
        const std::pair<const char *, const OptText *> texts[] = { { "IP address", &values.strIP },
            { "subnet mask", &values.strMask }, { "gateway", &values.strGateway },
            { "first DNS", &values.strDNS1 }, { "second DNS", &values.strDNS2 } };
        // The first slot follows the flag byte at 72. The five start at 73, 89, 105, 121 and 137.
        size_t offset = 73;
        for (const auto &[field, text] : texts) {
            // Written as UTF-8, although readIP decodes the same kind of text as GB 18030; plain
            // digits and dots have the same bytes in both.
            if (*text && !(*text)->empty()
                && !q.putText(field, offset, kAddressSlot, settingstext::utf8ForSlot(**text, kAddressSlot)))
                return false;
            // Advances for a skipped text too, so the later ones keep their places: without a
            // gateway, slot 105 stays zero and the first DNS still goes to 121.
            offset += kAddressSlot;
        }
        return true;
    };
    return CommandExchange::runRoad(*device, road, ipWriteSpec(), body, OperationIds::networkIP, opID).result;
}
