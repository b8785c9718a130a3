// Fuzzes recording playback's receive side as the player runs one connection
// of it: the open reply (direct, relayed with its waits while the relay
// reaches the device, cloud), the 8-byte packet headers and relay markers,
// frame assembly in the 256 KiB buffer, the 12-byte frame headers with their
// seek ids, and the credits and seeks sent back. The input's first byte picks
// the road and whether a seek is waiting; the rest is what the peer says.
#include "FuzzSupport.h"

#include "WQSDK/player/FilePlaybackReceiver.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Takes every frame as the player's queues would, reading all of it.
class TouchingSink : public FileFrameSink {
public:
    bool putVideo(const uint8_t *data, size_t size, int32_t, int32_t, int32_t, int32_t, int64_t) override
    {
        touch(data, size);
        return true;
    }
    void putAudio(const uint8_t *data, size_t size, int32_t, int32_t, int32_t) override { touch(data, size); }
    size_t queuedVideoFrames() const override { return 0; }

private:
    void touch(const uint8_t *data, size_t size)
    {
        copy_.resize(size);
        if (size)
            std::memcpy(copy_.data(), data, size);
    }
    std::vector<uint8_t> copy_;
};

FilePlaybackTimings shortWaits()
{
    FilePlaybackTimings t;
    t.connectWait = 200ms;
    t.packetWait = 5ms;
    t.maxEmptyWaits = 2;
    t.partialWait = 5ms;
    t.relayReplyWait = 5ms;
    t.relayRestWait = 20ms;
    t.queueWaitStep = 0ms;
    t.queueWaitSteps = 1;
    t.reconnectFirst = 0ms;
    t.reconnectMax = 0ms;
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
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;

    FilePlaybackTarget target;
    const FileRoute routes[] = {FileRoute::Direct, FileRoute::Relay, FileRoute::Cloud, FileRoute::Direct};
    target.route = routes[mode & 3];
    fuzzsupport::LoopbackPeer &peer =
        target.route == FileRoute::Relay ? fuzzsupport::relayPeer() : fuzzsupport::devicePeer();
    target.host = peer.address();
    target.port = peer.port();
    target.domain = "fuzz.relay.domain";
    target.relayPort = 5000;
    target.handle = 7;
    target.fileId = 3;
    target.fileName = "rec-0003.h264";
    target.accountId = 900;
    target.deviceId = 10001;
    target.serverToken = "server-token";

    auto position = std::make_shared<FilePlaybackPosition>();
    if (mode & 4) {
        position->fileTime = 1000;
        position->setPlayIndex(1 + (mode >> 3) % 98); // a seek waits to be sent
    }
    TouchingSink sink;
    FilePlaybackReceiver receiver(target, position, sink, shortWaits());
    peer.serve(data, size, [&] { (void)receiver.runConnection([] { return true; }); });
    return 0;
}
