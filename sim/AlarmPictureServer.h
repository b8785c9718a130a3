// The simulated alarm-picture server: devices of alarm version 20 leave the
// full alarm picture there, and phones fetch it over TCP (8889 in the
// product) with fixed-size packets:
//   phone   8004 (128 bytes): code at 0, device ID (i32) at 2, user name at 6
//           and password at 38 (32-byte NUL-padded slots), zero at 70, alarm
//           time (i64) at 71, alarm id (i32) at 79, zeros from 83
//   server  8005 (8 bytes): code at 0, zeros
//   phone   8006 (16 bytes): code at 0, zeros
//   server  512-byte packets: flag at 0 (161 picture chunk, 162 rectangles),
//           count (i16) at 2, chunk index (i16) at 4, payload length (i16) at
//           6, payload at 8; a rectangle is x1, y1, x2, y2 (i16)
// All little-endian.
//
// The server checks every field of 8004 (code, the account of a device it
// knows, the zero byte at 70 and the zero tail) and answers a request it
// does not accept with the code 8009 instead of 8005. What follows 8006 is
// a script of steps: packets, pauses, silence until the phone closes, or a
// close; builders below make the packets of a picture in any order, and the
// faults a server may show (a bad length, a negative index, more than
// 256 KiB, a reply that is split, short or of the wrong code).
//
// Shared by the TcpServer's connection threads and the test or fleet that
// set it up; every member is safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/Connection.h"
#include "sim/Fleet.h"
#include "sim/TcpServer.h"

namespace sim {

// One 8004 as the server read it.
struct PictureRequestSeen {
    int32_t code = 0;
    int32_t deviceId = 0;
    std::string user;
    std::string password;
    int64_t alarmTime = 0;
    int32_t alarmId = 0;
    bool zeroFields = false; // byte 70 and bytes 83 to 127 were zero
    bool accepted = false; // answered 8005
    size_t bytes = 0; // what arrived of the 128
    bool startSeen = false; // a whole 8006 followed
};

struct PictureRect {
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct PictureStep {
    enum class Kind { Packet, Pause, Silence, Close };
    Kind kind = Kind::Packet;
    Bytes packet; // Packet: sent as it stands
    std::chrono::milliseconds pause{0}; // Pause
};

struct PictureScript {
    enum class Reply {
        Right, // 8005 in one write
        WrongCode, // 8009
        Split, // 8005 in two writes, the second after splitPause
        Short, // the first 4 bytes of 8005, then the connection closes
    };
    Reply reply = Reply::Right;
    std::chrono::milliseconds splitPause{200};
    std::vector<PictureStep> steps;
};

class AlarmPictureServer {
public:
    static constexpr uint8_t kChunk = 161;
    static constexpr uint8_t kRects = 162;
    static constexpr size_t kPacket = 512;
    static constexpr size_t kPayload = 504;

    void addAccount(int32_t deviceId, const std::string &user, const std::string &password);
    // The camera's account as it is when a request comes (a password the
    // camera took since is the one that counts).
    void addCamera(std::shared_ptr<const CameraModel> camera);
    void setScript(PictureScript script);

    // --- packets -------------------------------------------------------------
    // One packet; the length field says length even when it is not the
    // payload's own (bytes past the payload are zero).
    static Bytes packet(uint8_t flag, int16_t count, int16_t index, int16_t length, const Bytes &payload);
    // The picture cut into chunks of at most 504 bytes, count and index set.
    static std::vector<Bytes> chunks(const Bytes &picture);
    // A rectangle packet of the given rectangles.
    static Bytes rects(const std::vector<PictureRect> &rects);
    // Steps that send these packets in this order.
    static std::vector<PictureStep> send(const std::vector<Bytes> &packets);

    // The handler to give a TcpServer; it keeps this server alive.
    static TcpServer::Handler handler(std::shared_ptr<AlarmPictureServer> server);
    void serve(Connection &conn);

    std::vector<PictureRequestSeen> requests() const;

    // Role "alarm-picture" (transport tcp; 8889 in the product, an ephemeral
    // port unless the peer names one): the fleet's cameras are its accounts,
    // and every accepted request gets the sample JPEG picture of the media
    // folder (resources/media/sample-mjpeg-420.jpg, 320 x 240; see
    // demoPicture()) with two target rectangles, the rectangles first. Option "order": "forward"
    // (default) or "backward" sends the chunks in that order.
    static void registerRole(RoleRegistry &roles);
    // The rectangles the role sends with its picture.
    static std::vector<PictureRect> demoRects();
    // The role's picture: the sample JPEG, or the alarm server's small
    // sample PNG when the media folder does not have it.
    static Bytes demoPicture();

private:
    bool knows(int32_t deviceId, const std::string &user, const std::string &password) const;

    struct Account {
        int32_t deviceId;
        std::string user;
        std::string password;
        std::shared_ptr<const CameraModel> camera; // when set, its user and password count
    };
    mutable std::mutex mutex_;
    // guarded by mutex_
    std::vector<Account> accounts_;
    PictureScript script_;
    std::vector<PictureRequestSeen> requests_;
    // end guarded by mutex_
};

} // namespace sim
