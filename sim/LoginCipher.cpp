// AES-128 ECB of the simulated peers and their login credential check (see
// LoginCipher.h).
#include "sim/LoginCipher.h"

#include <memory>

#include <openssl/evp.h>

namespace sim {

namespace {

// Encrypts and decrypts through one OpenSSL routine and builds the login check on it.
// checkLoginCredentials cuts the request into user, random key and password field, and
// openLoginPassword takes off the two layers of encryption, outer one first. A failed step comes
// back as an empty optional, which the check turns into BadPassword. Nothing is kept between
// calls.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};

std::optional<wire::Bytes> run(bool encrypt, const uint8_t *in, size_t size, const std::string &keyText)
{
    unsigned char key[16] = {};
    for (size_t i = 0; i < 16 && i < keyText.size(); ++i)
        key[i] = static_cast<unsigned char>(keyText[i]);
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    // ECB takes no IV, hence the null. OpenSSL pads by default and nothing here turns that off.
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Padding adds 1 to 16 bytes when encrypting: 5 bytes become 16, and 16 become 32.
    wire::Bytes out(size + 16);
    int n = 0, tail = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &n, in, int(size)) != 1)
        return std::nullopt;
    // When decrypting, this checks the padding and usually fails under a wrong key. A wrong key
    // can pass by chance, so success alone proves nothing.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
        return std::nullopt;
    out.resize(size_t(n + tail));
    return out;
}

// Whole blocks only, read where they lie.
std::optional<wire::Bytes> decryptBlocks(const uint8_t *cipher, size_t size, const std::string &keyText)
{
    if (size == 0 || size % 16 != 0)
        return std::nullopt;
    return run(false, cipher, size, keyText);
}

} // namespace

std::optional<wire::Bytes> aesEcbEncrypt(const wire::Bytes &plain, const std::string &keyText)
{
    return run(true, plain.data(), plain.size(), keyText);
}

std::optional<wire::Bytes> aesEcbDecrypt(const wire::Bytes &cipher, const std::string &keyText)
{
    return decryptBlocks(cipher.data(), cipher.size(), keyText);
}

std::optional<std::string> openLoginPassword(const uint8_t *field, size_t size, const std::string &randomKey,
                                             const std::string &loginKey)
{
    size_t length = size - size % 16;
    auto blockIsZero = [&](size_t end) {
        for (size_t i = end - 16; i < end; ++i)
            if (field[i] != 0)
                return false;
        return true;
    };
    // A 7-character password makes 16 bytes inside and 32 outside, so five zero blocks of the 112
    // bytes are dropped. The length test comes first to keep blockIsZero from reaching before the
    // field. A field of zeros ends at length 0, which decryptBlocks refuses.
    while (length >= 16 && blockIsZero(length))
        length -= 16;
    const auto inner = decryptBlocks(field, length, randomKey);
    if (!inner)
        return std::nullopt;
    const auto plain = aesEcbDecrypt(*inner, loginKey);
    if (!plain)
        return std::nullopt;
    return std::string(plain->begin(), plain->end());
}

LoginCheck checkLoginCredentials(const wire::Bytes &request, size_t offset, const std::string &user,
                                 const std::string &password, const std::string &loginKey)
{
    // The first test keeps the unsigned subtraction from wrapping.
    if (request.size() < offset || request.size() - offset < kLoginCredentialsSize)
        return LoginCheck::BadUser;
    if (wire::getText(request, offset, kLoginUserSize) != user)
        return LoginCheck::BadUser;
    // For offset 49 the key starts at 81 and the password field at 97, ending before 209.
    const size_t keyAt = offset + kLoginUserSize;
    const std::string randomKey(request.begin() + keyAt, request.begin() + keyAt + kLoginRandomKeySize);
    const auto opened = openLoginPassword(request.data() + keyAt + kLoginRandomKeySize, kLoginPasswordFieldSize,
                                          randomKey, loginKey);
    if (!opened || *opened != password)
        return LoginCheck::BadPassword;
    return LoginCheck::Accepted;
}

} // namespace sim
