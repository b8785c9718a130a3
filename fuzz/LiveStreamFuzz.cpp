// Fuzzes the live stream's receive loops as the player runs them: the direct
// link (login reply, start, fixed packets or headered fragments by the
// reply's header mode) and the relay link (32-byte login reply, markers,
// size markers), with whole frames dispatched into the player's queues, the
// recording queue included. The input's first byte picks the road; the rest
// is what the peer says on the connection.
#include "FuzzSupport.h"

#include "WQSDK/player/AudioQueue.h"
#include "WQSDK/player/FrameQueue.h"
#include "WQSDK/player/LiveStreamReceiver.h"
#include "WQSDK/player/RelayStreamLink.h"
#include "WQSDK/player/StreamProtocol.h"

#include <chrono>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct Rig {
    fuzzsupport::LoopbackPeer &device = fuzzsupport::devicePeer();
    fuzzsupport::LoopbackPeer &relay = fuzzsupport::relayPeer();
    FrameQueuePtr frames{InitQueueManager(20)};
    FrameQueuePtr recording{InitQueueManager(4)};
    AudioQueuePtr audio{InitAudioQueue(50)};
    QueueCondition framesLock, audioLock;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(livestream::kFrameBufferSize); // allocated once
    std::shared_ptr<StreamGeneration> generation = std::make_shared<StreamGeneration>();
};

LiveStreamTimings shortLiveWaits()
{
    LiveStreamTimings t;
    t.connectWait = 200ms;
    t.replyWait = 50ms;
    t.packetWait = 5ms;
    t.fragmentWait = 5ms;
    t.headerRestWait = 5ms;
    t.idleSleep = 0ms;
    t.idleLimit = 2;
    return t;
}

RelayStreamTimings shortRelayWaits()
{
    RelayStreamTimings t;
    t.loginWriteWait = 200ms;
    t.replyWait = 50ms;
    t.startWriteWait = 50ms;
    t.packetWait = 5ms;
    t.fragmentWait = 5ms;
    t.headerRestWait = 5ms;
    t.packetIdleSleep = 0ms;
    t.fragmentIdleSleep = 0ms;
    t.idleLimit = 2;
    return t;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Rig rig;
    if (size < 1)
        return 0;
    const uint8_t road = data[0];
    ++data;
    --size;
    ResetQueueManager(rig.frames.get());
    ResetQueueManager(rig.recording.get());
    ResetAudioQueueManager(rig.audio.get());
    rig.generation->m_isPlaying = true;
    rig.generation->m_nDataGettingID = 1;

    LiveStreamReceiver::Params p;
    p.login.strIP = rig.device.address();
    p.login.nPort = rig.device.port();
    p.login.strMRServer = rig.relay.address();
    p.login.nMRPort = rig.relay.port();
    p.login.strDomain = std::string("fuzz.relay.domain");
    p.login.strUsername = "admin";
    p.login.strPassword = "pw";
    p.channel = road >> 4;
    p.streamType = (road >> 2) & 1;
    p.queues = {rig.frames.get(), rig.recording.get(), &rig.framesLock, rig.audio.get(), &rig.audioLock};
    p.generation = rig.generation;
    p.startGeneration = 1;
    p.isRecording = [road] { return (road & 2) != 0; };
    p.timings = shortLiveWaits();
    LiveStreamReceiver receiver(std::move(p));

    if (road & 1) {
        const RelayStreamLink link(shortRelayWaits(), [road] { return (road & 8) != 0; });
        rig.relay.serve(data, size, [&] { (void)link.run(receiver, rig.buffer.data(), rig.buffer.size()); });
    } else {
        rig.device.serve(data, size, [&] { (void)receiver.GetImageFromDevice(rig.buffer.data(), rig.buffer.size()); });
    }
    return 0;
}
