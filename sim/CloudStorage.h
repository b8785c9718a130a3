// The simulated cloud storage server as a fleet role, "cloud-storage": it
// answers the cloud form of the recording open request (152 with account id,
// server token, device id, file id and name) for the account and server
// token of its settings, and serves the files of a PlaybackLibrary made from
// the sample clips and from the fisheye clip (file ids from 1 of each, named
// as the memory cards of plain and fisheye cameras name their recordings)
// frame by frame as a device does. A wrong account or token
// gets a code other than 252.
//
// Peer options (all optional):
//   "accountId"   the account it accepts (int, default 0)
//   "serverToken" the server token it accepts; empty (the default) refuses all
//   "tokenKey"    also accepts the account's access tokens signed with this key
//                 (the cloud-api role's "tokenKey"), as the client sends them
//   "recordings"  how many files it keeps (default 20)
//   "version"     stream version of its answers: 1 streams, 2 waits for credits (default 2)
//   "mediaDir"    the sample clips (default WQSIM_MEDIA_DIR, else resources/media)
//   "frameGapMs"  pause after each frame sent (default 0; the fleet's 25 is a little faster than a file plays)
//   "stallAfterFrame"  after this frame of a file nothing more comes, the link stays open (default 0, never)
//   "dropAfterFrame"   the first link that sends this frame closes right after it (default 0, never)
//   "stampRecordedVideo" video carries its 4-byte time ahead of the picture, as fisheye cameras send it
//   "stampDevices" [device ID, ...]: only these devices' recordings are sent so (the fleet's fisheye camera)
//
// registerRole() is called once while the fleet is set up; the handlers it
// makes run on connection threads.
#pragma once

#include "sim/Fleet.h"

namespace sim {

class CloudStorage {
public:
    CloudStorage() = delete;
    static void registerRole(RoleRegistry &roles);
};

} // namespace sim
