// The cloud storage server role (see the header).
#include "sim/CloudStorage.h"

#include "sim/CloudApiServer.h"
#include "sim/PlaybackLibrary.h"

#include <algorithm>

namespace sim {

void CloudStorage::registerRole(RoleRegistry &roles)
{
    roles.addTcp("cloud-storage", [](const PeerContext &ctx) -> TcpServer::Handler {
        const nlohmann::json &o = ctx.spec.options;
        const std::string mediaDir = o.value("mediaDir", MemoryCards::defaultMediaDir());
        const int count = std::clamp(o.value("recordings", 20), 0, 1000);
        auto library = std::make_shared<PlaybackLibrary>(mediaDir, MemoryCard::everyCamerasRecordings(mediaDir, count));
        auto peer = std::make_shared<FilePlaybackPeer>(library->source());
        peer->setCloudAccount(o.value("accountId", 0), o.value("serverToken", std::string()));
        // The account's access tokens, signed with the cloud-api role's key.
        if (const std::string key = o.value("tokenKey", std::string()); !key.empty())
            peer->setCloudTokenCheck([key](int32_t accountId, const std::string &token) {
                return CloudApiServer::signedTokenUser(key, token) == std::optional<int64_t>(accountId);
            });
        FilePlaybackScript script;
        script.frameGap = std::chrono::milliseconds(std::clamp(o.value("frameGapMs", 0), 0, 1000));
        script.version = uint8_t(std::clamp(o.value("version", 2), 1, 2));
        // A storage server that falters in the middle of a file.
        script.stallAfterFrame = std::max(0, o.value("stallAfterFrame", 0));
        script.dropAfterFrame = std::max(0, o.value("dropAfterFrame", 0));
        script.stampRecordedVideo = o.value("stampRecordedVideo", false);
        peer->setScript(script);
        std::set<int32_t> stamped;
        for (const nlohmann::json &id : o.value("stampDevices", nlohmann::json::array()))
            if (id.is_number_integer())
                stamped.insert(id.get<int32_t>());
        peer->setStampedCloudDevices(std::move(stamped));
        // The peer's source refers to the library: both live as long as the handler.
        return [library, peer](Connection &c) { peer->serveCloud(c); };
    });
}

} // namespace sim
