// Request dispatch by command code (see RequestRouter.h).
#include "sim/RequestRouter.h"

namespace sim {

// Picks the handler for a request by the 32-bit code at offset 0 of its head. The filling methods
// return the router so that calls chain; handler() then freezes what they stored into one
// callable.
RequestRouter &RequestRouter::route(int32_t code, RequestHandler handler)
{
    routes_[code] = std::move(handler);
    return *this;
}

RequestRouter &RequestRouter::route(const std::vector<int32_t> &codes, const RequestHandler &handler)
{
    for (int32_t code : codes)
        routes_[code] = handler;
    return *this;
}

RequestRouter &RequestRouter::otherwise(RequestHandler handler)
{
    fallback_ = std::move(handler);
    return *this;
}

RequestHandler RequestRouter::handler() const
{
    const std::map<int32_t, RequestHandler> routes = routes_;
    const RequestHandler fallback = fallback_;
    return [routes, fallback](Connection &c, const Bytes &head) {
        const auto it = routes.find(wire::getLE32s(head, 0));
        // Calling an empty handler would throw, so a code routed to one goes on to the fallback.
        if (it != routes.end() && it->second)
            it->second(c, head);
        else if (fallback)
            fallback(c, head);
        else
            c.close();
    };
}

} // namespace sim
