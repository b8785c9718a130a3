// The simulated peers' own AES: AES-128 ECB with PKCS#7 padding keyed by the
// first 16 bytes of a key text (zero-padded when shorter), as the devices,
// relays and the dispatch server use it for login passwords and dispatch
// blocks; the shared secrets they hold; and the one check of an AES login's
// user and password that a camera and a relay answering for it both make.
// Written directly over OpenSSL so that the simulator shares no cipher code
// with the client it checks. Stateless; any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ByteOrder.h"

namespace sim {

// Secrets and names the simulated devices and servers share with the client,
// each a setting of the peer (defaults: the product's built-in values).
struct LoginPeerKeys {
    std::string loginKey = "Wq7xK2mP9rT4vL6n";   // first AES key of passwords and dispatch blocks
    std::string relayDomainSuffix = "wq-relay.example"; // "<device ID>." + this
};

std::optional<wire::Bytes> aesEcbEncrypt(const wire::Bytes &plain, const std::string &keyText);
std::optional<wire::Bytes> aesEcbDecrypt(const wire::Bytes &cipher, const std::string &keyText);

// The password of a login's doubly encrypted field: trailing all-zero blocks
// are the field's padding; the rest is decrypted under the random key, then
// under the login key. Nothing when it does not decrypt.
std::optional<std::string> openLoginPassword(const uint8_t *field, size_t size, const std::string &randomKey,
                                             const std::string &loginKey);

// An AES login request carries its credentials as one block (a camera's at
// byte 49, a relay's at byte 71): the user name in a 32-byte slot, the
// 16-byte random key, then the 112-byte doubly encrypted password field.
inline constexpr size_t kLoginUserSize = 32;
inline constexpr size_t kLoginRandomKeySize = 16;
inline constexpr size_t kLoginPasswordFieldSize = 112;
inline constexpr size_t kLoginCredentialsSize = kLoginUserSize + kLoginRandomKeySize + kLoginPasswordFieldSize;

enum class LoginCheck { Accepted, BadUser, BadPassword };

// Checks the credentials block at `offset` of a login request against the
// device's user and password: the user first, then the password. A request
// too short to hold the whole block is refused as a bad user.
LoginCheck checkLoginCredentials(const wire::Bytes &request, size_t offset, const std::string &user,
                                 const std::string &password, const std::string &loginKey);

} // namespace sim
