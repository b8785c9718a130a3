// Pieces shared by the login exchanges of LoginHelper (direct, older, relay)
// and the online check: the password protection, the date text, socket
// options and the bounded receive attempts. Internal to WQSDK/connect;
// stateless, any thread.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "platform/ByteOrder.h"
#include "platform/Net.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace loginexchange {

// The per-login random key: 16 printable characters "!".."~".
std::string randomKey();

// E2: AES-128 ECB/PKCS#7 of the password under the shared login key, then of
// that under the random key, cut at the 112-byte field (a password of more
// than 95 bytes does not fit whole; the device then refuses it). Nothing
// when the cipher fails.
std::optional<wire::Bytes> protectPassword(const std::string &password, const std::string &randomKey);

// The phone's local time, "yyyy-MM-dd HH:mm:ss" (platform::Clock).
std::string dateText();

// Non-blocking with the given receive buffer size (0 leaves the system's).
void prepareSocket(int fd, int receiveBuffer);

// The connect host of an entry: its dotted IPv4 address, else what the
// resolver gives for the name, else the name itself.
std::string connectHost(const OptText &server);

struct Attempts {
    int count = 5; // attempts at most
    std::chrono::milliseconds readable { 3000 }; // readability wait per attempt
    std::chrono::milliseconds pause { 500 }; // after an attempt while the buffer is not full
};

// Receive attempts of the logins: each only while stillCurrent holds; a wait
// that timed out still tries one receive; a receive that fails adds nothing.
// Returns the bytes received into buffer (at most capacity), or nothing when
// a wait failed with an error (the login then ends with -258).
std::optional<size_t> receiveAttempts(int fd, uint8_t *buffer, size_t capacity, const Attempts &attempts,
    const platform::net::StillCurrent &stillCurrent);

// An ASCII text of a fixed slot up to its first NUL; nothing when a byte is
// not plain ASCII.
OptText asciiText(const uint8_t *buffer, size_t size, size_t offset, size_t slot);

// Device refusals an AES login (device or record login) passes on as its
// result: 1011 to 1014, 1018, 1019 and 1020.
bool isPassedRefusal(int32_t code);

// The result of a relay login refused with this sub-code (device and record
// logins alike): -11 the relay refused, 0 and 1 a bad password, 2 no
// privilege; any other sub-code leaves `otherwise`.
int32_t relayRefusal(int32_t subCode, int32_t otherwise);

} // namespace loginexchange
