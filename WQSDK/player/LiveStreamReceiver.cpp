// The live player's receive worker; see LiveStreamReceiver.h.
#include "WQSDK/player/LiveStreamReceiver.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/GlobleVar.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace net = platform::net;
using namespace livestream;
using std::chrono::milliseconds;

namespace {

// Keeps one channel's live stream coming in for as long as the player's generation stands. run()
// makes one link after another; a direct link connects, logs in, sends the start request and then
// reads fragments until the stream breaks. Bytes pass from the socket through the read-ahead
// buffer into a FrameAssembler, and its whole frames go to the dispatcher. Waits poll
// stillCurrent(), so the player ends the worker by changing the shared generation, not by touching
// its socket. A socket must be installed by setStreamSocket() and marked started before control
// sends may share it, and socketMutex_ keeps it open while they do.
constexpr int kReceiveBufferBytes = 32768; // the socket's receive buffer
constexpr size_t kPacketBufferBytes = 512; // one fragment's payload (at most 500)
// What one read from the stream socket may take: all the socket holds (the
// kernel doubles the receive buffer asked for).
constexpr size_t kReadAheadBytes = 2 * size_t(kReceiveBufferBytes);
// A stop is noticed within about one slice, so a pause of several seconds does not hold up the
// worker's end.
constexpr milliseconds kPauseSlice{10};    // how often a pause looks at the generation

} // namespace

// The dispatcher is built from params_, not from the argument, which has already been moved from;
// this relies on params_ being declared before dispatcher_.
LiveStreamReceiver::LiveStreamReceiver(Params params)
    : params_(std::move(params)), dispatcher_(params_.queues, params_.isRecording)
{
    playingChannel_.store(params_.channel);
    dispatcher_.setFrameTimeAhead(params_.frameTimeAhead);
}

LiveStreamReceiver::~LiveStreamReceiver()
{
    closeStreamSocket();
}

// Both tests are needed. If the player stops and starts again during one of this worker's waits,
// m_isPlaying is true again, but the generation has gone from, say, 7 to 8, and the worker of 7
// still ends. A missing generation counts as stopped.
bool LiveStreamReceiver::stillCurrent() const
{
    const StreamGeneration *g = params_.generation.get();
    return g && g->m_isPlaying.load() && g->m_nDataGettingID.load() == params_.startGeneration;
}

// True when the whole time passed with the worker still current, false as soon as it is not. A
// pause of 25 ms sleeps about 10, 10 and 5 ms, with a look at the generation before each sleep and
// before returning true.
bool LiveStreamReceiver::pauseWhileCurrent(milliseconds d) const
{
    const auto end = std::chrono::steady_clock::now() + d;
    while (stillCurrent()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kPauseSlice));
    }
    return false;
}

void LiveStreamReceiver::run()
{
    // One frame buffer for the whole run, handed to every link.
    std::vector<uint8_t> buffer(kFrameBufferSize);
    const LiveStreamTimings &t = params_.timings;
    milliseconds pause = t.reconnectFirst;
    auto report = [this](int32_t r) {
        lastResult_.store(r);
        if (params_.onLinkEnded)
            params_.onLinkEnded(r);
    };
    auto relay = [this, &buffer]() -> int32_t {
        return relayLink_ ? relayLink_(*this, buffer.data(), buffer.size()) : ResultCode::StreamNotOpened;
    };

    while (stillCurrent()) {
        if (!pauseWhileCurrent(pause))
            break;
        // The counter runs on over all links, so a link's own yield shows only against its value
        // from before the link.
        const uint64_t framesBefore = framesReceived_.load();
        // On the same LAN the device is tried directly first. The relay follows without a pause,
        // and only for StreamNotOpened: a device that answered and refused the login gives
        // StreamEnded and is not tried again by relay. Such a round reports two results but counts
        // as one attempt in failedInARow_.
        if (params_.login.isSameLan) {
            const int32_t r = GetImageFromDevice(buffer.data(), buffer.size());
            report(r);
            // A relay-mode handle falls back to the relay at once.
            if (r == ResultCode::StreamNotOpened && stillCurrent() && params_.login.isMRMode)
                report(relay());
        } else if (stillCurrent()) {
            report(params_.login.isMRMode ? relay() : GetImageFromDevice(buffer.data(), buffer.size()));
        }
        // A link that brought frames is followed quickly by the next; links
        // that bring nothing back off, so a refusing or dead device is not
        // hammered every few milliseconds for as long as the view is open.
        const bool broughtFrames = framesReceived_.load() > framesBefore;
        pause = nextReconnectPause(pause, broughtFrames, t);
        failedInARow_.store(broughtFrames ? 0 : failedInARow_.load() + 1);
        nextPause_.store(pause.count());
    }
}

milliseconds LiveStreamReceiver::nextReconnectPause(milliseconds last, bool broughtFrames,
                                                     const LiveStreamTimings &timings)
{
    // With the default timings, fruitless links are preceded by pauses of 50, 100, 200, 400, 800,
    // 1600, 3200 and then 5000 ms, as 6400 is cut to the maximum. One link with frames brings the
    // pause back to 50.
    if (broughtFrames)
        return timings.reconnectFirst;
    // The outer max makes reconnectFirst the floor, even if last is 0 or reconnectMax is set below
    // it.
    return std::max(timings.reconnectFirst, std::min(last * 2, timings.reconnectMax));
}

// Takes no lock: the worker is the one thread that replaces the socket, so its own reads cannot
// meet a change. Other threads have to go through sendOnStream().
int LiveStreamReceiver::fd() const
{
    return socket_.fd();
}

void LiveStreamReceiver::setStreamSocket(net::Socket socket)
{
    std::lock_guard<std::mutex> lock(socketMutex_);
    socket_ = std::move(socket);
    // The new socket has not logged in yet, so control sends stay refused until
    // markStreamStarted().
    streamStarted_ = false;
}

// Waits for a control send in progress, since that holds the same mutex. Calling it again is
// harmless: without a valid socket it just clears the flag.
void LiveStreamReceiver::closeStreamSocket()
{
    std::lock_guard<std::mutex> lock(socketMutex_);
    if (socket_.valid()) {
        ::shutdown(socket_.fd(), SHUT_RDWR);
        socket_.reset();
    }
    streamStarted_ = false;
}

void LiveStreamReceiver::markStreamStarted()
{
    std::lock_guard<std::mutex> lock(socketMutex_);
    streamStarted_ = socket_.valid();
    ctrlReady_.store(true);
}

// The mutex is held for the whole send, so bound also limits how long the worker may be kept
// waiting to close the socket. The callback reads atomics and does not take socketMutex_, which
// would deadlock here.
bool LiveStreamReceiver::sendOnStream(const void *data, size_t size, milliseconds bound)
{
    std::lock_guard<std::mutex> lock(socketMutex_);
    if (!ctrlReady_.load() || !streamStarted_ || !socket_.valid())
        return false;
    return net::sendAll(socket_.fd(), data, size, bound, [this] { return stillCurrent(); }) == net::NetError::Ok;
}

int32_t LiveStreamReceiver::GetImageFromDevice(uint8_t *buffer, size_t length)
{
    const LoginHandle &login = params_.login;
    const LiveStreamTimings &t = params_.timings;
    const net::StillCurrent current = [this] { return stillCurrent(); };
    // The range is checked before the port is cast to 16 bits, where 65536 would turn into 0.
    if (!buffer || length < kFrameHeaderSize || login.nPort <= 0 || login.nPort > 65535)
        return ResultCode::StreamNotOpened;

    const std::string &host = textOf(login.isSameLan ? login.strLanIP : login.strIP);
    net::Socket s;
    if (host.empty() || net::connectTcp(host, uint16_t(login.nPort), t.connectWait, s, current) != net::NetError::Ok)
        return ResultCode::StreamNotOpened;
    const int one = 1;
    ::setsockopt(s.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(s.fd(), SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
    // From here the member owns the socket and s is empty, so each later exit has to call
    // closeStreamSocket().
    setStreamSocket(std::move(s));

    // Uses the adjustable channel rather than params_.channel, so a value set during an earlier
    // link holds for this one.
    const Request loginRequest = buildLoginRequest(playingChannel(), login.strUsername, login.strPassword,
                                                   params_.streamType);
    if (net::sendAll(fd(), loginRequest.data(), loginRequest.size(), t.connectWait, current) != net::NetError::Ok) {
        closeStreamSocket();
        return ResultCode::StreamNotOpened;
    }

    // The reply comes as one message; gather at least its 16 needed bytes
    // within the bound however the network splits them.
    uint8_t reply[kLoginReplyMax] = {};
    size_t got = 0;
    // One deadline for the whole reply: each read gets just the time that is left, so a device
    // sending single bytes cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + t.replyWait;
    while (got < kLoginReplyMin) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        size_t n = 0;
        if (left.count() <= 0
            || net::recvSome(fd(), reply + got, sizeof reply - got, n, left, current) != net::NetError::Ok)
            break;
        got += n;
    }
    LoginReply r;
    if (!parseLoginReply(reply, got, r)) {
        closeStreamSocket();
        return ResultCode::StreamNotOpened;
    }
    // A refused login is reported as StreamEnded, which keeps run() from falling back to the
    // relay.
    if (r.code != kLoginAccepted) {
        closeStreamSocket();
        return ResultCode::StreamEnded;
    }
    dispatcher_.setPictureSize(r.width, r.height);

    if (net::waitWritable(fd(), t.connectWait, current) != net::NetError::Ok) {
        closeStreamSocket();
        return ResultCode::StreamEnded;
    }
    const Request start = buildStartRequest();
    net::sendAll(fd(), start.data(), start.size(), t.connectWait, current);

    GlobleVar::setMRMode(false);
    markStreamStarted();
    linksOpened_.fetch_add(1);
    // The generation may have moved on during the start request; leaving here keeps an outdated
    // worker from handing frames to the queues.
    if (!stillCurrent()) {
        closeStreamSocket();
        return 0;
    }
    dispatcher_.startLink();
    readFrames(r.headerMode, buffer, length);
    closeStreamSocket();
    return ResultCode::StreamEnded;
}

void LiveStreamReceiver::readFrames(int32_t headerMode, uint8_t *buffer, size_t length)
{
    const Framing framing = framingFor(headerMode);
    if (framing == Framing::None)
        return; // no framing we can read: the link ends before any frame
    readFrom_ = readTo_ = 0; // nothing read ahead from an earlier link
    if (framing == Framing::FixedPackets)
        readFixedPackets(buffer, length);
    else
        readHeaderedFragments(framing, buffer, length);
}

LiveStreamReceiver::ReadEnd LiveStreamReceiver::waitData(milliseconds bound, int *idle)
{
    // Must come before the wait: bytes already taken from the socket no longer make it readable,
    // and a frame's end lying here would be held up until more data came.
    if (readFrom_ < readTo_)
        return ReadEnd::Ok; // read ahead already
    switch (net::waitReadable(fd(), bound, [this] { return stillCurrent(); })) {
    case net::NetError::Ok:
        return ReadEnd::Ok;
    case net::NetError::Timeout:
        // With the default limit of 20, the first 19 empty waits each end in a short sleep and the
        // 20th ends the link. For 1500 ms fragment waits that is about 30 seconds of silence.
        if (idle && ++*idle >= params_.timings.idleLimit)
            return ReadEnd::Ended;
        return pauseWhileCurrent(params_.timings.idleSleep) ? ReadEnd::Idle : ReadEnd::Ended;
    default:
        return ReadEnd::Ended; // cancelled or a socket error
    }
}

// Does not reset idle itself, so the count goes on from the caller's value and the caller decides
// when silence starts anew. On Ended, received still tells how much of dst was filled.
LiveStreamReceiver::ReadEnd LiveStreamReceiver::receive(uint8_t *dst, size_t size, size_t &received,
                                                        milliseconds wait, int &idle)
{
    received = 0;
    while (received < size) {
        if (readFrom_ == readTo_) {
            const ReadEnd e = waitData(wait, &idle);
            if (e == ReadEnd::Ended)
                return e;
            if (e == ReadEnd::Idle)
                continue;
            if (!readAhead())
                return ReadEnd::Ended; // the peer closed or the socket failed
        }
        received += takeReadAhead(dst + received, size - received);
    }
    return ReadEnd::Ok;
}

// Unlike receive(), it has one time limit for all bytes and counts no empty waits. After false,
// part of the data may already be taken from the stream, so the caller cannot find the next header
// and has to end the link.
bool LiveStreamReceiver::receiveWithin(uint8_t *dst, size_t size, milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const net::StillCurrent current = [this] { return stillCurrent(); };
    size_t received = 0;
    while (received < size) {
        if (readFrom_ == readTo_) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || net::waitReadable(fd(), left, current) != net::NetError::Ok || !readAhead())
                return false;
        }
        received += takeReadAhead(dst + received, size - received);
    }
    return true;
}

// Call it only with the buffer used up, as new bytes overwrite it from the start. MSG_DONTWAIT
// keeps recv from blocking if the socket was reported readable but holds nothing; that case
// returns true with the buffer still empty, and the callers wait again.
bool LiveStreamReceiver::readAhead()
{
    readAhead_.resize(kReadAheadBytes);
    const ssize_t n = ::recv(fd(), readAhead_.data(), readAhead_.size(), MSG_DONTWAIT);
    if (n > 0) {
        readFrom_ = 0;
        readTo_ = size_t(n);
        return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

size_t LiveStreamReceiver::takeReadAhead(uint8_t *dst, size_t size)
{
    // May give less than asked: with 5 bytes left and 8 wanted it moves 5, and the caller's loop
    // fetches the other 3 after the next read.
    const size_t n = std::min(size, readTo_ - readFrom_);
    std::memcpy(dst, readAhead_.data() + readFrom_, n);
    readFrom_ += n;
    return n;
}

void LiveStreamReceiver::frameComplete(const FrameAssembler &assembler)
{
    // A frame shorter than its header is neither dispatched nor counted, so a link that brings
    // nothing else is still followed by a longer pause.
    if (assembler.frameSize() < kFrameHeaderSize)
        return;
    dispatcher_.dispatch(assembler.frame(), assembler.frameSize());
    framesReceived_.fetch_add(1);
}

void LiveStreamReceiver::deliverFrame(const uint8_t *frame, size_t size)
{
    if (!frame || size < kFrameHeaderSize)
        return;
    dispatcher_.dispatch(frame, size);
    // Counting here lets run() see a relay link's frames too and return to the short pause.
    framesReceived_.fetch_add(1);
}

void LiveStreamReceiver::readFixedPackets(uint8_t *buffer, size_t length)
{
    FrameAssembler assembler(buffer, length, kShortChunk);
    uint8_t packet[kPacketSize];
    int idle = 0;
    size_t droppedSeen = 0;
    while (stillCurrent()) {
        size_t got = 0;
        // Reads a full packet whatever its payload length, which keeps the next header aligned.
        // Here silence counts between frames as well, unlike in the headered modes.
        if (receive(packet, sizeof packet, got, params_.timings.packetWait, idle) != ReadEnd::Ok)
            break;
        idle = 0;
        const FragmentHeader h = parseFragmentHeader(packet, sizeof packet, Framing::FixedPackets);
        if (!assembler.headerAcceptable(h))
            break; // a lying header ends the link
        const FrameAssembler::Step step = assembler.add(h, packet + kShortHeaderSize, h.length);
        // The assembler's count is a running total, so just the increase is added: with 2 seen and
        // 3 now, framesDropped_ grows by 1.
        framesDropped_.fetch_add(assembler.droppedFrames() - droppedSeen);
        droppedSeen = assembler.droppedFrames();
        if (step == FrameAssembler::Step::Complete)
            frameComplete(assembler);
    }
    assembler.abandon();
    // Taken once more after abandon(), so that what it adds to the count is not lost with the
    // assembler.
    framesDropped_.fetch_add(assembler.droppedFrames() - droppedSeen);
}

void LiveStreamReceiver::readHeaderedFragments(Framing framing, uint8_t *buffer, size_t length)
{
    const size_t headerSize = headerSizeFor(framing);
    FrameAssembler assembler(buffer, length, chunkSizeFor(framing));
    uint8_t header[kLongHeaderSize];
    uint8_t payload[kPacketBufferBytes];
    // Empty waits in a row inside a frame: a peer that goes silent half-way
    // through a frame ends the link after idleLimit waits. Between frames
    // silence is not counted: a camera that has nothing to send keeps its
    // link until the link breaks or the player stops.
    int idle = 0;
    size_t droppedSeen = 0;
    while (stillCurrent()) {
        if (!assembler.inFrame())
            idle = 0;
        // Passing null between frames switches the counting off, so an empty wait there cannot
        // reach the idle limit.
        const ReadEnd e = waitData(params_.timings.fragmentWait, assembler.inFrame() ? &idle : nullptr);
        if (e == ReadEnd::Idle)
            continue;
        if (e == ReadEnd::Ended)
            break;
        // Once a header has begun, the rest of it must follow promptly.
        if (!receiveWithin(header, headerSize, params_.timings.headerRestWait))
            break;
        const FragmentHeader h = parseFragmentHeader(header, headerSize, framing);
        if (!assembler.headerAcceptable(h))
            break; // a lying header ends the link
        // The payload gets a full allowance of empty waits, whatever was used up waiting for its
        // header.
        idle = 0;
        size_t got = 0;
        // h.length is not compared with the size of payload here, so the headerAcceptable() check
        // has to stay ahead of this read.
        const ReadEnd pe = receive(payload, h.length, got, params_.timings.fragmentWait, idle);
        // Runs before pe is looked at, so the assembler gets the bytes that did arrive and its
        // drop count is taken over even when the link ends in mid-payload.
        const FrameAssembler::Step step = assembler.add(h, payload, got);
        framesDropped_.fetch_add(assembler.droppedFrames() - droppedSeen);
        droppedSeen = assembler.droppedFrames();
        if (pe != ReadEnd::Ok)
            break;
        if (step == FrameAssembler::Step::Complete)
            frameComplete(assembler);
    }
    assembler.abandon();
    framesDropped_.fetch_add(assembler.droppedFrames() - droppedSeen);
}
