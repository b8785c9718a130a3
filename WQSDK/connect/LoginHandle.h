// The result of a login: result code, how the device is reached (directly or
// through a relay, with addresses and ports), the device's identity and
// credentials, what the login allows, and device facts from the login reply.
// Filled by the logins on their worker thread, then handed over and never
// changed by the connection core again; players, services and screens read
// it (held through std::shared_ptr<LoginHandle> when shared).
#pragma once

#include "WQSDK/connect/WQDevice.h"

#include <cstdint>
#include <string>

struct LoginHandle {
    bool bNO_PRI = true; // the login grants no privileges (privilege bit of value 2)
    bool bCTRL_PRI = false; // control (bit of value 8)
    bool bPLAYBACK_PRI = false; // playback (bit of value 16)
    bool bRECEIVE_PRI = false; // live view (bit of value 32)
    bool bSpeak_PRI = false; // talk-back
    bool bAudio_PRI = false; // audio
    bool bPTZ_PRI = false; // pan-tilt-zoom
    bool bReverse_PRI = false; // picture mirror and flip
    bool isMRMode = false; // reached through a relay server
    bool isSameLan = false; // reachable directly on the phone's network
    bool bPTZX_PRI = false; // preset positions
    int32_t nResult = 0; // result code (ResultCodes.h)
    int32_t nMaxChn = 0; // channel count
    int32_t nPort = 0; // device TCP port
    int32_t nMRPort = 0; // relay port
    int32_t nID = 0; // the caller's own identifier; logins leave it 0
    int32_t nDevID = 0; // device ID
    int32_t nAddType = AddType::Manual; // add type of the entry logged in to
    int32_t nSaveID = 0; // the caller's saved-item identifier; logins leave it 0
    int32_t nServerType = 1002; // strServer holds: 1002 an IPv4 text, 1001 a host name
    int32_t nPTZXCount = 5; // number of preset positions
    int32_t nDeviceType = 0; // device type byte of the reply
    int32_t nCamType = 0; // camera type byte; 1 and 2 are fisheye cameras
    int32_t nPanoX = 0; // fisheye circle centre X, picture pixels
    int32_t nPanoY = 0; // fisheye circle centre Y, picture pixels
    int32_t nPanoRad = 0; // fisheye circle radius, picture pixels
    int32_t nVersion = 0; // recording-operation protocol version; 0 = legacy record login
    int32_t DeviceSoftwareUpdateStatu = 0; // firmware-update status byte of the reply
    int64_t lHandle = -1; // handle of the recording operations; -1 = none
    std::string strName; // device name
    std::string strServer; // the entry's address text (alarm list only)
    std::string strUsername; // device user name
    std::string strPassword; // device password (never logged)
    std::string strMRServer; // relay in use; "192.168.0.0" after a direct login
    OptText strIP; // address to open connections to
    OptText strLanIP; // the device's address on its own network
    OptText strDomain; // the device's relay domain

    // Sets bNO_PRI, bCTRL_PRI, bPLAYBACK_PRI and bRECEIVE_PRI from a reply's
    // 32-bit privilege word: the word modulo 100 (keeping its sign) either
    // has the bit of value 2 set (no privileges) or grants control (8),
    // playback (16) and receive (32) by their bits.
    void applyPrivilegeWord(int32_t word);
};
