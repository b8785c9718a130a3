// Deterministic sealing of stored secrets; see StoreSecrets.h.
#include "app/stores/StoreSecrets.h"

#include "platform/Keychain.h"
#include "platform/Log.h"

#include <QByteArray>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <mutex>

namespace StoreSecrets {
namespace {

const char *const kPrefix = "wqs1:";
const char *const kKeychainService = "wqclient.store";
const char *const kKeychainAccount = "seal-key";
constexpr int kKeyBytes = 64; // AES-256-SIV takes two 256-bit keys
constexpr int kTagBytes = 16;
constexpr char kMarker = '\x01';

std::mutex keyMutex;
std::optional<QByteArray> cachedKey; // guarded by keyMutex

std::optional<QByteArray> sealKey()
{
    std::lock_guard<std::mutex> lock(keyMutex);
    if (cachedKey)
        return cachedKey;
    const platform::Keychain::Lookup stored = platform::Keychain::find(kKeychainService, kKeychainAccount);
    if (stored.found == platform::Keychain::Lookup::Found::Unknown) {
        // The keychain cannot be read now: a new key would replace the one
        // every stored value is sealed with.
        platform::log::warning("store", "the keychain cannot be read; nothing is sealed or opened");
        return std::nullopt;
    }
    if (stored.found == platform::Keychain::Lookup::Found::Yes) {
        const QByteArray key = QByteArray::fromBase64(QByteArray::fromStdString(stored.data));
        if (key.size() == kKeyBytes) {
            cachedKey = key;
            return cachedKey;
        }
        // A damaged item: replacing it would make every sealed value
        // unreadable for good, so refuse to seal instead.
        platform::log::warning("store", "the store key in the keychain is damaged");
        return std::nullopt;
    }
    QByteArray key(kKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), kKeyBytes) != 1)
        return std::nullopt;
    if (!platform::Keychain::save(kKeychainService, kKeychainAccount, key.toBase64().toStdString())) {
        platform::log::warning("store", "cannot keep the store key in the keychain");
        return std::nullopt;
    }
    cachedKey = key;
    return cachedKey;
}

const char *purposeLabel(Purpose purpose)
{
    switch (purpose) {
    case Purpose::DevicePassword:
        return "device_password";
    case Purpose::AccountPassword:
        return "account_password";
    case Purpose::AccessToken:
        return "access_token";
    }
    return "";
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct CipherFree {
    void operator()(EVP_CIPHER *cipher) const { EVP_CIPHER_free(cipher); }
};

// One SIV run. Encrypting fills tag; decrypting checks it and gives nothing
// when it does not match.
std::optional<QByteArray> siv(const QByteArray &key, bool encrypt, Purpose purpose, const QByteArray &in,
    unsigned char *tag)
{
    std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(nullptr, "AES-256-SIV", nullptr));
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx)
        return std::nullopt;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    if (EVP_CipherInit_ex2(ctx.get(), cipher.get(), k, nullptr, encrypt ? 1 : 0, nullptr) != 1)
        return std::nullopt;
    if (!encrypt && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, kTagBytes, tag) != 1)
        return std::nullopt;
    int length = 0;
    const std::string label = purposeLabel(purpose);
    if (EVP_CipherUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char *>(label.data()),
            static_cast<int>(label.size()))
        != 1)
        return std::nullopt;
    QByteArray out(in.size() + kTagBytes, '\0');
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    // SIV takes the whole message in one update, the empty message included.
    if (EVP_CipherUpdate(ctx.get(), o, &length, reinterpret_cast<const unsigned char *>(in.constData()),
            static_cast<int>(in.size()))
        != 1)
        return std::nullopt;
    int tail = 0;
    if (EVP_CipherFinal_ex(ctx.get(), o + length, &tail) != 1)
        return std::nullopt;
    out.resize(length + tail);
    if (encrypt && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, kTagBytes, tag) != 1)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<std::string> seal(const std::string &clear, Purpose purpose)
{
    const std::optional<QByteArray> key = sealKey();
    if (!key)
        return std::nullopt;
    unsigned char tag[kTagBytes] = {};
    // One marker byte ahead of the value: OpenSSL's SIV will not seal an
    // empty message, and an empty password is a value like any other.
    const std::optional<QByteArray> body = siv(*key, true, purpose, kMarker + QByteArray::fromStdString(clear), tag);
    if (!body)
        return std::nullopt;
    QByteArray packed(reinterpret_cast<const char *>(tag), kTagBytes);
    packed += *body;
    return kPrefix + packed.toBase64().toStdString();
}

bool looksSealed(const std::string &stored)
{
    return stored.rfind(kPrefix, 0) == 0;
}

std::optional<std::string> open(const std::string &stored, Purpose purpose)
{
    if (!looksSealed(stored))
        return stored;
    const QByteArray packed = QByteArray::fromBase64(QByteArray::fromStdString(stored.substr(std::char_traits<char>::length(kPrefix))),
        QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (packed.size() < kTagBytes)
        return std::nullopt;
    const std::optional<QByteArray> key = sealKey();
    if (!key)
        return std::nullopt;
    unsigned char tag[kTagBytes];
    std::copy(packed.constData(), packed.constData() + kTagBytes, tag);
    const std::optional<QByteArray> clear = siv(*key, false, purpose, packed.mid(kTagBytes), tag);
    if (!clear || !clear->startsWith(kMarker))
        return std::nullopt;
    return clear->mid(1).toStdString();
}

void forgetCachedKey()
{
    std::lock_guard<std::mutex> lock(keyMutex);
    cachedKey.reset();
}

} // namespace StoreSecrets
