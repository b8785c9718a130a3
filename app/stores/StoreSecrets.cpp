// Deterministic sealing of stored secrets; see StoreSecrets.h.
#include "app/stores/StoreSecrets.h"

#include "app/stores/SqliteConnection.h"
#include "platform/Keychain.h"
#include "platform/Log.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace StoreSecrets {
namespace {

const char *const kPrefix = "wqs1:";
const char *const kKeychainService = "wqclient.store";
const char *const kKeychainAccount = "seal-key";
constexpr int kKeyBytes = 64; // AES-256-SIV takes two 256-bit keys
constexpr int kTagBytes = 16;
constexpr char kMarker = '\x01';

// The keys of this run and what is held while they cannot be read; guarded
// by keyMutex.
struct Keys {
    bool decided = false; // the state below holds for the run
    std::optional<QByteArray> sealing; // the keychain item's key
    std::vector<QByteArray> opening;   // the item's key first, then those set aside
    Unreadable why = Unreadable::No;
    bool noticeTaken = false;
    bool sealedSeen = false; // a sealed text was met in this run
    std::map<std::string, std::optional<std::string>> held;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> stores;
};

std::mutex keyMutex;

Keys &keys()
{
    static auto *k = new Keys;
    return *k;
}

std::optional<QByteArray> keyOf(const std::string &item)
{
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(item),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kKeyBytes)
        return std::nullopt;
    return decoded.decoded;
}

// Whether one of the stores noted holds a sealed value. A file that cannot
// be read may hold one.
bool storesHoldSealedValues(const Keys &k)
{
    for (const auto &[file, columns] : k.stores) {
        if (!QFileInfo::exists(QString::fromStdString(file)))
            continue;
        std::optional<sqlitestore::Connection> db = sqlitestore::Connection::openToRead(file);
        if (!db)
            return true;
        for (const auto &[table, column] : columns) {
            if (!db->tableExists(table))
                continue;
            sqlitestore::Statement st = db->prepare("SELECT 1 FROM \"" + table + "\" WHERE \"" + column
                                                    + "\" LIKE 'wqs1:%' LIMIT 1");
            if (!st.valid() || st.nextRow())
                return true;
        }
    }
    return false;
}

const char *reasonText(Unreadable why)
{
    switch (why) {
    case Unreadable::NoKeyring:
        return "no Secret Service answers and the keychain file does not hold it";
    case Unreadable::Locked:
        return "the keychain is locked or does not answer";
    case Unreadable::Damaged:
        return "its keychain item is damaged; it is kept as it is";
    case Unreadable::Missing:
        return "the Secret Service does not hold it";
    case Unreadable::No:
        break;
    }
    return "";
}

// Held while a run decides its key: two copies starting together on a fresh
// folder would each find no key and make one, and the second saved would
// leave what the first sealed opening with nothing. A lock file beside the
// keychain's (QLockFile: one left by a copy that died is taken over).
class KeyDecision {
public:
    KeyDecision()
        : lock_(QString::fromStdString(platform::Keychain::storePath() + ".seal-key.lock"))
    {
        const QString folder = QFileInfo(lock_.fileName()).absolutePath();
        if (!QFileInfo::exists(folder)) {
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        held_ = lock_.tryLock(kKeyDecisionWaitMs);
        if (!held_)
            platform::log::warning("store", "another copy of the program holds the store key's lock; no key is made now");
    }
    bool held() const { return held_; }

private:
    static constexpr int kKeyDecisionWaitMs = 10000;
    QLockFile lock_;
    bool held_ = false;
};

// Loads the keys once a run; keyMutex held. A key is made (when mayMake)
// only where the keychain certainly holds none and no store holds a sealed
// value: with sealed values present, a new key would replace the one they
// are sealed with. Everything is decided under the key's lock, so another
// copy's key, and the values it sealed, are seen whole.
void load(bool mayMake)
{
    Keys &k = keys();
    if (k.decided)
        return;
    const KeyDecision decision;
    const platform::Keychain::Lookups found = platform::Keychain::findWithSetAside(kKeychainService, kKeychainAccount);
    k.opening.clear();
    for (const std::string &aside : found.setAside)
        if (const std::optional<QByteArray> key = keyOf(aside))
            k.opening.push_back(*key);
    const auto unreadable = [&](Unreadable why) {
        k.why = why;
        k.decided = true;
        platform::log::warning("store", std::string("the store key cannot be read (") + reasonText(why)
                                            + "): no key is made, the stored secrets stay as they are, and values "
                                              "given now are held for this run only");
    };
    switch (found.item.found) {
    case platform::Keychain::Lookup::Found::Unknown:
        unreadable(Unreadable::Locked);
        return;
    case platform::Keychain::Lookup::Found::Yes:
        if (const std::optional<QByteArray> key = keyOf(found.item.data)) {
            k.sealing = key;
            k.opening.insert(k.opening.begin(), *key);
            k.decided = true;
        } else {
            unreadable(Unreadable::Damaged);
        }
        return;
    case platform::Keychain::Lookup::Found::No:
        break;
    }
    if (k.sealedSeen || storesHoldSealedValues(k)) {
        unreadable(platform::Keychain::road() == platform::Keychain::Road::File ? Unreadable::NoKeyring
                                                                                 : Unreadable::Missing);
        return;
    }
    if (!mayMake || !decision.held())
        return; // nothing sealed anywhere yet: the first seal makes the key
    QByteArray key(kKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), kKeyBytes) != 1)
        return;
    if (!platform::Keychain::save(kKeychainService, kKeychainAccount, key.toBase64().toStdString())) {
        platform::log::warning("store", "cannot keep the store key in the keychain");
        return;
    }
    k.sealing = key;
    k.opening.insert(k.opening.begin(), key);
    k.decided = true;
}

std::optional<QByteArray> sealKey()
{
    std::lock_guard<std::mutex> lock(keyMutex);
    load(true);
    return keys().sealing;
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
    std::vector<QByteArray> candidates;
    {
        std::lock_guard<std::mutex> lock(keyMutex);
        keys().sealedSeen = true;
        load(false);
        candidates = keys().opening;
    }
    for (const QByteArray &key : candidates) {
        unsigned char tag[kTagBytes];
        std::copy(packed.constData(), packed.constData() + kTagBytes, tag);
        const std::optional<QByteArray> clear = siv(key, false, purpose, packed.mid(kTagBytes), tag);
        if (clear && clear->startsWith(kMarker))
            return clear->mid(1).toStdString();
    }
    return std::nullopt;
}

Unreadable checkKey()
{
    std::lock_guard<std::mutex> lock(keyMutex);
    load(false);
    return keys().why;
}

std::optional<Unreadable> takeNotice()
{
    std::lock_guard<std::mutex> lock(keyMutex);
    Keys &k = keys();
    if (k.why == Unreadable::No || k.noticeTaken)
        return std::nullopt;
    k.noticeTaken = true;
    return k.why;
}

void noteStore(const std::string &file, const std::vector<std::pair<std::string, std::string>> &columns)
{
    std::lock_guard<std::mutex> lock(keyMutex);
    keys().stores[file] = columns;
}

Keeping keep(const std::optional<std::string> &clear, Purpose purpose)
{
    {
        std::lock_guard<std::mutex> lock(keyMutex);
        load(clear.has_value());
        if (keys().why != Unreadable::No)
            return {Keeping::Way::Hold, std::nullopt};
    }
    if (!clear)
        return {Keeping::Way::Write, std::nullopt};
    std::optional<std::string> sealed = seal(*clear, purpose);
    if (!sealed)
        return {};
    return {Keeping::Way::Write, std::move(sealed)};
}

void remember(const std::string &place, const Keeping &keeping, const std::optional<std::string> &clear)
{
    std::lock_guard<std::mutex> lock(keyMutex);
    if (keeping.way == Keeping::Way::Hold)
        keys().held[place] = clear;
    else
        keys().held.erase(place);
}

std::optional<std::string> openAt(const std::string &place, const std::optional<std::string> &stored, Purpose purpose)
{
    {
        std::lock_guard<std::mutex> lock(keyMutex);
        const auto it = keys().held.find(place);
        if (it != keys().held.end())
            return it->second;
    }
    if (!stored)
        return std::nullopt;
    return open(*stored, purpose);
}

bool holds(const std::string &place)
{
    std::lock_guard<std::mutex> lock(keyMutex);
    const auto it = keys().held.find(place);
    return it != keys().held.end() && it->second.has_value();
}

std::string place(const std::string &file, const std::string &where)
{
    return file + '\n' + where;
}

void forgetCachedKey()
{
    std::lock_guard<std::mutex> lock(keyMutex);
    Keys &k = keys();
    auto stores = std::move(k.stores);
    k = Keys {};
    k.stores = std::move(stores);
}

} // namespace StoreSecrets
