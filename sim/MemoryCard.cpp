// The simulated memory card and its recording protocol; see MemoryCard.h.
#include "sim/MemoryCard.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace sim {

namespace {

constexpr int32_t kOldRelayReply = 2017;
constexpr int32_t kOldRelayAccepted = 1000;
constexpr int32_t kOldRelayRefused = 1001;
constexpr int32_t kBadUserWord = -1001;
constexpr int32_t kBadPasswordWord = -1002;

// Expects the six values in wire order: year, month, day, hour, minute, second. The date entries
// are ignored, so 01:02:03 on whatever day gives 3723.
uint32_t secondsOf(const uint16_t (&t)[6])
{
    return uint32_t(t[3]) * 3600 + uint32_t(t[4]) * 60 + t[5];
}

} // namespace

MemoryCard::MemoryCard(std::shared_ptr<CameraModel> camera, std::vector<Recording> recordings)
    : camera_(std::move(camera))
    , recordings_(std::move(recordings))
{
}

// Script, issued handles, seen searches and the last searched day carry over; just the camera, the
// recordings and the format count start afresh.
void MemoryCard::reinsert(std::shared_ptr<CameraModel> camera, std::vector<Recording> recordings)
{
    std::lock_guard<std::mutex> lock(mutex_);
    camera_ = std::move(camera);
    recordings_ = std::move(recordings);
    // The new camera counts its own formats from the start. If an old count of 2 stayed here, its
    // first two formats would not empty the card.
    formatsSeen_ = 0;
}

std::vector<Recording> MemoryCard::recordings() const
{
    // The camera is asked before mutex_ is taken, so the card's lock is not held during that call.
    // A "record" setting that is not an object counts as zero formats.
    const nlohmann::json record = camera_->setting("record");
    const int64_t formats = record.is_object() ? record.value("formats", int64_t(0)) : 0;
    std::lock_guard<std::mutex> lock(mutex_);
    // The clearing happens lazily, on the first read after the count has grown, which is why
    // recordings_ and formatsSeen_ are mutable. Remembering the new count makes later reads skip
    // it.
    if (formats > formatsSeen_) {
        formatsSeen_ = formats;
        recordings_.clear();
    }
    return recordings_;
}

std::vector<Recording> MemoryCard::fromSampleClips(const std::string &mediaDir, int count)
{
    return fromClips(mediaDir, count, "sample-");
}

std::vector<Recording> MemoryCard::recordingsOf(int32_t cameraType, const std::string &mediaDir, int count)
{
    return fromClips(mediaDir, count, cameraType == 1 || cameraType == 2 ? "fisheye-" : "sample-");
}

std::vector<Recording> MemoryCard::everyCamerasRecordings(const std::string &mediaDir, int count)
{
    // Each half numbers its file ids from 1, so in the joined list an id alone does not pick out
    // one recording.
    std::vector<Recording> all = recordingsOf(0, mediaDir, count);
    const std::vector<Recording> fisheye = recordingsOf(1, mediaDir, count);
    all.insert(all.end(), fisheye.begin(), fisheye.end());
    return all;
}

std::vector<Recording> MemoryCard::fromClips(const std::string &mediaDir, int count, const std::string &prefix)
{
    std::vector<std::filesystem::path> clips;
    std::error_code ec;
    // With the error code overload a missing directory yields no entries instead of throwing, and
    // the recordings then get the made-up name and size below.
    for (const auto &e : std::filesystem::directory_iterator(mediaDir, ec))
        if (e.is_regular_file() && e.path().filename().string().rfind(prefix, 0) == 0)
            clips.push_back(e.path());
    // Directory order is unspecified; sorting ties each file id to the same clip on every run.
    std::sort(clips.begin(), clips.end());
    std::vector<Recording> out;
    for (int i = 0; i < count; ++i) {
        Recording r;
        r.fileId = i + 1;
        // Index 13 starts at 3900 seconds, which becomes 01:05:00. One day has room for 288 such
        // starts.
        const int start = i * 300; // every five minutes
        r.hour = uint16_t(start / 3600);
        r.minute = uint16_t(start / 60 % 60);
        r.second = 0;
        if (!clips.empty()) {
            // With three clips, file id 4 uses the first clip again; the id at the front of the
            // name keeps the two apart.
            const auto &clip = clips[size_t(i) % clips.size()];
            r.size = int32_t(std::filesystem::file_size(clip, ec));
            r.name = std::to_string(r.fileId) + "_" + clip.filename().string();
        } else {
            r.size = 4096;
            r.name = std::to_string(r.fileId) + "_rec";
        }
        // 32 bytes is the width of the name field in a record. The cut falls at the end, so the
        // leading id survives.
        if (r.name.size() > 32)
            r.name.resize(32);
        // Lengths run from 10 to 59 seconds, well under the five-minute spacing, so recordings do
        // not overlap.
        r.length = uint16_t(10 + i % 50);
        out.push_back(r);
    }
    return out;
}

void MemoryCard::setScript(const MemoryCardScript &script)
{
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = script;
}

MemoryCardScript MemoryCard::script() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return script_;
}

// Handles count up from 7001 and are not withdrawn, so an old one stays valid for later searches.
// Takes mutex_ itself, so a caller must not already hold it.
int32_t MemoryCard::issueHandle()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const int32_t h = nextHandle_++;
    handles_.insert(h);
    return h;
}

std::vector<int32_t> MemoryCard::handles() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return { handles_.begin(), handles_.end() };
}

std::vector<SearchSeen> MemoryCard::seen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

void MemoryCard::stampAesAnswer(Bytes &answer)
{
    // 17 bytes are needed because the handle occupies bytes 13 to 16. Returning here also means
    // that no handle is issued for an answer that is not stamped.
    if (answer.size() < 17 || wire::getLE32s(answer, 0) != 1168 || wire::getLE32s(answer, 4) != 1001)
        return;
    answer[12] = uint8_t(int8_t(script().recordVersion));
    wire::putLE32(answer, 13, uint32_t(issueHandle()));
}

// The user name is read at 4, the password at 36 and the device id at 68. User and device are
// checked first, so a request with everything wrong reports the user word. A scripted word skips
// these checks and is not added to the valid handles.
Bytes MemoryCard::answerLegacy(const Bytes &request)
{
    const MemoryCardScript s = script();
    const CameraData cam = camera_->snapshot();
    Bytes r(32, 0);
    wire::putLE32(r, 0, uint32_t(s.legacyReplyCode));
    int32_t word = 0;
    if (s.legacyWord)
        word = *s.legacyWord;
    else if (wire::getText(request, 4, 32) != cam.user || wire::getLE32s(request, 68) != cam.deviceId)
        word = kBadUserWord;
    else if (wire::getText(request, 36, 32) != cam.password)
        word = kBadPasswordWord;
    else
        word = issueHandle();
    wire::putLE32(r, 4, uint32_t(word));
    return r;
}

// Unlike the legacy answer, this one has a separate status at 4, with the word at 8 holding either
// a new handle or the negative reason. The scripted legacy word and reply code have no effect
// here.
Bytes MemoryCard::answerOldRelay(const Bytes &request)
{
    const CameraData cam = camera_->snapshot();
    Bytes r(32, 0);
    wire::putLE32(r, 0, uint32_t(kOldRelayReply));
    int32_t status = kOldRelayRefused, word = 0;
    if (wire::getText(request, 62, 50) != cam.user)
        word = kBadUserWord;
    else if (wire::getText(request, 112, 144) != cam.password)
        word = kBadPasswordWord;
    else {
        status = kOldRelayAccepted;
        word = issueHandle();
    }
    wire::putLE32(r, 4, uint32_t(status));
    wire::putLE32(r, 8, uint32_t(word));
    return r;
}

bool MemoryCard::writeWaitHeader(Connection &c, int32_t code, int32_t total, int32_t first)
{
    // The gap is read from the script each time, so setScript can change the pace during a running
    // search. A header is counted after its write succeeds.
    if (!c.pause(script().keepAliveGap) || !c.write(header(code, total, first, 0)))
        return false;
    ++waitHeadersSent_;
    return true;
}

uint32_t MemoryCard::startOf(int32_t fileId) const
{
    // recordings() locks mutex_, so it has to finish before the block below takes the same lock.
    const std::vector<Recording> held = recordings();
    const auto r = std::find_if(held.begin(), held.end(), [&](const Recording &x) { return x.fileId == fileId; });
    if (r == held.end())
        return 0;
    std::tm day {};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // std::tm counts years from 1900 and months from 0, so 2024 and March are stored as 124
        // and 2.
        day.tm_year = searchedDay_[0] - 1900;
        day.tm_mon = searchedDay_[1] - 1;
        day.tm_mday = searchedDay_[2];
    }
    // Day 0 means that no search has been accepted yet. The time of day filled in here is
    // overwritten below.
    if (day.tm_mday == 0) {
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &day);
    }
    // The camera's wall clock counted as seconds since 1970 (UTC), as the
    // camera stamps it.
    day.tm_hour = r->hour;
    day.tm_min = r->minute;
    day.tm_sec = r->second;
    day.tm_isdst = 0;
    // timegm applies no time zone, so a recording at 00:05:00 on 2 January 1970 gives 86700
    // wherever this runs.
    return uint32_t(timegm(&day));
}

Bytes MemoryCard::header(int32_t code, int32_t total, int32_t first, int32_t count)
{
    Bytes h(kHeaderSize, 0);
    wire::putLE32(h, 0, uint32_t(code));
    wire::putLE32(h, 4, uint32_t(total));
    wire::putLE32(h, 8, uint32_t(first));
    wire::putLE32(h, 12, uint32_t(count));
    return h;
}

// The four 16-bit fields after the name fill bytes 40 to 47, which completes the 48-byte record.
Bytes MemoryCard::record(const Recording &r)
{
    Bytes b(kRecordSize, 0);
    wire::putLE32(b, 0, uint32_t(r.fileId));
    wire::putLE32(b, 4, uint32_t(r.size));
    wire::putText(b, 8, 32, r.name, false);
    wire::putLE16(b, 40, r.hour);
    wire::putLE16(b, 42, r.minute);
    wire::putLE16(b, 44, r.second);
    wire::putLE16(b, 46, r.length);
    return b;
}

// Works from one copy of the script, apart from the keep-alive gap. The search is first noted and
// checked, then the scripted failures take their turn, and last the matching recordings go out in
// batches.
void MemoryCard::serveSearch(Connection &c, const Bytes &body, int32_t code)
{
    const MemoryCardScript s = script();
    SearchSeen seen;
    seen.code = code;
    seen.handle = wire::getLE32s(body, 0);
    seen.channel = body.size() > 4 ? body[4] : 0;
    seen.type = body.size() > 5 ? body[5] : 0;
    // Start fills bytes 6 to 17 and end bytes 26 to 37, two bytes per value; the eight bytes
    // between them are not read.
    for (size_t i = 0; i < 6; ++i) {
        seen.start[i] = wire::getLE16(body, 6 + 2 * i);
        seen.end[i] = wire::getLE16(body, 26 + 2 * i);
    }
    {
        // Checking and noting happen under one lock, before any reply is written, so a client that
        // has its answer will find the search in seen(). A refused search is noted too, with its
        // reason, but does not move the searched day that startOf uses.
        std::lock_guard<std::mutex> lock(mutex_);
        if (body.size() < kBodySize)
            seen.problem = "short search";
        else if (s.requireHandle && handles_.count(seen.handle) == 0)
            seen.problem = "unknown handle " + std::to_string(seen.handle);
        else
            std::copy(seen.start, seen.start + 3, searchedDay_);
        seen_.push_back(seen);
    }
    if (!seen.problem.empty()) {
        c.close();
        return;
    }
    if (s.silent) {
        c.drain();
        return;
    }
    if (s.unknownTotal) {
        c.write(header(kBatch, -1, 0, 0));
        c.close();
        return;
    }

    // Both ends are inclusive and the dates play no part. A window from 23:00 to 01:00 therefore
    // matches nothing, since its start is the larger number.
    const uint32_t from = secondsOf(seen.start), to = secondsOf(seen.end);
    std::vector<Recording> found;
    for (const Recording &r : recordings()) {
        const uint32_t at = uint32_t(r.hour) * 3600 + uint32_t(r.minute) * 60 + r.second;
        if (at >= from && at <= to)
            found.push_back(r);
    }
    const int32_t total = int32_t(found.size());
    // The batch loop would write nothing for an empty result, so a header with total 0 tells the
    // client that there are no recordings.
    if (total == 0) {
        c.write(header(kBatch, 0, 0, 0));
        c.close();
        return;
    }
    // A step of at least 1 keeps the loop below moving when the script asks for 0 or fewer.
    const int32_t batch = std::max(1, s.batchSize);
    int batches = 0;
    for (int32_t first = 0; first < total; first += batch) {
        for (int k = 0; k < s.keepAlives; ++k) {
            if (!writeWaitHeader(c, kStillSearching, total, first)) {
                ++searchesLeftByClient_;
                return;
            }
        }
        // With 80 matches and batches of 39, first takes the values 0, 39 and 78, and the counts
        // are 39, 39 and 2.
        const int32_t count = std::min(batch, total - first);
        Bytes out = header(kBatch, total, first, count);
        // The header still announces the full count. With a stall at 5 and a count of 39, the
        // client is promised 39 records and gets 5. A stall value not below the count has no
        // effect.
        const bool stall = batches == 0 && s.stallInFirstBatch >= 0 && s.stallInFirstBatch < count;
        for (int32_t i = 0; i < (stall ? s.stallInFirstBatch : count); ++i) {
            const Bytes rec = record(found[size_t(first + i)]);
            out.insert(out.end(), rec.begin(), rec.end());
        }
        if (!c.write(out)) {
            ++searchesLeftByClient_;
            return;
        }
        if (stall) {
            c.drain();
            return;
        }
        // The count is raised before the comparison, so 2 stops after the second batch, while -1
        // and 0 never match.
        if (++batches == s.closeAfterBatches)
            break;
    }
    c.close();
}

MemoryCards::MemoryCards(std::string mediaDir, int recordings)
    : mediaDir_(std::move(mediaDir))
    , recordings_(recordings)
{
}

std::shared_ptr<MemoryCard> MemoryCards::forCamera(const std::shared_ptr<CameraModel> &camera)
{
    // The lock is held while the card is built, so two handlers asking at once for the same camera
    // get one card.
    std::lock_guard<std::mutex> lock(mutex_);
    // The lookup leaves an empty entry for a new device, which the next test fills. A later fleet
    // is recognised by a different CameraModel object under the same device id.
    auto &card = cards_[camera->deviceId()];
    if (!card) {
        card = std::make_shared<MemoryCard>(camera, recordingsOf(*camera));
        MemoryCardScript s;
        s.requireHandle = false;
        card->setScript(s);
    } else if (!card->belongsTo(camera.get())) {
        // A later fleet in the same process: a card formatted by an earlier
        // one is full again.
        card->reinsert(camera, recordingsOf(*camera));
    }
    return card;
}

std::vector<Recording> MemoryCards::recordingsOf(const CameraModel &camera) const
{
    return MemoryCard::recordingsOf(camera.snapshot().cameraType, mediaDir_, recordings_);
}

std::shared_ptr<MemoryCard> MemoryCards::find(int32_t deviceId) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = cards_.find(deviceId);
    return it == cards_.end() ? nullptr : it->second;
}

std::string MemoryCards::defaultMediaDir()
{
    const char *env = std::getenv("WQSIM_MEDIA_DIR");
    return env ? env : "resources/media";
}

} // namespace sim
