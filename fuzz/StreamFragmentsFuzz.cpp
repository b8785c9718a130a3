// Fuzzes the live stream's framing: a peer's byte stream cut into fragment
// headers and payloads, reassembled into frames that are dispatched into the
// queues (with and without the frame time ahead of types 50 and 51), as the
// receive worker does. Nothing may read or write outside the frame buffer.
#include "WQSDK/player/StreamProtocol.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace livestream;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const Framing framings[] = {Framing::FixedPackets, Framing::ShortHeader, Framing::LongHeader};
    const Framing framing = framings[data[0] % 3];
    const bool frameTimeAhead = (data[0] & 4) != 0;
    ++data;
    --size;
    // Allocated once, as the receive worker does for its run: a buffer made
    // for every input costs so much that inputs never grow to whole frames.
    static std::vector<uint8_t> buffer(kFrameBufferSize);
    FrameAssembler assembler(buffer.data(), buffer.size(), chunkSizeFor(framing));
    FrameQueuePtr frames(InitQueueManager(4)), recording(InitQueueManager(4));
    AudioQueuePtr audio(InitAudioQueue(4));
    QueueCondition framesLock, audioLock;
    LiveStreamQueues queues;
    queues.frames = frames.get();
    queues.recording = recording.get();
    queues.framesLock = &framesLock;
    queues.audio = audio.get();
    queues.audioLock = &audioLock;
    StreamFrameDispatcher dispatcher(queues, [] { return true; });
    dispatcher.setFrameTimeAhead(frameTimeAhead);
    dispatcher.startLink();
    LoginReply reply;
    parseLoginReply(data, size, reply);
    const size_t headerSize = headerSizeFor(framing);
    size_t at = 0;
    while (size - at >= headerSize) {
        const FragmentHeader h = parseFragmentHeader(data + at, size - at, framing);
        at += headerSize;
        if (!assembler.headerAcceptable(h))
            break;
        const size_t payloadRoom = framing == Framing::FixedPackets ? kPacketSize - headerSize : h.length;
        const size_t available = size - at < payloadRoom ? size - at : payloadRoom;
        const size_t received = available < h.length ? available : h.length;
        if (assembler.add(h, data + at, received) == FrameAssembler::Step::Complete)
            dispatcher.dispatch(assembler.frame(), assembler.frameSize());
        at += available;
    }
    assembler.abandon();
    return 0;
}
