// Client of the dispatch server, which tells which relay servers serve the
// devices on show: one short TCP exchange (request 100, reply 200 with a list
// of "normal" relay addresses and one of panorama relay addresses).
//
// A stateless singleton: every exchange opens and closes its own socket, so
// worker threads may run exchanges at once. Each call blocks its worker for
// at most the connect attempts, the write wait and the five read passes of
// LoginTimings. The asynchronous form runs the same exchange on a
// default-priority global queue and reports to its completion functions
// there.
#pragma once

#include "platform/ByteOrder.h"
#include "platform/Net.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The reply's two lists of dotted IPv4 texts, in reply order.
struct DispaReply {
    std::vector<std::string> normalip; // relays for ordinary cameras
    std::vector<std::string> panoip; // relays for panorama cameras
};

// Device-ID field values for two or more devices on show.
namespace DispaField {
constexpr int32_t OnlyNormal = 88888888; // none of them a panorama camera
constexpr int32_t OnlyPano = 99999999; // all of them panorama cameras
constexpr int32_t Mixed = 88889999; // both kinds
} // namespace DispaField

class DispaManager {
public:
    static DispaManager &sharedDispaManager();

    // Records the fetch time (GlobleVar::setLastGetIpTime) whatever follows,
    // chooses the device-ID field for the list and runs the exchange.
    // Nothing for an empty list or a failed exchange.
    std::optional<DispaReply> getIPfromDispa(const std::vector<int32_t> &deviceIDs, const std::string &username);
    // The exchange with the given device-ID field.
    std::optional<DispaReply> getDispaIP(int32_t deviceField, const std::string &username);
    // The asynchronous form. Nothing at all is reported for an empty list or
    // a list whose field cannot be chosen (and the fetch time is not
    // recorded). Otherwise, on a global queue: success with the counts of
    // normal and panorama addresses, every address in reply order (normal
    // first) and the reply's word at offset 2; or failure with "socket error"
    // (no connection, a failed wait, fewer than 12 bytes) or "receive data
    // error <status>".
    using DispaSuccess = std::function<void(int32_t normal, int32_t pano, const std::vector<std::string> &addresses,
                                            uint32_t word2)>;
    using DispaFailure = std::function<void(const std::string &message)>;
    void getIPfromDispa(const std::vector<int32_t> &deviceIDs, const std::string &username, DispaSuccess success,
                        DispaFailure failure);
    // Its exchange, on the calling thread; its user-name block is 32 bytes.
    void getDispaIP(int32_t deviceField, const std::string &username, const DispaSuccess &success,
                    const DispaFailure &failure);
    // 0 for fewer than two IDs; else 1 only ordinary cameras, 2 only
    // panorama cameras, 3 both.
    int32_t getRequestStatu(const std::vector<int32_t> &deviceIDs) const;
    // A connected socket to the dispatch server (resolved host, then the
    // fallback list of its region); invalid when no address answers.
    platform::net::Socket setupDispa();
    // 16 printable characters "!".."~", fresh for every request.
    static std::string getRandomKey();
    // AES-128 ECB, PKCS#7, under the shared login key, then again under the
    // random key. Nothing when a cipher run fails.
    static std::optional<wire::Bytes> encryptionData(const wire::Bytes &data, const std::string &randomKey);

    // The 144-byte request for a device-ID field, user name and random key
    // (nothing when the cipher fails).
    static std::optional<wire::Bytes> buildRequest(int32_t deviceField, const std::string &username,
                                                   const std::string &randomKey,
                                                   size_t userBlockSize = kUserBlockSize);
    // The lists of a reply buffer of which `received` bytes arrived; nothing
    // for fewer than 12 bytes or a status other than 200.
    static std::optional<DispaReply> parseReply(const uint8_t *reply, size_t size, size_t received);

    static constexpr size_t kUserBlockSize = 36;      // the dispatch user name, cut and zero-padded
    static constexpr size_t kAsyncUserBlockSize = 32; // the same in the asynchronous form
    static constexpr size_t kRequestSize = 144;
    static constexpr size_t kReplySize = 64;

private:
    DispaManager() = default;
    // The device-ID field for the devices on show; nothing for an empty list
    // or one whose kinds cannot be told.
    std::optional<int32_t> fieldFor(const std::vector<int32_t> &deviceIDs) const;
    // Connects, sends the request and reads the reply into reply; false when
    // no connection came about or a wait failed.
    bool exchange(int32_t deviceField, const std::string &username, size_t userBlockSize, uint8_t *reply,
                  size_t &received);
};
