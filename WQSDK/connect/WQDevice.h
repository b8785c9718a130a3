// One entry of the user's device list: how to reach a device (ID, address,
// port, credentials, relay server), how it was added, and the run-time state
// the device list shows. A plain value record; shared between screens and
// workers through std::shared_ptr<WQDevice>.
//
// Texts are optional: an absent text (std::nullopt) and an empty one are
// different things to isMatch(other) and to the archive. A new entry has
// empty texts except strDomain and strMacAddress, which are absent until set.
//
// Threads: made and changed on the main thread or by the worker that made it;
// logins and the online check write DeviceSoftwareUpdateStatu from a worker
// while the list reads it, and the version read clears isMRMode from its
// worker, so those two fields are atomic. Nothing else is guarded.
#pragma once

#include "WQSDK/connect/SharedField.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QImage;

using OptText = std::optional<std::string>;

// The text, or the empty text when absent.
inline const std::string &textOf(const OptText &text)
{
    static const std::string empty;
    return text ? *text : empty;
}

// How an entry was added (nAddType).
namespace AddType {
constexpr int32_t Manual = 10; // typed in by the user
constexpr int32_t LanSearch = 11; // made from a LAN search answer
constexpr int32_t RelayOnly = 13; // reached only through the relay stored in it
} // namespace AddType

struct WQDevice {
    int32_t nID = -1; // row ID in the local store; -1 = not stored
    OptText strName = std::string(); // name shown to the user
    OptText strServer = std::string(); // address as entered: dotted IPv4 or host name
    int32_t nPort = 5656; // device TCP port
    OptText strUsername = std::string(); // device user name
    OptText strPassword = std::string(); // device password (never logged)
    OptText strDomain; // relay domain; set by setDevID()
    OptText strMRServer = std::string(); // relay host stored with the entry (add type 13)
    int32_t nMRPort = 8800; // relay port stored with the entry
    SharedField<bool> isMRMode = false; // reached through a relay server
    int32_t nAddType = AddType::Manual; // how the entry was added
    OptText strMacAddress; // MAC address text (LAN search)
    int32_t nDevID = 0; // device ID; write through setDevID()
    int32_t nConfigID = 0; // smart-link config ID reported by the device
    bool isSelect = false; // selected in a list
    bool isInList = false; // present in the user's device list
    int32_t nAlarmMsgCount = 0; // unread alarm messages
    int64_t lLastFreshTime = 0; // last alarm refresh
    int64_t lLastGetTime = 0; // last alarm fetch
    std::shared_ptr<const QImage> imageFace; // thumbnail, shared
    bool isRecvAlarmMsg = true; // alarm messages of this device are wanted
    int32_t nOnlineStat = 0; // online state as last determined (102: found on the LAN)
    int64_t llOnlineTime = 0; // when nOnlineStat was determined
    int32_t isAlarmOn = 0; // armed state
    int32_t ServerStatu = 0; // state the device list shows for the entry
    int32_t nDeviceType = 0; // device type
    SharedField<int32_t> DeviceSoftwareUpdateStatu
        = 0; // firmware-update status of the last AES login / online check
    // The cloud account's storage service on the device, which the cloud
    // side reads and writes (WQDeviceCloud): absent or 0 none, positive a
    // running service, negative minus the ID of an ended one. A copy of the
    // entry carries it; the archive and copyDeviceInfo() do not.
    std::optional<int64_t> cloudServiceID;

    // Stores the ID and sets strDomain to its relay domain. Any ID is taken.
    void setDevID(int32_t devID);
    int32_t NDevID() const { return nDevID; }

    // Same device with the same credentials; absent and empty texts differ.
    bool isMatch(const WQDevice *other) const;
    // This device ID and these credentials; absent and empty texts count alike.
    bool isMatch(int32_t devID, const OptText &username, const OptText &password) const;

    // Takes over a fresher entry's data (all but ServerStatu, nDeviceType and
    // DeviceSoftwareUpdateStatu); the relay domain is recomputed from its ID.
    void copyDeviceInfo(const WQDevice &source);

    // Keyed archive of the six archived fields ("server", "port", "username",
    // "password", "mode", "addtype") as a JSON object. It holds the password
    // in clear: keep it only where secrets belong (the keychain).
    std::string encode() const;
    // An entry from an archive: every field zero, false or absent (nID -1),
    // then each archived key present with the right type sets its field;
    // unknown keys are ignored. Nothing when the bytes are not an archive.
    static std::optional<WQDevice> decode(const std::string &archive);

    // "<decimal ID>.<relay domain suffix>", the relay domain of a device.
    static std::string relayDomain(int32_t devID);
};
