// The fleet's cloud storage role: it takes the account and server token of
// its settings (or an access token of that account signed with its token
// key), answers the cloud open request for them with the file's
// length, frame count, rate and size, streams the file after a credit, and
// refuses another account or token.
#include "sim/CloudApiServer.h"
#include "sim/CloudStorage.h"
#include "sim/PlaybackLibrary.h"

#include "platform/ByteOrder.h"
#include "tests/sim/SimTestClient.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using simtest::Bytes;

namespace {

Bytes cloudOpen(int32_t account, const std::string &token, int32_t fileId, const std::string &name)
{
    Bytes b(256, 0);
    wire::putLE32(b, 0, 152);
    wire::putLE32(b, 4, uint32_t(account));
    wire::putText(b, 8, 64, token, false);
    wire::putLE32(b, 72, 10001);
    wire::putLE32(b, 76, uint32_t(fileId));
    wire::putText(b, 80, 176, name, false);
    return b;
}

Bytes control(int32_t position, uint16_t credit)
{
    Bytes b(16, 0);
    wire::putLE32(b, 0, 158);
    wire::putLE32(b, 4, uint32_t(position));
    wire::putLE16(b, 12, credit);
    return b;
}

} // namespace

TEST(CloudStoragePlayback, ServesItsAccountAndRefusesOthers)
{
    const std::string media = wqtest::sourceDir() + "/resources/media";
    const std::string config = R"({
      "cameras": [],
      "peers": [ { "role": "cloud-storage", "name": "cloud", "options": {
        "accountId": 4242, "serverToken": "token-of-the-server", "tokenKey": "fleet-key", "recordings": 6,
        "mediaDir": ")"
                               + media + R"(" } } ]
    })";
    sim::FleetConfig fc;
    std::string error;
    ASSERT_TRUE(sim::FleetConfig::parse(config, &fc, &error)) << error;
    sim::RoleRegistry roles;
    sim::CloudStorage::registerRole(roles);
    sim::Fleet fleet(roles);
    ASSERT_TRUE(fleet.start(fc, &error)) << error;
    const sim::PeerInfo *cloud = fleet.find("cloud-storage");
    ASSERT_NE(cloud, nullptr);
    const sim::Recording rec = sim::MemoryCard::fromSampleClips(media, 6)[1];

    struct Case {
        const char *what;
        int32_t account;
        std::string token;
        int32_t fileId;
        std::string name;
        bool accepted;
    };
    // The account's access tokens as the cloud-api role signs them.
    sim::CloudApiServer signer(sim::CloudApiServer::Keys { "", "1111222233334444", 0, "fleet-key" });
    const std::string accountToken = signer.issueToken(4242);
    const std::string otherToken = signer.issueToken(4243);
    for (const Case &c : {Case{"its account", 4242, "token-of-the-server", rec.fileId, rec.name, true},
                          Case{"the account's signed token", 4242, accountToken, rec.fileId, rec.name, true},
                          Case{"another account's signed token", 4242, otherToken, rec.fileId, rec.name, false},
                          Case{"wrong token", 4242, "token-of-the-serveR", rec.fileId, rec.name, false},
                          Case{"empty token", 4242, "", rec.fileId, rec.name, false},
                          Case{"other account", 4243, "token-of-the-server", rec.fileId, rec.name, false},
                          Case{"no such file", 4242, "token-of-the-server", 99, "", false}}) {
        SCOPED_TRACE(c.what);
        simtest::TestClient client;
        ASSERT_EQ(client.connect(cloud->address, cloud->port), 0);
        ASSERT_TRUE(client.send(cloudOpen(c.account, c.token, c.fileId, c.name)));
        client.readUntil(64, 3s);
        const Bytes reply = client.received();
        ASSERT_GE(reply.size(), 64u);
        if (!c.accepted) {
            EXPECT_NE(wire::getLE32s(reply, 0), 252);
            continue;
        }
        ASSERT_EQ(wire::getLE32s(reply, 0), 252);
        const int32_t frames = wire::getLE32s(reply, 16);
        EXPECT_GE(frames, int32_t(rec.length) * sim::PlaybackLibrary::kFrameRate);
        EXPECT_EQ(wire::getLE32s(reply, 12), frames); // one position unit a frame
        EXPECT_EQ(wire::getLE16(reply, 20), 25);
        EXPECT_EQ(wire::getLE16(reply, 24), 320);
        EXPECT_EQ(wire::getLE16(reply, 26), 240);
        EXPECT_EQ(reply[35], 2); // waits for credits
        // Nothing streams before the first control message; one credit brings
        // the first frame: a key frame with index 1 behind an 8-byte header.
        ASSERT_TRUE(client.send(control(0, 100)));
        client.readUntil(64 + 8 + 12, 3s);
        const Bytes all = client.received();
        ASSERT_GE(all.size(), size_t(64 + 8 + 12));
        EXPECT_LE(wire::getLE16(all, 64 + 6), 504);
        EXPECT_EQ(wire::getLE16(all, 64 + 4), 0);
        EXPECT_EQ(wire::getLE32s(all, 72), 1);
        EXPECT_EQ(wire::getLE32s(all, 76), 50);
    }
}
