// The simulated camera's stream: its clip readers agree with ffprobe and lose
// no byte, its fragments follow each header mode's layout, and its login
// answers (accepted, refused for bad credentials, started by the role) are
// what a client sees on the wire.
#include "sim/CameraStream.h"

#include "platform/ByteOrder.h"
#include "tests/sim/SimTestClient.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using sim::Bytes;
using sim::StreamFrame;

namespace {

std::string mediaPath(const std::string &name)
{
    return wqtest::sourceDir() + "/resources/media/" + name;
}

// Key-frame flags of every video frame, as ffprobe reads the clip.
std::vector<bool> probeKeyFrames(const std::string &path)
{
    std::vector<bool> keys;
    // The path sits in single quotes so that spaces in it survive the shell; it must hold no
    // single quote itself. If ffprobe cannot run, the pipe still opens and the list stays empty,
    // which the caller's size check then turns into a failure.
    const std::string cmd = "ffprobe -v error -select_streams v -show_entries frame=key_frame -of csv=p=0 '" + path + "'";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return keys;
    char line[64];
    while (std::fgets(line, sizeof line, p))
        if (line[0] == '0' || line[0] == '1') // side-data rows come out empty
            keys.push_back(line[0] == '1');
    pclose(p);
    return keys;
}

// Payloads are put end to end in frame order, so comparing the result with the source clip shows a
// lost, repeated or reordered byte alike.
Bytes joined(const std::vector<StreamFrame> &frames)
{
    Bytes all;
    for (const StreamFrame &f : frames)
        all.insert(all.end(), f.payload.begin(), f.payload.end());
    return all;
}

// Builds the 256-byte login packet a client sends first. The fields are packed without padding:
// user in bytes 9 to 40, password in 41 to 72, then two 32-bit values at 73 and 77. Those two are
// unaligned, so they are written by offset and not through a struct. What follows byte 80 stays
// zero.
Bytes loginRequest(const std::string &user, const std::string &password)
{
    Bytes r(256, 0);
    wire::putLE32(r, 0, 4097);
    wire::putLE32(r, 4, 0);
    r[8] = 13;
    wire::putText(r, 9, 32, user);
    wire::putText(r, 41, 32, password);
    wire::putLE32(r, 73, 1);
    wire::putLE32(r, 77, 0);
    return r;
}

// Camera 10001, whose login is "admin", "pw".
std::shared_ptr<sim::CameraModel> cameraWithLogin()
{
    sim::CameraData d;
    d.deviceId = 10001;
    d.user = "admin";
    d.password = "pw";
    return std::make_shared<sim::CameraModel>(d);
}

// Has the same length as the login packet, with another command at offset 0. The tests send it
// once the 20-byte login reply has been read.
Bytes startRequest()
{
    Bytes r(256, 0);
    wire::putLE32(r, 0, 8193);
    wire::putLE32(r, 4, 12289);
    return r;
}

} // namespace

TEST(CameraStream, ClipReadersAgreeWithFfprobeAndLoseNothing)
{
    struct Case {
        const char *file;
        // The H.264 and MPEG-4 readers share this signature (clip bytes, frame rate), so one loop
        // can check both.
        std::vector<StreamFrame> (*read)(const Bytes &, int32_t);
        int32_t keyType;
        int32_t otherType;
    } cases[] = {
        {"sample-stream-320x240.h264", sim::h264Frames, sim::stream_type::H264Key, sim::stream_type::H264Other},
        {"sample-stream-640x360.h264", sim::h264Frames, sim::stream_type::H264Key, sim::stream_type::H264Other},
        {"sample-mpeg4.m4v", sim::mpeg4Frames, sim::stream_type::Mpeg4Key, sim::stream_type::Mpeg4Other},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Bytes clip;
        ASSERT_TRUE(sim::readClip(mediaPath(c.file), &clip));
        const auto frames = c.read(clip, 25);
        const std::vector<bool> keys = probeKeyFrames(mediaPath(c.file));
        // Must stop the test on a mismatch, because the loop below indexes keys by frame number.
        ASSERT_EQ(frames.size(), keys.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].type, keys[i] ? c.keyType : c.otherType) << i;
            // Time stamps are in milliseconds: at 25 frames a second the step is 1000 / 25 = 40,
            // so frame 3 is due at 120.
            EXPECT_EQ(frames[i].timeStamp, int32_t(i * 40));
        }
        EXPECT_EQ(joined(frames), clip) << "every byte travels in exactly one frame";
    }

    Bytes aac, jpegs, pcm;
    ASSERT_TRUE(sim::readClip(mediaPath("sample-aac.aac"), &aac));
    ASSERT_TRUE(sim::readClip(mediaPath("sample-stream.mjpeg"), &jpegs));
    ASSERT_TRUE(sim::readClip(mediaPath("sample-pcm.pcm"), &pcm));
    const auto audio = sim::adtsFrames(aac);
    EXPECT_EQ(joined(audio), aac);
    // The second frame starts where the first ends: 1024 samples, the usual length of an AAC
    // frame, last 128 ms at 8000 Hz.
    EXPECT_EQ(audio.at(1).timeStamp, 128);
    const auto pictures = sim::mjpegFrames(jpegs, 5);
    EXPECT_EQ(pictures.size(), 4u);
    EXPECT_EQ(joined(pictures), jpegs);
    const auto blocks = sim::pcmFrames(pcm, 320);
    EXPECT_EQ(blocks.size(), 50u);
    // A block moves the time on by 20 ms, so the fifty blocks cover one second of sound.
    EXPECT_EQ(blocks.at(1).timeStamp, 20);
    EXPECT_EQ(joined(blocks), pcm);

    // With no video at all, the H.264 reader must give no frames and the interleaving must still
    // pass the audio on, with nothing dropped or added.
    const auto mixed = sim::interleave(sim::h264Frames(Bytes(), 25), audio);
    EXPECT_EQ(mixed.size(), audio.size());
}

TEST(CameraStream, FragmentsFollowEachHeaderMode)
{
    StreamFrame f;
    f.type = 1;
    f.timeStamp = 7;
    f.payload.resize(1000);
    // The byte pattern repeats after 256, and neither chunk size used below is a multiple of 256.
    // Fragments therefore begin at different values, and a swapped or repeated one shows up in the
    // rebuilt frame.
    for (size_t i = 0; i < f.payload.size(); ++i)
        f.payload[i] = uint8_t(i);
    const Bytes frame = sim::frameBytes(f);
    // A 12-byte frame header precedes the 1000 payload bytes, with the time stamp at offset 0 and
    // the frame type at offset 8.
    ASSERT_EQ(frame.size(), 1012u);
    EXPECT_EQ(wire::getLE32s(frame, 0), 7);
    EXPECT_EQ(wire::getLE32s(frame, 8), 1);

    // How one header mode cuts a frame: the fragment header's size, the most frame bytes a
    // fragment carries, and whether a short last fragment is still sent at the full 412 bytes (8 +
    // 404).
    struct Case {
        int32_t mode;
        size_t header;
        size_t chunk;
        bool fixed;
    } cases[] = {{0, 8, 404, true}, {1, 8, 404, true}, {2, 8, 404, false}, {13, 12, 500, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        const auto frags = sim::fragmentsOf(frame, c.mode);
        // Division rounded up. For the 1012-byte frame, chunks of 404 give 1415 / 404 = 3
        // fragments (404, 404 and 204 bytes), and chunks of 500 give 1511 / 500 = 3 (500, 500 and
        // 12).
        const size_t count = (frame.size() + c.chunk - 1) / c.chunk;
        ASSERT_EQ(frags.size(), count);
        Bytes rebuilt;
        for (size_t i = 0; i < frags.size(); ++i) {
            const Bytes &g = frags[i];
            const size_t length = std::min(c.chunk, frame.size() - i * c.chunk);
            // The last fragment tells the modes apart: its 204 bytes make a packet of 412 in modes
            // 0 and 1 but 212 in mode 2, and in mode 13 its 12 bytes make one of 24.
            EXPECT_EQ(g.size(), c.fixed ? 412 : c.header + length);
            // The two layouts differ in order as well as width: the 12-byte header has a 16-bit
            // count before a 16-bit index, the 8-byte header a one-byte index before a one-byte
            // count.
            if (c.header == 12) {
                EXPECT_EQ(wire::getLE16(g, 3), count);
                EXPECT_EQ(wire::getLE16(g, 5), i);
                EXPECT_EQ(wire::getLE16(g, 7), length);
            } else {
                EXPECT_EQ(g[3], i);
                EXPECT_EQ(g[4], count);
                EXPECT_EQ(wire::getLE16(g, 5), length);
            }
            // Takes the stated length and not the rest of the packet, so the padding of a
            // fixed-size packet stays out of the rebuilt frame.
            rebuilt.insert(rebuilt.end(), g.begin() + long(c.header), g.begin() + long(c.header + length));
        }
        EXPECT_EQ(rebuilt, frame);
    }
    EXPECT_TRUE(sim::fragmentsOf(frame, 5).empty()) << "modes 3 to 12 have no framing";
    // 256 * 404 bytes need exactly 256 fragments, one more than a byte can hold, and the answer is
    // an empty list, not a wrapped count. Mode 13 counts in 16 bits and takes the same 103424
    // bytes in 207 fragments of up to 500.
    EXPECT_TRUE(sim::fragmentsOf(Bytes(256 * 404), 2).empty()) << "more fragments than one byte counts";
    EXPECT_EQ(sim::fragmentsOf(Bytes(256 * 404), 13).size(), 207u);
}

TEST(CameraStream, LoginRepliesOnTheWire)
{
    const auto camera = cameraWithLogin();
    StreamFrame f;
    f.type = 0;
    f.payload = {1, 2, 3};
    sim::StreamPlan plan;
    plan.width = 640;
    plan.height = 360;
    plan.headerMode = 2;
    // Closing after the single frame gives the client a definite end: once the connection is
    // closed, what it received is the complete stream.
    plan.closeAtEnd = true;
    // One stream serves the three connections below, including the one that comes through a second
    // server, so its login record builds up across the blocks.
    auto stream = std::make_shared<sim::CameraStream>(std::vector<StreamFrame>{f}, std::vector<sim::StreamPlan>{plan},
                                                      camera);
    sim::TcpServer server(sim::CameraStream::handler(stream));
    ASSERT_TRUE(server.start());

    {
        SCOPED_TRACE("accepted");
        simtest::TestClient c;
        ASSERT_EQ(c.connect(server.address(), server.port()), 0);
        ASSERT_TRUE(c.send(loginRequest("admin", "pw")));
        c.readUntil(20, 3000ms);
        // Exactly 20 bytes means that no frame data has come along with the reply; the stream
        // waits for the start request.
        ASSERT_EQ(c.received().size(), 20u);
        // An accepted login is answered with the request's own command number, followed by the
        // plan's width, height and header mode at offsets 8, 12 and 16.
        EXPECT_EQ(wire::getLE32s(c.received(), 0), 4097);
        EXPECT_EQ(wire::getLE32s(c.received(), 8), 640);
        EXPECT_EQ(wire::getLE32s(c.received(), 12), 360);
        EXPECT_EQ(wire::getLE32s(c.received(), 16), 2);
        ASSERT_TRUE(c.send(startRequest()));
        EXPECT_TRUE(c.waitForClose(3000ms));
        const Bytes all = c.received();
        // 20 bytes of login reply, 8 of fragment header, then the 15-byte frame (12 of header and
        // 3 of payload). Mode 2 does not pad, so the total is 43.
        ASSERT_EQ(all.size(), 20u + 8 + 15);
        EXPECT_EQ(all[20 + 3], 0);  // index
        EXPECT_EQ(all[20 + 4], 1);  // count
        EXPECT_EQ(wire::getLE16(all, 20 + 5), 15);
        // The frame starts at 28, after the reply and the fragment header, and its type is 8 bytes
        // further on.
        EXPECT_EQ(wire::getLE32s(all, 28 + 8), 0); // frame type
        EXPECT_EQ(Bytes(all.end() - 3, all.end()), f.payload);
    }
    {
        SCOPED_TRACE("bad password");
        simtest::TestClient c;
        ASSERT_EQ(c.connect(server.address(), server.port()), 0);
        ASSERT_TRUE(c.send(loginRequest("admin", "wrong")));
        // The server ends a refused connection by itself, but the client must still get the full
        // 20-byte reply first, with a different number at offset 0.
        EXPECT_TRUE(c.waitForClose(3000ms));
        ASSERT_EQ(c.received().size(), 20u);
        EXPECT_NE(wire::getLE32s(c.received(), 0), 4097);
    }
    {
        SCOPED_TRACE("handed over after the command was read");
        // This server reads the 4-byte command itself and hands it over as the head, so the
        // request handler has to go on with the remaining 252 bytes. A handler that expected a
        // whole packet would wait for bytes that never come.
        sim::TcpServer port([stream](sim::Connection &conn) {
            Bytes head;
            if (conn.readExact(4, head, std::chrono::milliseconds(3000)) == sim::ReadStatus::Ok)
                sim::CameraStream::requestHandler(stream)(conn, head);
        });
        ASSERT_TRUE(port.start());
        simtest::TestClient c;
        ASSERT_EQ(c.connect(port.address(), port.port()), 0);
        ASSERT_TRUE(c.send(loginRequest("admin", "pw")));
        c.readUntil(20, 3000ms);
        ASSERT_EQ(c.received().size(), 20u);
        EXPECT_EQ(wire::getLE32s(c.received(), 0), 4097);
    }
    const auto logins = stream->logins();
    // The refused login is recorded too, with the password as it was sent. The first counts as
    // started because its client went on to send the start request.
    ASSERT_EQ(logins.size(), 3u);
    EXPECT_TRUE(logins[0].started);
    EXPECT_FALSE(logins[1].started);
    EXPECT_EQ(logins[1].password, "wrong");
}

TEST(CameraStream, RoleStreamsTheConfiguredClip)
{
    sim::RoleRegistry roles;
    // The role has to be registered before the registry is moved into the fleet on the next line.
    sim::CameraStream::registerRole(roles);
    sim::Fleet fleet(std::move(roles));
    sim::FleetConfig config;
    std::string error;
    // The raw string is split inside the mediaDir value so that the source folder can be inserted:
    // the first part ends just after the opening quote, and the second begins with the rest of the
    // path.
    const std::string text = R"({ "cameras": [ { "id": 10001, "user": "admin", "password": "pw" } ],
      "peers": [ { "role": "camera-stream", "camera": 10001, "options": {
        "mediaDir": ")" + wqtest::sourceDir() + R"(/resources/media", "video": "sample-stream.mjpeg",
        "frameRate": 5, "headerMode": 0, "frameGapMs": 0, "loop": false } } ] })";
    ASSERT_TRUE(sim::FleetConfig::parse(text, &config, &error)) << error;
    ASSERT_TRUE(fleet.start(config, &error)) << error;
    // The configuration names no port, so the client takes the address and port from the started
    // peer.
    const sim::PeerInfo *peer = fleet.find("camera-stream");
    ASSERT_NE(peer, nullptr);

    Bytes jpegs;
    ASSERT_TRUE(sim::readClip(mediaPath("sample-stream.mjpeg"), &jpegs));
    size_t packets = 0;
    // The expected packet count comes from the same clip, so the 5 and the 0 here must match
    // frameRate and headerMode in the configuration. Mode 0 pads to 412 bytes, which makes the
    // byte total a plain product, and with loop off that total is finite.
    for (const StreamFrame &f : sim::mjpegFrames(jpegs, 5))
        packets += sim::fragmentsOf(sim::frameBytes(f), 0).size();

    simtest::TestClient c;
    ASSERT_EQ(c.connect(peer->address, peer->port), 0);
    ASSERT_TRUE(c.send(loginRequest("admin", "pw")));
    c.readUntil(20, 3000ms);
    ASSERT_EQ(wire::getLE32s(c.received(), 0), 4097);
    ASSERT_TRUE(c.send(startRequest()));
    c.readUntil(20 + packets * 412, 5000ms);
    EXPECT_EQ(c.received().size(), 20 + packets * 412) << "the whole clip in 412-byte packets";
}

// A camera's pictures come at its frame rate although making each one takes
// time (the fleet's cameras encode every picture as it goes): the time to
// make one is within the frame interval, not added to it.
TEST(CameraStream, PicturesKeepTheFrameRateWhileEachTakesTimeToMake)
{
    const auto camera = cameraWithLogin();
    sim::StreamPlan plan;
    plan.frameGap = 40ms;
    // The fixed frame list is empty, so the pictures come from the last argument: a function that
    // returns a feed, which is then called for one picture at a time. This feed never returns an
    // empty optional, so it does not end the stream.
    auto stream = std::make_shared<sim::CameraStream>(std::vector<StreamFrame>{}, std::vector<sim::StreamPlan>{plan},
                                                      camera, [] {
                                                          return []() -> std::optional<StreamFrame> {
                                                              std::this_thread::sleep_for(25ms); // making it
                                                              StreamFrame f;
                                                              f.type = 0;
                                                              f.payload = {1, 2, 3};
                                                              return f;
                                                          };
                                                      });
    sim::TcpServer server(sim::CameraStream::handler(stream));
    ASSERT_TRUE(server.start());
    simtest::TestClient c;
    ASSERT_EQ(c.connect(server.address(), server.port()), 0);
    ASSERT_TRUE(c.send(loginRequest("admin", "pw")));
    c.readUntil(20, 3000ms);
    ASSERT_EQ(wire::getLE32s(c.received(), 0), 4097);
    ASSERT_TRUE(c.send(startRequest()));
    // Timing starts once a first frame has been sent, which keeps the login and the stream's start
    // out of the measurement. From frame 1 to frame 26 there are 25 intervals.
    ASSERT_TRUE(wqtest::waitUntil([&] { return stream->framesSent() >= 1; }, 5s));
    const auto first = std::chrono::steady_clock::now();
    ASSERT_TRUE(wqtest::waitUntil([&] { return stream->framesSent() >= 26; }, 10s));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
    // 25 intervals: 1.0 s at the frame rate; a gap after each making would
    // take 1.625 s.
    EXPECT_LT(seconds, 1.3);
    EXPECT_GT(seconds, 0.8); // and not faster: without any gap, 0.625 s
}

// A fisheye camera streams its clip looped, each picture carrying the time
// it is sent at: the time goes on from pass to pass (a clip stamped once
// showed the same seconds in every pass), and so do the time stamps.
TEST(CameraStream, ALoopedFisheyeClipCarriesTheTimeOfEachPass)
{
    Bytes video, sound;
    ASSERT_TRUE(sim::readClip(mediaPath("fisheye-960.h264"), &video));
    ASSERT_TRUE(sim::readClip(mediaPath("sample-aac.aac"), &sound));
    const std::vector<StreamFrame> clip = sim::interleave(sim::h264Frames(video, 25), sim::adtsFrames(sound));
    // More than 25 frames, so that the clock below moves within a pass and not just at its start.
    ASSERT_GT(clip.size(), 25u);
    // One frame interval is added to the last time stamp, so that a new pass starts 40 ms after
    // the last frame and does not repeat its stamp. If the last stamp were 960, the passes would
    // start at 0, 1000 and 2000.
    const int64_t passLength = int64_t(clip.back().timeStamp) + 40;
    // An empty clip has nothing to loop over, so the result is an empty function that a caller can
    // test for.
    EXPECT_FALSE(sim::loopWithFrameTimes({}, [] { return 0; }));

    int32_t clock = 1800000000;
    // The clock is captured by reference, so the feed sees the steps made between calls; it has to
    // outlive the feed.
    sim::FrameFeed feed = sim::loopWithFrameTimes(clip, [&clock] { return clock; });
    ASSERT_TRUE(feed);
    for (int pass = 0; pass < 3; ++pass) {
        for (size_t i = 0; i < clip.size(); ++i) {
            // Adds 1 on frames 0, 25, 50 and so on of a pass. It must come before the feed call,
            // since the picture is compared with the new value.
            clock += int32_t(i % 25 == 0); // a second a second of pictures
            const std::optional<StreamFrame> f = feed();
            ASSERT_TRUE(f) << pass << ":" << i;
            const StreamFrame &was = clip[i];
            EXPECT_EQ(f->timeStamp, pass * passLength + was.timeStamp) << pass << ":" << i;
            // Sound frames carry no picture time: they keep their type and payload, and just their
            // time stamp moves on with the pass.
            if (was.type != sim::stream_type::H264Key && was.type != sim::stream_type::H264Other) {
                EXPECT_EQ(f->type, was.type);
                EXPECT_EQ(f->payload, was.payload);
                continue;
            }
            EXPECT_EQ(f->type,
                was.type == sim::stream_type::H264Key ? sim::stream_type::H264KeyAlt : sim::stream_type::H264OtherAlt);
            // The four extra bytes are the little-endian time in front of the unchanged picture.
            // The size is asserted first because the comparison below reads that many bytes from
            // offset 4 without a bound of its own.
            ASSERT_EQ(f->payload.size(), was.payload.size() + 4);
            EXPECT_EQ(wire::getLE32s(f->payload, 0), clock) << pass << ":" << i;
            EXPECT_TRUE(std::equal(was.payload.begin(), was.payload.end(), f->payload.begin() + 4));
        }
    }
}
