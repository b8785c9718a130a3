// Hands a request on a port shared by several protocols to the handler of
// its command code. The login peers (CameraLogin on a camera's port,
// RelayServer on the relay port) read a request's first four bytes and pass
// every request that is not a login to one hook; a router is that hook, so
// commands, streams and relayed traffic can each register their codes:
//
//   RequestRouter r;
//   r.route(CameraCommands::familyCodes(), commands.requestHandler());
//   r.route(4097, CameraStream::requestHandler(stream));
//   CameraLogin(camera).handler(r.handler());
//
// A code without a handler goes to the fallback, else the connection is
// closed. Filled on one thread before use; handler() copies the table, so
// the handler it returns is safe on every connection thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "sim/CameraLogin.h"

namespace sim {

class RequestRouter {
public:
    // A later route of the same code replaces the earlier one.
    RequestRouter &route(int32_t code, RequestHandler handler);
    RequestRouter &route(const std::vector<int32_t> &codes, const RequestHandler &handler);
    RequestRouter &otherwise(RequestHandler handler);

    bool handles(int32_t code) const { return routes_.count(code) > 0; }
    RequestHandler handler() const;

private:
    std::map<int32_t, RequestHandler> routes_;
    RequestHandler fallback_;
};

} // namespace sim
