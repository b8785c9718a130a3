// The roles of the wqsim program (see FleetRoles.h).
#include "sim/FleetRoles.h"

#include "sim/AdvertServer.h"
#include "sim/AlarmPictureServer.h"
#include "sim/AlarmServer.h"
#include "sim/CameraCloudCommands.h"
#include "sim/CameraCommands.h"
#include "sim/CameraStream.h"
#include "sim/CloudApiServer.h"
#include "sim/CloudFileServer.h"
#include "sim/CloudStorage.h"
#include "sim/LanSearchResponder.h"
#include "sim/LiveScene.h"
#include "sim/LoginRoles.h"
#include "sim/MemoryCard.h"
#include "sim/PaymentAppServer.h"
#include "sim/PlaybackLibrary.h"
#include "sim/PreviewServer.h"
#include "sim/RecordSearch.h"
#include "sim/RelayCommands.h"
#include "sim/RelayStream.h"
#include "sim/RequestRouter.h"
#include "sim/ShopServer.h"
#include "sim/SmartLinkReceiver.h"
#include "sim/TalkBack.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

namespace {

// Each camera's memory card of recordings, shared with the relay, and the
// same recordings as files to play (152 on the camera, 1016 relayed).
constexpr int kCardRecordings = 80;

MemoryCards &memoryCards()
{
    static MemoryCards cards(MemoryCards::defaultMediaDir(), kCardRecordings);
    return cards;
}

PlaybackLibrary &playback()
{
    static PlaybackLibrary library(MemoryCards::defaultMediaDir(),
        MemoryCard::everyCamerasRecordings(MemoryCards::defaultMediaDir(), kCardRecordings));
    // Recordings are sent at a device's pace, as the cameras' cards do, each
    // recorded picture behind its 4-byte time (the download reads it off).
    static std::once_flag scripted;
    std::call_once(scripted, [] {
        FilePlaybackScript script = PlaybackLibrary::deviceScript();
        script.stampRecordedVideo = true;
        library.setPeerScript(script);
    });
    return library;
}

// A clip of the media folder with the sample sound, as a camera streams it
// at 25 frames a second; empty when the clip is missing.
std::vector<StreamFrame> liveClip(const std::string &videoFile)
{
    const std::string dir = MemoryCards::defaultMediaDir();
    Bytes video, audio;
    std::vector<StreamFrame> v, a;
    if (readClip(dir + "/" + videoFile, &video))
        v = h264Frames(video, 25);
    if (readClip(dir + "/sample-aac.aac", &audio))
        a = adtsFrames(audio);
    return interleave(v, a);
}

bool isFisheye(const CameraModel &camera)
{
    const int32_t type = camera.snapshot().cameraType;
    return type == 1 || type == 2;
}

// What a camera's lens shows when it makes no picture of its own: a fisheye
// camera (types 1 and 2) the fisheye clip, whose circle (480, 480) radius
// 470 lies inside its 960 x 960 picture; every other camera the small
// sample clip (where no scene can be made of the media, LiveScene.h).
const std::vector<StreamFrame> &liveFramesOf(const CameraModel &camera)
{
    static const std::vector<StreamFrame> plain = liveClip("sample-stream-320x240.h264");
    static const std::vector<StreamFrame> fisheye = liveClip("fisheye-960.h264");
    return isFisheye(camera) ? fisheye : plain;
}

// A connection's live pictures: a plain camera's view of its scene; a
// fisheye camera's clip looped, each picture with the time it is sent at,
// as fisheye cameras stamp theirs.
FeedMaker liveFeedsOf(std::shared_ptr<CameraModel> camera)
{
    return [camera] {
        if (isFisheye(*camera))
            return loopWithFrameTimes(liveFramesOf(*camera), [] { return int32_t(std::time(nullptr)); });
        return sceneFeed(camera);
    };
}

} // namespace

std::shared_ptr<MemoryCard> fleetMemoryCard(int32_t deviceId)
{
    return memoryCards().find(deviceId);
}

void registerFleetRoles(RoleRegistry &roles)
{
    // Requests other than logins on a camera's port and on the relay port go
    // by command code to the protocol that owns it.
    PeerRequestHooks hooks;
    // Every camera also serves its live stream on its own port, as devices
    // do: a plain camera its view of its scene, which its pan-tilt moves and
    // flips change, a fisheye camera its clip looped.
    hooks.camera = [](std::shared_ptr<CameraModel> camera) {
        RequestRouter router;
        StreamPlan live;
        live.loop = true;
        live.frameGap = std::chrono::milliseconds(40);
        router.route(4097, CameraStream::requestHandler(std::make_shared<CameraStream>(
                               liveFramesOf(*camera), std::vector<StreamPlan>{live}, camera, liveFeedsOf(camera))));
        const std::shared_ptr<MemoryCard> card = memoryCards().forCamera(camera);
        router.route(RecordSearch::cameraCodes(), RecordSearch::cameraRequests(card));
        router.route(PlaybackLibrary::cameraCodes(), playback().cameraRequests(card));
        // The camera's speaker: talk logins with the camera's own credentials.
        router.route(177, TalkBackSink::requestHandler(std::make_shared<TalkBackSink>(camera)));
        // Device token and service activation of the cloud account.
        router.route(CameraCloudCommands::codes(), CameraCloudCommands(camera).requestHandler());
        router.route(CameraCommands::familyCodes(), CameraCommands(std::move(camera)).requestHandler());
        return router.handler();
    };
    hooks.relay = [](RouteLookup routes, const LoginPeerKeys &keys) {
        RequestRouter router;
        const CardLookup cards = [](int32_t id) { return memoryCards().find(id); };
        router.route(RecordSearch::relayCodes(), RecordSearch::relayRequests(cards));
        router.route(PlaybackLibrary::relayCodes(), playback().relayRequests(cards));
        router.route(RelayStream::kLoginCode, RelayStream(routes, keys).requestHandler());
        router.route(RelayCommands::codes(), RelayCommands(std::move(routes), keys).requestHandler());
        // Relayed talk ends at a speaker that plays whatever it is sent.
        router.route(1011, TalkBackSink::requestHandler(std::make_shared<TalkBackSink>()));
        return router.handler();
    };
    registerLoginRoles(roles, LoginPeerKeys{}, hooks);
    CameraStream::registerRole(roles);
    registerLanSearchResponder(roles);
    registerSmartLinkReceiver(roles);
    TalkBackSink::registerRole(roles);
    CloudStorage::registerRole(roles);
    AlarmServer::registerRole(roles);
    AlarmPictureServer::registerRole(roles);
    CloudApiServer::registerRole(roles);
    CloudFileServer::registerRole(roles);
    PreviewServer::registerRole(roles);
    AdvertServer::registerRole(roles);
    ShopServer::registerRole(roles);
    PaymentAppServer::registerRole(roles);
}

} // namespace sim
