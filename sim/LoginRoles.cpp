// The login, relay and dispatch roles of the fleet (see LoginRoles.h).
#include "sim/LoginRoles.h"

#include <stdexcept>

#include "sim/DispatchServer.h"
#include "sim/RelayServer.h"

namespace sim {

namespace {

// Takes the shared-key options out of a peer's options.
LoginPeerKeys keysFrom(nlohmann::json &options, LoginPeerKeys keys)
{
    // Each option falls back to the value the role was registered with.
    keys.loginKey = textOption(options, "loginKey", keys.loginKey);
    keys.relayDomainSuffix = textOption(options, "relayDomainSuffix", keys.relayDomainSuffix);
    // What remains goes on to the peer's script parser, so the keys are taken out here. The test
    // is needed because erasing by name throws on JSON that is not an object.
    if (options.is_object()) {
        options.erase("loginKey");
        options.erase("relayDomainSuffix");
    }
    return keys;
}

} // namespace

RouteLookup fleetRoutes(const Fleet &fleet)
{
    const Fleet *f = &fleet; // the fleet outlives the servers it runs
    return [f](int32_t deviceId) -> std::optional<RelayRoute> {
        // Looked up at each call, so a route reflects the fleet as it is when the request comes.
        std::shared_ptr<CameraModel> camera = f->camera(deviceId);
        if (!camera)
            return std::nullopt;
        RelayRoute route;
        route.camera = std::move(camera);
        // A camera without a running peer still gets a route, with address and port left at their
        // defaults.
        if (const PeerInfo *peer = f->find("camera", deviceId)) {
            route.address = peer->address;
            route.port = peer->port;
        }
        return route;
    };
}

void registerLoginRoles(RoleRegistry &roles, const LoginPeerKeys &keys, RequestHandler otherCameraRequests,
                        RequestHandler otherRelayRequests)
{
    PeerRequestHooks hooks;
    // Wraps the fixed handler in a hook that ignores its arguments, so all camera peers get the
    // same one. An empty handler leaves the hook unset, which the other overload tests for.
    if (otherCameraRequests)
        hooks.camera = [otherCameraRequests](std::shared_ptr<CameraModel>) { return otherCameraRequests; };
    if (otherRelayRequests)
        hooks.relay = [otherRelayRequests](RouteLookup, const LoginPeerKeys &) { return otherRelayRequests; };
    registerLoginRoles(roles, keys, hooks);
}

void registerLoginRoles(RoleRegistry &roles, const LoginPeerKeys &keys, const PeerRequestHooks &hooks)
{
    // The factories run after this function has returned, so they capture the keys and hooks by
    // value.
    roles.addTcp("camera", [keys, hooks](const PeerContext &ctx) -> TcpServer::Handler {
        if (!ctx.camera)
            throw std::invalid_argument("a camera peer needs its camera");
        // A copy, because the context is const and keysFrom erases from what it is given.
        nlohmann::json options = ctx.spec.options;
        // keysFrom must run before the script is parsed, as it strips the key options from the
        // same object.
        CameraLogin login(ctx.camera, keysFrom(options, keys));
        CameraLoginScript script;
        std::string why;
        // A wrong option becomes an exception carrying the parser's reason, so no handler is made
        // from a half-read script.
        if (!cameraLoginScriptFromJson(options, &script, &why))
            throw std::invalid_argument(why);
        login.setScript(script);
        return login.handler(hooks.camera ? hooks.camera(ctx.camera) : RequestHandler{});
    });
    roles.addTcp("relay", [keys, hooks](const PeerContext &ctx) -> TcpServer::Handler {
        nlohmann::json options = ctx.spec.options;
        // Kept in a variable because both the relay and the hook need the same keys, and a second
        // keysFrom would find the options already erased.
        const LoginPeerKeys relayKeys = keysFrom(options, keys);
        RelayServer relay(fleetRoutes(ctx.fleet), relayKeys);
        RelayScript script;
        std::string why;
        if (!relayScriptFromJson(options, &script, &why))
            throw std::invalid_argument(why);
        relay.setScript(script);
        // The hook gets its own lookup over the same fleet, so both find the same cameras.
        return relay.loginHandler(hooks.relay ? hooks.relay(fleetRoutes(ctx.fleet), relayKeys) : RequestHandler{});
    });
    // Builds its own RelayServer, so its script is separate from that of a "relay" peer and must
    // be given in its own options. It takes no request hook.
    roles.addTcp("relay-online", [keys](const PeerContext &ctx) -> TcpServer::Handler {
        nlohmann::json options = ctx.spec.options;
        RelayServer relay(fleetRoutes(ctx.fleet), keysFrom(options, keys));
        RelayScript script;
        std::string why;
        if (!relayScriptFromJson(options, &script, &why))
            throw std::invalid_argument(why);
        relay.setScript(script);
        return relay.onlineHandler();
    });
    // Needs neither a camera nor the fleet's routes; its answers are set by the keys and its
    // script.
    roles.addTcp("dispatch", [keys](const PeerContext &ctx) -> TcpServer::Handler {
        nlohmann::json options = ctx.spec.options;
        DispatchServer dispatch(keysFrom(options, keys));
        DispatchScript script;
        std::string why;
        if (!dispatchScriptFromJson(options, &script, &why))
            throw std::invalid_argument(why);
        dispatch.setScript(script);
        return dispatch.handler();
    });
}

} // namespace sim
