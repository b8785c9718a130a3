// The simulated cloud file server, role "cloud-files": it lists the cloud
// recordings of a device for one day and span. The client sends one
// 412-byte request: [0] 150, [4] user ID, [8] access token (64), [72]
// device ID, [77] record type, [78] start year, month, day, hour, minute,
// second (16 bits each), [98] the end the same way, [126] flag 1. The
// server checks the user (the token must be one it knows or one signed with
// the fleet's token key, for that user ID), that the device belongs to that
// user and the flag; a request that does not check out is answered by
// closing. Then it answers with 16-byte headers ([0] code, [4] v, [8] n):
// a 351 header with the fisheye parameters of a fisheye camera ([4] type,
// [5] centre X, [7] centre Y, [9] radius, unaligned), batches {350, v >= 1,
// n} each followed by n records of 48 bytes ([0] file ID, [4] size, [8]
// name (32), [40] hour, [41] minute, [42] second, [46] length in seconds),
// and {350, -2, 0} at the end; {350, -1, 0} when the day's span holds
// nothing. A recording is in the span when it starts within it.
//
// Files are kept per device and day. A test scripts keep-alives (260) with
// a gap before the answer (or without end), a 351 header for any device,
// the batch size (40 to send more than a client may take), a pause before
// each record, an early close and silence.
//
// Role options (all optional):
//   "tokenKey"    the key the cloud-api role signs tokens with (see CloudApiServer)
//   "accountId"   the account that owns the fleet's listed cameras (default 900001)
//   "days"        days of recordings kept, ending today (local time; default 7)
//   "perDay"      recordings per day and camera, spread evenly (default 48)
//   "recordings"  how many files the cloud storage plays (file IDs 1..N, named as
//                 it names them; default 20, as the "cloud-storage" role)
//   "mediaDir"    the sample clips (default WQSIM_MEDIA_DIR, else resources/media)
//
// Shared by the TcpServer's handler (connection threads) and the test or
// fleet that set it up; every member is safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "sim/Connection.h"
#include "sim/Fleet.h"
#include "sim/TcpServer.h"

namespace sim {

struct CloudFile {
    int32_t fileId = 0;
    int32_t size = 0;
    std::string name; // at most 32 bytes on the wire
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint16_t length = 0; // seconds
};

struct CloudFisheye {
    uint8_t type = 1;
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t radius = 0;
};

struct CloudFileScript {
    int keepAlives = 0; // 260 headers before the answer; below 0, keep-alives until the client goes
    std::chrono::milliseconds keepAliveGap { 0 }; // pause before each
    std::optional<CloudFisheye> fisheye; // a 351 header for every device
    int32_t batchSize = 39; // records per 350 header
    std::chrono::milliseconds recordGap { 0 }; // pause before each record (a slow server's list)
    int closeAfterHeaders = -1; // close after sending this many headers; -1 never
    bool silent = false; // read the request, answer nothing, keep the connection
};

// One request as the server read it.
struct FileListSeen {
    int32_t userId = 0;
    int32_t deviceId = 0;
    uint8_t recordType = 0;
    uint16_t start[6] = {}; // year, month, day, hour, minute, second
    uint16_t end[6] = {};
    uint8_t flag = 0;
    size_t files = 0; // files listed
    std::string problem; // why it was refused; empty when it was answered
};

class CloudFileServer {
public:
    explicit CloudFileServer(std::string tokenKey = {});

    // A token accepted for the user besides those signed with the key.
    void addToken(const std::string &token, int32_t userId);
    void setOwner(int32_t deviceId, int32_t userId);
    void setFisheye(int32_t deviceId, const CloudFisheye &fisheye);
    // Adds recordings of a device's day (kept in start-time order).
    void addFiles(int32_t deviceId, int year, int month, int day, const std::vector<CloudFile> &files);

    void setScript(const CloudFileScript &script);
    CloudFileScript script() const;
    std::vector<FileListSeen> seen() const;

    TcpServer::Handler handler() const;
    void serve(Connection &c) const;

    static Bytes header(int32_t code, int32_t v, int32_t n);
    static Bytes record(const CloudFile &file);
    static void registerRole(RoleRegistry &roles);

    static constexpr size_t kRequestSize = 412;
    static constexpr int32_t kKeepAlive = 260;
    static constexpr int32_t kBatch = 350;
    static constexpr int32_t kFisheye = 351;

private:
    using Day = std::tuple<int32_t, int, int, int>; // device, year, month, day
    struct State {
        std::string tokenKey;
        mutable std::mutex mutex;
        std::map<std::string, int32_t> tokens; // guarded by mutex
        std::map<int32_t, int32_t> owners;
        std::map<int32_t, CloudFisheye> fisheyes;
        std::map<Day, std::vector<CloudFile>> files;
        CloudFileScript script;
        std::vector<FileListSeen> seen;
    };
    // The files of the request's day and span, or nothing (with the reason)
    // when it does not check out.
    std::optional<std::vector<CloudFile>> filesFor(const Bytes &request, FileListSeen &seen,
        std::optional<CloudFisheye> &fisheye) const;
    void record(const FileListSeen &seen) const;

    std::shared_ptr<State> state_;
};

} // namespace sim
