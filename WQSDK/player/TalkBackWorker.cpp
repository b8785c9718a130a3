// The live player's talk worker; see TalkBackWorker.h.
#include "WQSDK/player/TalkBackWorker.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/player/RelayStreamLink.h"
#include "WQSDK/player/TalkProtocol.h"
#include "platform/Log.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include <sys/socket.h>

namespace net = platform::net;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

// One thread runs a loop of talk connections, each made by the direct or the relay function
// according to the login's mode. Within a connection, blocks pass from takeBlock to sendTaken,
// which codes PCM as ADPCM, and on to sendBlock, which cuts them into packets. Send::Dropped loses
// audio but keeps the connection, while Send::Ended makes the connection function return so that
// run can open another. stillCurrent is tested in every loop that waits and is handed to the
// network calls, so a stopped view ends the work.
constexpr int kDirectSendBuffer = 512;  // bytes; keeps the device's pace
constexpr int kRelaySendBuffer = 4096;
constexpr milliseconds kPauseSlice{10}; // how often a pause looks at the generation

void setSendBuffer(int fd, int bytes)
{
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

} // namespace

TalkBackWorker::TalkBackWorker(Params params) : params_(std::move(params)) {}

bool TalkBackWorker::stillCurrent() const
{
    const StreamGeneration *g = params_.generation.get();
    // Both tests are needed: if playing stops and starts again, m_isPlaying is true once more, but
    // a raised number still ends this worker. A null generation counts as ended.
    return g && g->m_isPlaying.load() && g->m_nDataGettingID.load() == params_.startGeneration;
}

bool TalkBackWorker::pauseWhileCurrent(milliseconds d) const
{
    const auto end = Clock::now() + d;
    while (stillCurrent()) {
        const auto now = Clock::now();
        if (now >= end)
            return true;
        // Sleeping in slices keeps a long pause responsive: 5000 ms is slept at most 10 ms at a
        // time, with stillCurrent asked between slices. The last slice is cut to the time that is
        // left.
        std::this_thread::sleep_for(std::min<Clock::duration>(end - now, kPauseSlice));
    }
    return false;
}

milliseconds TalkBackWorker::nextReconnectPause(milliseconds last, bool accepted, const TalkBackTimings &t)
{
    if (accepted)
        return t.reconnectFirst;
    // With the default timings, repeated failures starting from 0 give 50, 100, 200, 400, 800,
    // 1600, 3200 and then 5000 ms, where it stays. The outer max lifts the initial 0 to the first
    // pause.
    return std::max(t.reconnectFirst, std::min(last * 2, t.reconnectMax));
}

void TalkBackWorker::run()
{
    if (!params_.session || !params_.session->queue())
        return;
    milliseconds pause{0};
    while (stillCurrent()) {
        if (pause.count() > 0 && !pauseWhileCurrent(pause))
            break;
        // The counter shows whether this attempt was accepted. The return codes cannot: the direct
        // function gives StreamNotOpened both for a failed connect and for an accepted link that
        // later ended.
        const uint64_t acceptedBefore = linksAccepted_.load();
        linksTried_.fetch_add(1);
        params_.login.isMRMode ? SpeakActionMRFunc() : SpeakActionFunc();
        // A refusing, unreachable or unresolvable peer is not asked again
        // every few milliseconds for as long as the view is open.
        pause = nextReconnectPause(pause, linksAccepted_.load() > acceptedBefore, params_.timings);
    }
}

bool TalkBackWorker::takeBlock(std::vector<uint8_t> &block, int32_t &type, int32_t &timeStamp)
{
    TalkBackSession &s = *params_.session;
    int32_t n;
    int32_t pair[2] = {0, 0};
    // The previous call may have shrunk the vector to its block's length, so it is grown back to
    // full capacity before the queue copies into it. On a false return it keeps that full size and
    // holds no usable audio.
    block.resize(AUDIO_DATA_CAPACITY);
    {
        std::lock_guard<QueueCondition> lock(s.speakCondition());
        n = GetAudioFromQueue(s.queue(), block.data(), int32_t(block.size()), pair);
    }
    s.speakCondition().broadcast();
    if (n <= 0)
        return false;
    block.resize(size_t(n));
    type = pair[0];
    timeStamp = pair[1];
    return true;
}

TalkBackWorker::Send TalkBackWorker::sendBlock(int fd, int32_t command, const uint8_t *data, size_t n,
                                               uint8_t counter)
{
    const TalkBackTimings &t = params_.timings;
    const net::StillCurrent current = [this] { return stillCurrent(); };
    uint8_t packet[talkback::kPacketMax];
    const size_t count = talkback::packetCount(n);
    for (size_t i = 0; i < count; ++i) {
        const size_t size = talkback::buildPacket(command, data, n, i, counter, packet);
        if (size == 0)
            return Send::Dropped;
        bool sent = false;
        // Each packet gets its own set of tries, and only a timeout uses one up. By default six
        // waits of 500 ms, about 3 seconds without room in the send buffer, give up the packet and
        // the rest of its block.
        for (int tries = 0; tries < t.packetTries && !sent; ++tries) {
            if (!stillCurrent())
                return Send::Ended;
            const net::NetError w = net::waitWritable(fd, t.packetWait, current);
            if (w == net::NetError::Timeout)
                continue;
            if (w != net::NetError::Ok)
                return Send::Ended;
            // A failed send may have left part of a packet on the stream, after which the peer
            // could no longer find the next packet's start, so the connection ends here instead of
            // trying again.
            if (net::sendAll(fd, packet, size, t.sendTimeout, current) != net::NetError::Ok)
                return Send::Ended;
            packetsSent_.fetch_add(1);
            sent = true;
        }
        if (!sent) {
            blocksCut_.fetch_add(1);
            return Send::Dropped; // the rest of this block is lost; the connection goes on
        }
    }
    blocksSent_.fetch_add(1);
    return Send::Ok;
}

TalkBackWorker::Send TalkBackWorker::sendTaken(int fd, int32_t command, const std::vector<uint8_t> &block,
                                               int32_t type, uint8_t counter)
{
    if (type == AUDIO_TYPE_IMA_ADPCM)
        return sendBlock(fd, command, block.data(), block.size(), counter);
    if (type != AUDIO_TYPE_PCM)
        return Send::Dropped;
    // 1010 bytes of PCM make one 256-byte block; a longer PCM block is coded
    // 1010 bytes at a time rather than cut short.
    uint8_t coded[ADPCM_BLOCK_BYTES];
    // This stays Dropped when no piece gets coded, for example for a block of a single byte.
    // Otherwise the result is that of the last piece sent; a dropped piece does not stop the ones
    // after it.
    Send r = Send::Dropped;
    for (size_t off = 0; off + 2 <= block.size(); off += ADPCM_BLOCK_PCM_BYTES) {
        // A block of 2500 bytes gives pieces of 1010, 1010 and 480 bytes. All pieces carry the
        // same counter, and encoder_ runs on from piece to piece, so they must be coded in order.
        const int bytes = int(std::min<size_t>(ADPCM_BLOCK_PCM_BYTES, block.size() - off));
        int16_t samples[ADPCM_BLOCK_SAMPLES];
        std::memcpy(samples, block.data() + off, size_t(bytes / 2) * 2);
        if (AdpcmEncodeBlock(encoder_, samples, bytes, coded, int(sizeof coded)) != 0)
            continue;
        r = sendBlock(fd, command, coded, size_t(AdpcmBlockBytesForSamples(bytes / 2)), counter);
        if (r == Send::Ended)
            return r;
    }
    return r;
}

int32_t TalkBackWorker::SpeakActionFunc()
{
    const LoginHandle &login = params_.login;
    const TalkBackTimings &t = params_.timings;
    const net::StillCurrent current = [this] { return stillCurrent(); };
    net::ignoreSigpipe();

    const std::string &host = textOf(login.isSameLan ? login.strLanIP : login.strIP);
    if (host.empty() || login.nPort <= 0 || login.nPort > 65535)
        return ResultCode::StreamNotOpened;
    net::Socket s;
    if (net::connectTcp(host, uint16_t(login.nPort), t.connectWait, s, current) != net::NetError::Ok)
        return ResultCode::StreamNotOpened;
    setSendBuffer(s.fd(), kDirectSendBuffer);

    const talkback::DirectLogin request = talkback::buildDirectLogin(login.strUsername, login.strPassword,
                                                                     login.nDevID);
    if (net::sendAll(s.fd(), request.data(), request.size(), t.loginWait, current) != net::NetError::Ok)
        return ResultCode::StreamNotOpened;
    uint8_t reply[talkback::kDirectReplySize] = {};
    size_t got = 0;
    // The result is not looked at because got tells enough: a timeout or a closed connection
    // leaves it below kDirectReplySize, and parseLoginReply then returns false.
    net::recvExact(s.fd(), reply, sizeof reply, got, t.loginWait, current);
    talkback::LoginReply r;
    if (!talkback::parseLoginReply(reply, got, talkback::kDirectReplySize, r))
        return ResultCode::StreamNotOpened;
    if (r.code != talkback::kDirectLoginReply || r.result != talkback::kTalkAccepted) {
        ::shutdown(s.fd(), SHUT_RDWR);
        return ResultCode::StreamEnded;
    }
    linksAccepted_.fetch_add(1);

    TalkBackSession &session = *params_.session;
    std::vector<uint8_t> block;
    block.reserve(AUDIO_DATA_CAPACITY);
    uint8_t counter = 0;
    auto keepAliveTime = Clock::now();
    const talkback::KeepAlive keepAlive = talkback::buildKeepAlive();
    while (stillCurrent()) {
        // This comes before the idle branch so that keep-alives also go out while the user is
        // silent. The first is due one full period after the login was accepted.
        if (Clock::now() - keepAliveTime >= t.keepAliveEvery) {
            if (net::sendAll(s.fd(), keepAlive.data(), keepAlive.size(), t.sendTimeout, current) != net::NetError::Ok)
                break;
            keepAlivesSent_.fetch_add(1);
            keepAliveTime = Clock::now();
        }
        if (IsAudioQueueEmpty(session.queue()) || !session.isSpeaking.load()) {
            std::this_thread::sleep_for(t.idleSleep);
            continue;
        }
        int32_t type = 0, timeStamp = 0;
        if (!takeBlock(block, type, timeStamp)) {
            std::this_thread::sleep_for(t.emptySleep);
            continue;
        }
        // Counts taken blocks, including those dropped later, and wraps from 255 to 0.
        counter = uint8_t(counter + 1);
        if (sendTaken(s.fd(), talkback::kDirectAudio, block, type, counter) == Send::Ended)
            break;
    }
    return ResultCode::StreamNotOpened;
}

int32_t TalkBackWorker::SpeakActionMRFunc()
{
    const LoginHandle &login = params_.login;
    const TalkBackTimings &t = params_.timings;
    const net::StillCurrent current = [this] { return stillCurrent(); };
    net::ignoreSigpipe();

    // The checks run in order, since relay holds an address only after resolveIPv4 succeeded. A
    // name that resolves to loopback is treated as having no relay.
    in_addr relay{};
    if (login.strMRServer.empty() || net::resolveIPv4(login.strMRServer, relay) != net::NetError::Ok
        || net::toText(relay) == "127.0.0.1" || login.nMRPort <= 0 || login.nMRPort > 65535)
        return ResultCode::StreamNotOpened;
    net::Socket s;
    if (net::connectTcp(relay, uint16_t(login.nMRPort), t.relayWait, s, current) != net::NetError::Ok)
        return ResultCode::StreamNotOpened;
    setSendBuffer(s.fd(), kRelaySendBuffer);

    // Talk goes to the channel the relayed stream uses (which the relay
    // link may have moved), not to the one the screen asked for.
    const int32_t channel = relaystream::adjustedChannel(params_.channel, params_.streamType);
    const talkback::RelayLogin request = talkback::buildRelayLogin(
        textOf(login.strDomain), login.nPort, login.strUsername, login.strPassword, channel, login.nDevID);
    if (net::sendAll(s.fd(), request.data(), request.size(), t.relayWait, current) != net::NetError::Ok) {
        ::shutdown(s.fd(), SHUT_RDWR);
        return ResultCode::StreamNotOpened;
    }
    // The reply comes as one message; gather its needed bytes within the
    // bound however the network splits them.
    uint8_t reply[talkback::kRelayReplyMax] = {};
    size_t got = 0;
    const auto deadline = Clock::now() + t.relayWait;
    while (got < talkback::kRelayReplyMin) {
        // The time left is worked out anew for each read, so relayWait bounds the whole reply:
        // after 2 seconds spent on a first fragment, the next read gets only the remainder.
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        size_t n = 0;
        if (left.count() <= 0 || net::recvSome(s.fd(), reply + got, sizeof reply - got, n, left, current) != net::NetError::Ok)
            break;
        got += n;
    }
    talkback::LoginReply r;
    if (!talkback::parseLoginReply(reply, got, talkback::kRelayReplyMin, r)) {
        ::shutdown(s.fd(), SHUT_RDWR);
        return ResultCode::StreamNotOpened;
    }
    if (r.code != talkback::kRelayLoginReply || r.result != talkback::kTalkAccepted) {
        ::shutdown(s.fd(), SHUT_RDWR);
        return ResultCode::StreamEnded;
    }
    linksAccepted_.fetch_add(1);

    // No keep-alive and no test of speaking: the queue only fills while the
    // microphone runs.
    std::vector<uint8_t> block;
    block.reserve(AUDIO_DATA_CAPACITY);
    while (stillCurrent()) {
        int32_t type = 0, timeStamp = 0;
        if (!takeBlock(block, type, timeStamp)) {
            TalkBackSession &session = *params_.session;
            std::unique_lock<QueueCondition> lock(session.speakCondition());
            // Unlike a plain sleep, this wait can be cut short by the broadcast that follows a
            // newly queued block. The time limit brings the loop back to stillCurrent when no
            // audio comes.
            session.speakCondition().waitFor(lock, t.idleSleep, [&] { return !IsAudioQueueEmpty(session.queue()); });
            continue;
        }
        // The relay counter is the low byte of the block's time stamp, which is the talk number,
        // so blocks of one talk share it: talk 257 gives 1.
        if (sendTaken(s.fd(), talkback::kRelayAudio, block, type, uint8_t(uint32_t(timeStamp) & 0xFF)) == Send::Ended)
            break;
    }
    ::shutdown(s.fd(), SHUT_RDWR);
    return ResultCode::StreamEnded;
}
