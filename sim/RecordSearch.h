// Request handlers of the recording protocol for a simulated camera's port
// and for a relay's login port, over a MemoryCard:
//
//   camera: 154 (legacy record login, 412 bytes) and 150 (search, 128 bytes)
//   relay:  1015 (search, 256 bytes: [4] 1001, [8] the device's relay
//           domain, [58] its port, [62] the 54-byte search body), answered
//           after the scripted 2000 "relay waiting" headers by the device's
//           card; 1017 (old relay record login, 256 bytes)
//
// The shared login peers answer the AES login without record fields; the
// wrappers cameraHandler() and relayHandler() answer 1167 through those
// peers and add the card's version byte and handle, then hand every other
// request on. Handlers run on connection threads and share the cards.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "sim/CameraLogin.h"
#include "sim/MemoryCard.h"
#include "sim/RelayServer.h"
#include "sim/TcpServer.h"

namespace sim {

using CardLookup = std::function<std::shared_ptr<MemoryCard>(int32_t deviceId)>;

// The device id of a relay domain "<ID>.<suffix>"; 0 when it names none.
int32_t deviceOfRelayDomain(const std::string &domain);

class RecordSearch {
public:
    RecordSearch() = delete;

    // 154 and 150 on a camera's port.
    static RequestHandler cameraRequests(std::shared_ptr<MemoryCard> card);
    static std::vector<int32_t> cameraCodes() { return { 154, 150 }; }
    // 1015 and 1017 on a relay's login port.
    static RequestHandler relayRequests(CardLookup cards);
    static std::vector<int32_t> relayCodes() { return { 1015, 1017 }; }

    // A camera port whose AES login answers carry the card's record fields;
    // other requests go to others.
    static TcpServer::Handler cameraHandler(CameraLogin login, std::shared_ptr<MemoryCard> card, RequestHandler others);
    // A relay login port whose AES login answers carry the handle of the
    // device's card; other requests go to others.
    static TcpServer::Handler relayHandler(RelayServer relay, CardLookup cards, RequestHandler others);
};

} // namespace sim
