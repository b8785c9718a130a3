// A fisheye camera's recordings carry each picture's time, which the
// panorama playback shows: a recording the card listed for a day begins on
// that day at the time the list gave it, by the camera's clock (seconds
// since 1970 of its wall clock), not at one time fixed for every file.
#include "sim/CameraLogin.h"
#include "sim/CameraModel.h"
#include "sim/MemoryCard.h"
#include "sim/PlaybackLibrary.h"
#include "sim/RecordSearch.h"
#include "sim/RequestRouter.h"
#include "sim/TcpServer.h"

#include "platform/ByteOrder.h"
#include "tests/sim/SimTestClient.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <memory>

using namespace std::chrono_literals;
using simtest::Bytes;

namespace {

Bytes search(int32_t handle, const uint16_t day[3])
{
    Bytes q(128, 0);
    wire::putLE32(q, 0, 150);
    wire::putLE32(q, 4, uint32_t(handle));
    const uint16_t start[6] = { day[0], day[1], day[2], 0, 0, 0 };
    const uint16_t end[6] = { day[0], day[1], day[2], 23, 59, 59 };
    for (size_t i = 0; i < 6; ++i) {
        wire::putLE16(q, 10 + 2 * i, start[i]);
        wire::putLE16(q, 30 + 2 * i, end[i]);
    }
    return q;
}

Bytes open(int32_t handle, const sim::Recording &r)
{
    Bytes q(64, 0);
    wire::putLE32(q, 0, 152);
    wire::putLE32(q, 4, uint32_t(handle));
    wire::putLE32(q, 8, uint32_t(r.fileId));
    wire::putText(q, 12, 50, r.name, false);
    return q;
}

Bytes credit()
{
    Bytes b(16, 0);
    wire::putLE32(b, 0, 158);
    wire::putLE16(b, 12, 100);
    return b;
}

} // namespace

TEST(CardPlayback, AFisheyeRecordingBeginsOnTheDayAndAtTheTimeItWasListed)
{
    const std::string media = wqtest::sourceDir() + "/resources/media";
    sim::CameraData data;
    data.deviceId = 10002;
    data.cameraType = 1;
    auto camera = std::make_shared<sim::CameraModel>(data);
    auto card = std::make_shared<sim::MemoryCard>(camera, sim::MemoryCard::recordingsOf(1, media, 4));
    sim::PlaybackLibrary library(media, sim::MemoryCard::everyCamerasRecordings(media, 4));
    sim::FilePlaybackScript script;
    script.stampRecordedVideo = true; // as the fleet's cameras send recordings
    library.setPeerScript(script);
    sim::RequestRouter router;
    router.route(sim::RecordSearch::cameraCodes(), sim::RecordSearch::cameraRequests(card));
    router.route(sim::PlaybackLibrary::cameraCodes(), library.cameraRequests(card));
    // The camera's port: its logins, and every other request by its code.
    sim::TcpServer server(sim::CameraLogin(camera).handler(router.handler()), "camera");
    std::string why;
    ASSERT_TRUE(server.start("127.0.0.1", 0, &why)) << why;
    const int32_t handle = card->issueHandle();
    const std::vector<sim::Recording> held = card->recordings();
    ASSERT_GE(held.size(), 3u);
    const sim::Recording rec = held[2];
    ASSERT_GT(rec.hour * 3600 + rec.minute * 60 + rec.second, 0) << "a time of day to tell from midnight";

    for (const auto &day : { std::array<uint16_t, 3> { 2026, 3, 5 }, std::array<uint16_t, 3> { 2025, 12, 31 } }) {
        SCOPED_TRACE(std::to_string(day[0]) + "-" + std::to_string(day[1]) + "-" + std::to_string(day[2]));
        {
            simtest::TestClient c;
            ASSERT_EQ(c.connect(server.address(), server.port()), 0);
            ASSERT_TRUE(c.send(search(handle, day.data())));
            ASSERT_TRUE(c.waitForClose(5000ms));
            ASSERT_GE(c.received().size(), sim::MemoryCard::kHeaderSize);
            EXPECT_EQ(wire::getLE32s(c.received(), 4), int32_t(held.size())) << "every recording of the day";
        }
        simtest::TestClient c;
        ASSERT_EQ(c.connect(server.address(), server.port()), 0);
        ASSERT_TRUE(c.send(open(handle, rec)));
        c.readUntil(64, 5000ms);
        ASSERT_GE(c.received().size(), 64u);
        ASSERT_EQ(wire::getLE32s(c.received(), 0), 252);
        ASSERT_TRUE(c.send(credit()));
        // The first frame: 8-byte packet header, 12-byte frame header, then
        // the picture's time ahead of the picture.
        c.readUntil(64 + 8 + 12 + 4, 5000ms);
        const Bytes all = c.received();
        ASSERT_GE(all.size(), size_t(64 + 8 + 12 + 4));
        ASSERT_EQ(wire::getLE32s(all, 64 + 8 + 4), 50) << "a stamped key frame";
        std::tm listed {};
        listed.tm_year = day[0] - 1900;
        listed.tm_mon = day[1] - 1;
        listed.tm_mday = day[2];
        listed.tm_hour = rec.hour;
        listed.tm_min = rec.minute;
        listed.tm_sec = rec.second;
        EXPECT_EQ(int64_t(wire::getLE32(all, 64 + 8 + 12)), int64_t(timegm(&listed)));
    }
    server.stop();
}
