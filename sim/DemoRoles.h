// Every role of the demo fleet with its protocols: logins, the cameras'
// commands, live streams, recordings on their memory cards (searched and
// played, directly and relayed), talk-back, LAN search, cloud storage,
// alarms, the cloud account, the preview list and the advertisement. The
// wqsim program starts sim/fleet.json with these; so do the tests that run
// the whole client against the demo fleet. A role without a handler here
// accepts, records and logs.
#pragma once

#include "sim/Fleet.h"

namespace sim {

RoleRegistry demoFleetRoles();

} // namespace sim
