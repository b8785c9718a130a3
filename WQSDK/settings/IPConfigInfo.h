// A device's IP settings: DHCP, or a static address with mask, gateway and
// two DNS servers (dotted IPv4 texts, at most 16 bytes each on the wire).
// Filled by the IP read, sent by the IP write (NetworkSetting).
// A plain value record; the caller of a service owns the one it gets.
#pragma once

#include "WQSDK/connect/WQDevice.h"

#include <cstdint>

struct IPConfigInfo {
    bool isDisableDHCP = false; // true: static address, DHCP off
    int32_t nResult = 0; // result code of the read
    int32_t nReason = 0; // the device's reason word (1011, 1012, ...) when nResult is a refusal, else 0
    OptText strIP; // absent until read or set
    OptText strMask;
    OptText strGateway;
    OptText strDNS1;
    OptText strDNS2;
};
