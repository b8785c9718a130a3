// Tests of the simulated peers' check of an AES login's credentials block:
// the user first, then the doubly encrypted password, and a request too
// short for the block refused without reading past its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "sim/LoginCipher.h"

namespace {

const std::string kLoginKey = "0123456789abcdef";
const std::string kRandomKey = "fedcba9876543210";

// A request with the credentials block at `offset`, the password sealed the
// way a client seals it: under the login key, then under the random key,
// zero-padded to its field.
wire::Bytes requestWith(size_t offset, const std::string &user, const std::string &password)
{
    wire::Bytes q(offset + sim::kLoginCredentialsSize, 0);
    wire::putText(q, offset, sim::kLoginUserSize, user);
    const size_t keyAt = offset + sim::kLoginUserSize;
    std::copy(kRandomKey.begin(), kRandomKey.end(), q.begin() + long(keyAt));
    const auto inner = sim::aesEcbEncrypt(wire::Bytes(password.begin(), password.end()), kLoginKey);
    const auto outer = inner ? sim::aesEcbEncrypt(*inner, kRandomKey) : std::nullopt;
    EXPECT_TRUE(outer && outer->size() <= sim::kLoginPasswordFieldSize);
    if (outer)
        std::copy(outer->begin(), outer->end(), q.begin() + long(keyAt + sim::kLoginRandomKeySize));
    return q;
}

} // namespace

TEST(LoginCredentials, UserIsCheckedBeforeThePassword)
{
    struct Case {
        const char *name;
        size_t offset;
        const char *user;
        const char *password;
        sim::LoginCheck expected;
    };
    const Case cases[] = {
        { "camera block, right pair", 49, "admin", "sim-secret", sim::LoginCheck::Accepted },
        { "relay block, right pair", 71, "admin", "sim-secret", sim::LoginCheck::Accepted },
        { "wrong user and password", 49, "guest", "nope", sim::LoginCheck::BadUser },
        { "wrong password", 71, "admin", "sim-secreT", sim::LoginCheck::BadPassword },
        { "empty password", 49, "admin", "", sim::LoginCheck::BadPassword },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const wire::Bytes q = requestWith(c.offset, c.user, c.password);
        EXPECT_EQ(sim::checkLoginCredentials(q, c.offset, "admin", "sim-secret", kLoginKey), c.expected);
    }
}

TEST(LoginCredentials, PasswordSealedUnderAnotherLoginKeyIsRefused)
{
    const wire::Bytes q = requestWith(49, "admin", "sim-secret");
    EXPECT_EQ(sim::checkLoginCredentials(q, 49, "admin", "sim-secret", "another-login-ke"),
              sim::LoginCheck::BadPassword);
}

TEST(LoginCredentials, RequestTooShortForTheBlockIsRefusedWithoutOverRead)
{
    const wire::Bytes whole = requestWith(71, "admin", "sim-secret");
    for (size_t cut : { size_t(1), size_t(16), sim::kLoginCredentialsSize, whole.size() }) {
        SCOPED_TRACE(cut);
        // An exact-size copy, so that a read past its end is caught.
        const wire::Bytes q(whole.begin(), whole.end() - long(cut));
        EXPECT_EQ(sim::checkLoginCredentials(q, 71, "admin", "sim-secret", kLoginKey), sim::LoginCheck::BadUser);
    }
}
