// The memory card of a simulated camera: its recordings (file id, size,
// name, start time, length) and the device side of the recording protocol:
// the record-operation handles it hands out (legacy login 154 -> 254, old
// relay login 1017 -> 2017, and the handle and record-protocol version it
// adds to an AES login answer), and its answer to a recording search: reply
// headers of 16 bytes ([0] code, [4] total, [8] first index, [12] count),
// code 250 followed by at most 39 records of 48 bytes, code 260 while it is
// "still searching". A test scripts the batch size, keep-alives, an early
// close, silence and refusals.
//
// Shared by pointer between the camera's and the relay's handlers; its
// methods run on connection threads and lock the card's state. setScript()
// and seen() from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/CameraModel.h"
#include "sim/Connection.h"

namespace sim {

struct Recording {
    int32_t fileId = 0;
    int32_t size = 0;      // bytes
    std::string name;      // at most 32 bytes on the wire
    uint16_t hour = 0;     // start time of day
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t length = 0;   // seconds
};

struct MemoryCardScript {
    int32_t recordVersion = 1;            // version byte of an AES login answer; 0 asks for the legacy login
    int32_t batchSize = 39;               // records per batch (the client takes 1 to 39)
    int keepAlives = 0;                   // 260 headers before every batch
    std::chrono::milliseconds keepAliveGap{0}; // pause before each 260 (and each relay 2000)
    int relayWaits = 0;                   // 2000 headers the relay sends before the device answers
    int closeAfterBatches = -1;           // close after this many batches; -1 never
    bool silent = false;                  // read the search, answer nothing, keep the connection
    bool unknownTotal = false;            // answer one header with total -1 and no records
    int stallInFirstBatch = -1;           // send only this many records of the first batch, then stay quiet
    bool requireHandle = true;            // a search must carry a handle this card handed out
    std::optional<int32_t> legacyWord;    // the 254 answer's word instead of a new handle
    int32_t legacyReplyCode = 254;
};

// One search as the card read it.
struct SearchSeen {
    int32_t code = 0;      // 150, or 1015 through the relay
    int32_t handle = 0;
    int32_t channel = 0;
    int32_t type = 0;
    uint16_t start[6] = {}; // year, month, day, hour, minute, second
    uint16_t end[6] = {};
    std::string problem;   // why it was not answered; empty when it was
};

class MemoryCard {
public:
    MemoryCard(std::shared_ptr<CameraModel> camera, std::vector<Recording> recordings);

    // count recordings named after the sample clips in mediaDir (cycled),
    // sized like them, starting every five minutes from midnight.
    static std::vector<Recording> fromSampleClips(const std::string &mediaDir, int count);
    // The same of the clips whose names begin with prefix.
    static std::vector<Recording> fromClips(const std::string &mediaDir, int count, const std::string &prefix);
    // What a camera of this type records: a fisheye camera (types 1 and 2)
    // its fisheye picture ("fisheye-" clips), every other the sample clips.
    static std::vector<Recording> recordingsOf(int32_t cameraType, const std::string &mediaDir, int count);
    // What the cameras of every type record (a playback library of them all).
    static std::vector<Recording> everyCamerasRecordings(const std::string &mediaDir, int count);

    // The recordings on the card now: none once the camera formatted its
    // card (its "record" setting's "formats" count moved past the one the
    // card last saw).
    std::vector<Recording> recordings() const;

    void setScript(const MemoryCardScript &script);
    MemoryCardScript script() const;
    int32_t deviceId() const { return camera_->deviceId(); }
    bool belongsTo(const CameraModel *camera) const { return camera_.get() == camera; }
    // The same card put into a new fleet's camera with fresh recordings (the
    // roads that serve it keep this object). Only while no connection uses
    // the card: between one fleet's stop and the next one's start.
    void reinsert(std::shared_ptr<CameraModel> camera, std::vector<Recording> recordings);

    // When the recording with this file id began by the camera's clock, in
    // seconds since 1970 as its stamped video carries it: its time of day on
    // the day the card was last searched for (a card answers every day with
    // the same recordings, so the day searched is the day they were made),
    // today by this computer's clock before any search. 0 when the card
    // holds no such recording.
    uint32_t startOf(int32_t fileId) const;

    // A fresh handle, remembered as valid.
    int32_t issueHandle();
    std::vector<int32_t> handles() const;
    std::vector<SearchSeen> seen() const;

    // Adds the record fields to an AES login answer with status 1001:
    // version byte at 12, a new handle at 13. Other answers are left alone.
    void stampAesAnswer(Bytes &answer);
    // The 32-byte answer to a whole 412-byte legacy request.
    Bytes answerLegacy(const Bytes &request);
    // The 32-byte answer to a whole 256-byte old relay request (credentials
    // at 62 and 112).
    Bytes answerOldRelay(const Bytes &request);

    // Answers a search whose 54-byte body (handle, channel, type, start and
    // end time) was read; code is 150 or 1015. Closes unless silent.
    void serveSearch(Connection &c, const Bytes &body, int32_t code);

    static constexpr size_t kRecordSize = 48;
    static constexpr size_t kHeaderSize = 16;
    static constexpr size_t kBodySize = 54;
    static constexpr int32_t kBatch = 250;
    static constexpr int32_t kStillSearching = 260;
    static constexpr int32_t kRelayWaiting = 2000;

    static Bytes header(int32_t code, int32_t total, int32_t first, int32_t count);
    static Bytes record(const Recording &r);

    // Pauses for the script's gap, then writes one header that carries no
    // records (260, or the relay's 2000) and counts it; false when the
    // connection is gone.
    bool writeWaitHeader(Connection &c, int32_t code, int32_t total, int32_t first);
    // The 260 and 2000 headers written so far.
    int waitHeadersSent() const { return waitHeadersSent_; }
    // Searches whose client closed the link before the card had answered
    // them whole (a cancelled search, as the card sees it).
    int searchesLeftByClient() const { return searchesLeftByClient_; }

private:
    std::shared_ptr<CameraModel> camera_;
    mutable std::mutex mutex_;
    mutable std::vector<Recording> recordings_; // guarded by mutex_
    mutable int64_t formatsSeen_ = 0;           // guarded by mutex_
    MemoryCardScript script_;     // guarded by mutex_
    int32_t nextHandle_ = 7001;   // guarded by mutex_
    std::set<int32_t> handles_;   // guarded by mutex_
    std::vector<SearchSeen> seen_; // guarded by mutex_
    uint16_t searchedDay_[3] = {}; // guarded by mutex_; year, month, day of the last search (0: none)
    std::atomic<int> waitHeadersSent_ { 0 };
    std::atomic<int> searchesLeftByClient_ { 0 };
};

// The cards of a fleet's cameras, made on first use from the sample clips,
// so that a camera's port and the relay find the same card. Thread-safe.
class MemoryCards {
public:
    explicit MemoryCards(std::string mediaDir, int recordings = 80);

    // The camera's card (made on first use, and again for the camera of a
    // later fleet, so that a card formatted in one fleet is whole in the
    // next). The shared login peers put no
    // record fields in their AES answers, so the fleet's cards accept a
    // search with any handle.
    std::shared_ptr<MemoryCard> forCamera(const std::shared_ptr<CameraModel> &camera);
    // The card of a device that forCamera has seen, or none.
    std::shared_ptr<MemoryCard> find(int32_t deviceId) const;

    // WQSIM_MEDIA_DIR, else "resources/media".
    static std::string defaultMediaDir();

private:
    std::vector<Recording> recordingsOf(const CameraModel &camera) const;

    const std::string mediaDir_;
    const int recordings_;
    mutable std::mutex mutex_;
    std::map<int32_t, std::shared_ptr<MemoryCard>> cards_; // guarded by mutex_
};

} // namespace sim
