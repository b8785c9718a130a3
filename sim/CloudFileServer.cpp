// The simulated cloud file server (see CloudFileServer.h).
#include "sim/CloudFileServer.h"

#include "sim/CloudApiServer.h"
#include "sim/MemoryCard.h"

#include <algorithm>
#include <ctime>

namespace sim {

namespace {

// Answers one list request per connection: serve() reads a fixed-size request, filesFor() checks
// it and picks the recordings, record() keeps what was asked, and the reply follows as headers and
// records until the end mark or a scripted cut. The setters fill one State behind a shared
// pointer, and a copy of the server, such as the one inside handler(), works on that same State.
// Its mutex is held for lookups and copies, not while the socket is read or written.
// registerRole() fills a server from the fleet's cameras and returns its handler.
constexpr auto kRequestWait = std::chrono::milliseconds(5000);
constexpr size_t kSeenKept = 1000;
constexpr size_t kTokenSlot = 64;
constexpr int32_t kCommand = 150;

int secondsOf(int h, int m, int s)
{
    return h * 3600 + m * 60 + s;
}

} // namespace

CloudFileServer::CloudFileServer(std::string tokenKey)
    : state_(std::make_shared<State>())
{
    state_->tokenKey = std::move(tokenKey);
}

void CloudFileServer::addToken(const std::string &token, int32_t userId)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->tokens[token] = userId;
}

// filesFor() refuses a device that has no owner here, so this is needed even for a device without
// files.
void CloudFileServer::setOwner(int32_t deviceId, int32_t userId)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->owners[deviceId] = userId;
}

void CloudFileServer::setFisheye(int32_t deviceId, const CloudFisheye &fisheye)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->fisheyes[deviceId] = fisheye;
}

void CloudFileServer::addFiles(int32_t deviceId, int year, int month, int day, const std::vector<CloudFile> &files)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<CloudFile> &kept = state_->files[Day { deviceId, year, month, day }];
    kept.insert(kept.end(), files.begin(), files.end());
    // The whole day is sorted again after each addition, because filesFor() sends files in stored
    // order. The stable sort leaves recordings with the same start time in the order they were
    // added.
    std::stable_sort(kept.begin(), kept.end(), [](const CloudFile &a, const CloudFile &b) {
        return secondsOf(a.hour, a.minute, a.second) < secondsOf(b.hour, b.minute, b.second);
    });
}

void CloudFileServer::setScript(const CloudFileScript &script)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->script = script;
}

CloudFileScript CloudFileServer::script() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->script;
}

std::vector<FileListSeen> CloudFileServer::seen() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->seen;
}

// Takes the mutex itself, so it must not be called with the lock held; serve() calls it after
// filesFor() has released it.
void CloudFileServer::record(const FileListSeen &seen) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    // At the limit the oldest entry goes first, so seen() returns the latest 1000 requests in the
    // order they were recorded.
    if (state_->seen.size() >= kSeenKept)
        state_->seen.erase(state_->seen.begin());
    state_->seen.push_back(seen);
}

Bytes CloudFileServer::header(int32_t code, int32_t v, int32_t n)
{
    Bytes h(16, 0);
    wire::putLE32(h, 0, uint32_t(code));
    wire::putLE32(h, 4, uint32_t(v));
    wire::putLE32(h, 8, uint32_t(n));
    return h;
}

Bytes CloudFileServer::record(const CloudFile &file)
{
    Bytes r(48, 0);
    wire::putLE32(r, 0, uint32_t(file.fileId));
    wire::putLE32(r, 4, uint32_t(file.size));
    wire::putText(r, 8, 32, file.name, false);
    r[40] = file.hour;
    r[41] = file.minute;
    r[42] = file.second;
    wire::putLE16(r, 46, file.length);
    return r;
}

// Reads fixed offsets without checking the size, so q must hold a whole request, as serve()
// ensures. The fields go into seen before any check, so a refused request is recorded with what it
// asked for.
std::optional<std::vector<CloudFile>> CloudFileServer::filesFor(
    const Bytes &q, FileListSeen &seen, std::optional<CloudFisheye> &fisheye) const
{
    seen.userId = wire::getLE32s(q, 4);
    seen.deviceId = wire::getLE32s(q, 72);
    seen.recordType = q[77];
    for (size_t i = 0; i < 6; ++i) {
        seen.start[i] = wire::getLE16(q, 78 + 2 * i);
        seen.end[i] = wire::getLE16(q, 98 + 2 * i);
    }
    seen.flag = q[126];
    // The slot's last byte must be zero, which limits a token to 63 bytes; a slot filled to the
    // end is refused even if its text matches a known token.
    const bool tokenEnds = q[8 + kTokenSlot - 1] == 0;
    const std::string token = wire::getText(q, 8, kTokenSlot);

    std::lock_guard<std::mutex> lock(state_->mutex);
    std::optional<int64_t> tokenUser;
    // A token added by addToken() decides the user first; the signature is tried only for an
    // unknown one.
    if (const auto known = state_->tokens.find(token); known != state_->tokens.end())
        tokenUser = known->second;
    else if (tokenEnds)
        tokenUser = CloudApiServer::signedTokenUser(state_->tokenKey, token);
    const auto owner = state_->owners.find(seen.deviceId);
    // The first check that fails gives the reason, so a request with both a bad token and a
    // foreign device is recorded as "access token".
    if (wire::getLE32s(q, 0) != kCommand)
        seen.problem = "command";
    else if (!tokenEnds || !tokenUser || *tokenUser != seen.userId)
        seen.problem = "access token";
    else if (owner == state_->owners.end() || owner->second != seen.userId)
        seen.problem = "device";
    else if (seen.flag != 1)
        seen.problem = "flag at 126";
    if (!seen.problem.empty())
        return std::nullopt;

    // A scripted fisheye replaces the device's own, and serves for a device that has none.
    if (state_->script.fisheye)
        fisheye = state_->script.fisheye;
    else if (const auto f = state_->fisheyes.find(seen.deviceId); f != state_->fisheyes.end())
        fisheye = f->second;

    std::vector<CloudFile> out;
    // Only the start's date chooses the day; the end contributes just its time of day. No entry
    // for that day gives an empty list, which serve() answers, unlike the nullopt of a refusal,
    // which closes the connection.
    const auto day = state_->files.find(Day { seen.deviceId, seen.start[0], seen.start[1], seen.start[2] });
    if (day == state_->files.end())
        return out;
    const int from = secondsOf(seen.start[3], seen.start[4], seen.start[5]);
    const int to = secondsOf(seen.end[3], seen.end[4], seen.end[5]);
    for (const CloudFile &f : day->second) {
        const int at = secondsOf(f.hour, f.minute, f.second);
        // Both ends count: for a span of 08:00:00 to 09:00:00 (28800 to 32400), a recording that
        // starts at 09:00:00 is listed, one at 09:00:01 is not.
        if (at >= from && at <= to)
            out.push_back(f);
    }
    return out;
}

void CloudFileServer::serve(Connection &c) const
{
    Bytes request;
    FileListSeen seen;
    if (c.readExact(kRequestSize, request, kRequestWait) != ReadStatus::Ok) {
        seen.problem = "short request";
        record(seen);
        c.close();
        return;
    }
    std::optional<CloudFisheye> fisheye;
    const std::optional<std::vector<CloudFile>> files = filesFor(request, seen, fisheye);
    seen.files = files ? files->size() : 0;
    // Recorded before the answer starts, so a client that has its reply can already be found in
    // seen().
    record(seen);
    // One copy steers the rest of this answer; a setScript() call from here on affects later
    // requests only.
    const CloudFileScript script = this->script();
    if (!files) {
        c.close();
        return;
    }
    if (script.silent) {
        c.drain();
        c.close();
        return;
    }

    int headers = 0;
    // False once the script's early close came or the client went away.
    const auto sendHeader = [&](const Bytes &h) {
        // Keep-alives, the fisheye header and batch headers all count, records do not. With a
        // limit of 1 and neither of the first two, the first batch goes out with its records and
        // the connection closes where the next header would come.
        if (script.closeAfterHeaders >= 0 && headers >= script.closeAfterHeaders)
            return false;
        ++headers;
        return c.write(h);
    };
    bool open = true;
    // With a negative count only a failed pause or a refused or failed header ends this loop, and
    // then no list follows.
    for (int i = 0; open && (script.keepAlives < 0 || i < script.keepAlives); ++i)
        open = c.pause(script.keepAliveGap) && sendHeader(header(kKeepAlive, 0, 0));
    if (open && fisheye) {
        // The type and the three 16-bit values overwrite the v and n fields, packed from byte 4 to
        // byte 10.
        Bytes h = header(kFisheye, 0, 0);
        h[4] = fisheye->type;
        wire::putLE16(h.data(), h.size(), 5, fisheye->x);
        wire::putLE16(h.data(), h.size(), 7, fisheye->y);
        wire::putLE16(h.data(), h.size(), 9, fisheye->radius);
        open = sendHeader(h);
    }
    // At least 1, since a step of zero would never advance the loop. With 100 files and 39 per
    // batch, the batches hold 39, 39 and 22, and each header gives the total of 100.
    const size_t batch = size_t(std::max(1, script.batchSize));
    for (size_t at = 0; open && at < files->size(); at += batch) {
        const size_t n = std::min(batch, files->size() - at);
        Bytes out = header(kBatch, int32_t(files->size()), int32_t(n));
        if (!(open = sendHeader(out)))
            break;
        for (size_t i = 0; open && i < n; ++i)
            open = c.pause(script.recordGap) && c.write(record((*files)[at + i]));
    }
    // An empty list skips the loop above and gets -1 as its only 350 header. After a cut no end
    // mark is sent, so the client sees the list break off.
    if (open)
        sendHeader(header(kBatch, files->empty() ? -1 : -2, 0));
    c.close();
}

TcpServer::Handler CloudFileServer::handler() const
{
    // The copy shares the State and keeps it alive, which registerRole() relies on: its local
    // server is gone once the handler is returned.
    const CloudFileServer self = *this;
    return [self](Connection &c) { self.serve(c); };
}

void CloudFileServer::registerRole(RoleRegistry &roles)
{
    roles.addTcp("cloud-files", [](const PeerContext &ctx) -> TcpServer::Handler {
        const nlohmann::json &o = ctx.spec.options;
        CloudFileServer server(o.value("tokenKey", std::string()));
        const int32_t account = o.value("accountId", 900001);
        const int days = std::clamp(o.value("days", 7), 0, 366);
        const int perDay = std::clamp(o.value("perDay", 48), 0, 1440);
        const int storage = std::clamp(o.value("recordings", 20), 1, 1000);
        // The files the cloud storage plays: IDs 1..storage of each kind of
        // camera, their names.
        const std::string mediaDir = o.value("mediaDir", MemoryCards::defaultMediaDir());
        // Taken once, so all cameras agree on which day is today.
        const std::time_t now = std::time(nullptr);
        for (const auto &camera : ctx.fleet.cameras()) {
            const CameraData data = camera->snapshot();
            if (!data.listed)
                continue;
            // Done before the check for stored recordings, so a camera without any gets an empty
            // list and not a refusal. Unlisted cameras have no owner and are refused.
            server.setOwner(data.deviceId, account);
            if (data.cameraType == 1 || data.cameraType == 2)
                server.setFisheye(data.deviceId,
                    CloudFisheye { uint8_t(data.cameraType), uint16_t(data.fisheyeX), uint16_t(data.fisheyeY),
                        uint16_t(data.fisheyeRadius) });
            const std::vector<Recording> stored = MemoryCard::recordingsOf(data.cameraType, mediaDir, storage);
            if (stored.empty())
                continue;
            for (int d = 0; d < days; ++d) {
                const std::time_t when = now - std::time_t(d) * 86400;
                std::tm local {};
                localtime_r(&when, &local);
                std::vector<CloudFile> files;
                for (int i = 0; i < perDay; ++i) {
                    // The day number shifts the choice, so with more than one recording the same
                    // time slot holds a different one on the next day.
                    const Recording &r = stored[size_t(i + d) % stored.size()];
                    // The default of 48 gives steps of 1800 seconds, so the last file, i = 47,
                    // starts at 84600, which is 23:30:00.
                    const int start = i * (86400 / std::max(1, perDay));
                    files.push_back(CloudFile { r.fileId, r.size, r.name, uint8_t(start / 3600),
                        uint8_t(start / 60 % 60), uint8_t(start % 60), r.length });
                }
                server.addFiles(data.deviceId, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, files);
            }
        }
        return server.handler();
    });
}

} // namespace sim
