// Registers the login, relay and dispatch peers as fleet roles:
//   "camera"        every camera's own port: the AES and older logins; other
//                   requests go to otherCameraRequests (streams, commands)
//   "relay"         relay login port: logins of the fleet's cameras; other
//                   requests go to otherRelayRequests (relayed traffic)
//   "relay-online"  relay online-check port
//   "dispatch"      dispatch server
// Peer options: a relay takes the RelayServer script keys, a dispatch server
// the DispatchServer script keys; both also "loginKey" and
// "relayDomainSuffix" to replace the shared defaults.
//
// Called once while the RoleRegistry is being filled (wqsim, tests); the
// handlers it makes look cameras up in the fleet while it runs.
#pragma once

#include "sim/CameraLogin.h"
#include "sim/Fleet.h"
#include "sim/RelayServer.h"
#include "sim/LoginCipher.h"

#include <functional>
#include <memory>

namespace sim {

// A relay route for each fleet camera: its model and the address and port of
// its "camera" peer.
RouteLookup fleetRoutes(const Fleet &fleet);

void registerLoginRoles(RoleRegistry &roles, const LoginPeerKeys &keys = {},
                        RequestHandler otherCameraRequests = {}, RequestHandler otherRelayRequests = {});

// Hooks made per peer, for protocols that need to know whom they serve: the
// camera hook gets the peer's camera, the relay hook the fleet's routes and
// the relay's keys. Either may be empty (such requests close the connection).
// Several protocols share one hook through a RequestRouter.
struct PeerRequestHooks {
    std::function<RequestHandler(std::shared_ptr<CameraModel> camera)> camera;
    std::function<RequestHandler(RouteLookup routes, const LoginPeerKeys &keys)> relay;
};
void registerLoginRoles(RoleRegistry &roles, const LoginPeerKeys &keys, const PeerRequestHooks &hooks);

} // namespace sim
