// Every role the wqsim program plays, registered as it plays them: the
// cameras with their logins, live streams (the fisheye clip for fisheye
// cameras, for the others their view of a larger scene, which pan-tilt
// moves and flips change: LiveScene.h), commands, memory cards,
// playback and speakers; relays with their logins, relayed streams,
// commands, playback and talk; dispatch, LAN search, cloud storage, alarm,
// cloud account, preview and advertising servers. Tests that start a fleet
// file as wqsim does (sim/fleet.json) register the same roles.
//
// Called once while a RoleRegistry is being filled. The media come from
// MemoryCards::defaultMediaDir() (resources/media, or $WQSIM_MEDIA_DIR),
// read once per process; the memory cards are shared by every fleet of the
// process.
#pragma once

#include "sim/Fleet.h"

namespace sim {

void registerFleetRoles(RoleRegistry &roles);

class MemoryCard;
// The memory card of a fleet camera; null before the camera's peer started.
std::shared_ptr<MemoryCard> fleetMemoryCard(int32_t deviceId);

} // namespace sim
