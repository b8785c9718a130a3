// The simulated cloud account server (see CloudApiServer.h).
#include "sim/CloudApiServer.h"
#include "sim/JsonInput.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace sim {

using nlohmann::json;

namespace {

// Drives the first part of each request. answer() looks the path up in this table and gives an
// unlisted one a 404, then operate() uses the same row to check the parameters and to decide
// whether an access token must name the account. A token row continues in operateAccount(), a row
// without one is handled in operate() itself. A new operation therefore needs a row here and a
// branch in the function that its token flag selects, placed before the code at that function's
// end, which takes whatever path is left.
struct OperationKeys {
    const char *path;
    // Parameters that must be present, though an empty value passes this check. "timestamp" and
    // "sign" are not listed because operate() demands them for every path. Optional ones such as
    // "validcode" or "mobile" are left out too and are read where they matter.
    std::vector<const char *> keys;
    bool token; // carries "accesstoken", checked before the operation
};

// The table is built once, on the first call, and shared by reference afterwards, so pointers to
// its rows stay valid for the whole run.
const std::vector<OperationKeys> &operations()
{
    static const std::vector<OperationKeys> table = {
        { "/user/login", { "username", "password", "phonetoken" }, false },
        { "/user/register", { "username", "password" }, false },
        { "/user/reset-password", { "username", "newpassword" }, false },
        { "/user/update-password", { "oldpassword", "newpassword", "accesstoken" }, true },
        { "/user/update-info", { "accesstoken" }, true },
        { "/device/bind", { "deviceid", "deviceaccount", "devicepassword", "accesstoken" }, true },
        { "/device/update-info", { "deviceid", "deviceaccount", "devicepassword", "accesstoken" }, true },
        { "/device/list", { "accesstoken", "updatetimestamp" }, true },
        { "/device/unbind", { "deviceid", "accesstoken" }, true },
        { "/device/exist", { "deviceid", "accesstoken" }, true },
        { "/service/list", { "accesstoken" }, true },
        { "/service/info", { "serviceid", "accesstoken" }, true },
        { "/service/bind", { "serviceid", "deviceid", "accesstoken", "devicetoken" }, true },
        { "/service/mobile-unbind", { "deviceid", "accesstoken", "validtype", "validcode" }, true },
        { "/tool/send-valid-code", { "target", "codetype" }, false },
        { "/tool/send-user-valid-code", { "accesstoken", "codetype" }, true },
    };
    return table;
}

// A refusal carries the error code alone, without "data". Successful replies are built where they
// arise, with error_code 0.
json code(int64_t errorCode)
{
    return json { { "error_code", errorCode } };
}

// A whole decimal number, or nothing.
std::optional<int64_t> number(const std::string &text)
{
    // At most 18 characters keeps the value within 64 bits, so the std::stoll below cannot
    // overflow and throw.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    // Skips one leading minus sign: "-5" is checked from index 1, while "-" alone leaves no digits
    // and is refused. A plus sign or a space fails the digit check.
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return std::nullopt;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9')
            return std::nullopt;
    return std::stoll(text);
}

// Eleven digits starting with 1, such as 13800138000. The leading 1 also rules out the minus sign
// that number() would accept.
bool isMobile(const std::string &t)
{
    return t.size() == 11 && t[0] == '1' && number(t).has_value();
}

bool isEmail(const std::string &t)
{
    const size_t at = t.find('@');
    return at != std::string::npos && at > 0 && t.find('.', at) != std::string::npos;
}

// Runs AES-128-ECB over the whole input with the library's default padding, in either direction.
// Nothing comes back when the key is not 16 bytes, or when decrypting input that is not whole
// blocks or whose padding does not fit, which is how a password encrypted under another key is
// usually noticed.
std::optional<std::string> aes(const std::string &key, bool encrypt, const std::string &in)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return std::nullopt;
    // Padding adds up to one 16-byte block when encrypting, so 32 spare bytes leave room for it;
    // the real length is set at the end from n + tail.
    std::string out(in.size() + 32, '\0');
    int n = 0;
    int tail = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.data());
    // The key size comes first because the cipher reads 16 bytes from k whatever the string holds.
    // The chain stops at the first failure, and the final step writes right behind the n bytes
    // already produced.
    bool ok = key.size() == 16 && EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, k, nullptr, encrypt ? 1 : 0) == 1
        && EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n,
               reinterpret_cast<const unsigned char *>(in.data()), int(in.size()))
            == 1
        && EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + n, &tail) == 1;
    // Freed before the result is looked at, so that the failure path releases the context as well.
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return std::nullopt;
    out.resize(size_t(n + tail));
    return out;
}

std::string toHex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // The cast matters where char is signed: a byte such as 0xAF would otherwise be negative
        // and index outside the digits. It gives "af".
        out.push_back(digits[(unsigned char)c >> 4]);
        out.push_back(digits[(unsigned char)c & 15]);
    }
    return out;
}

// The inverse of toHex, also taking capital digits. An odd length or a character that is no hex
// digit gives nothing; an empty text gives an empty string, which decryptPassword() refuses
// itself.
std::optional<std::string> fromHex(const std::string &hex)
{
    if (hex.size() % 2)
        return std::nullopt;
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned v = 0;
        // sscanf alone would accept a blank or a sign in the first place, reading " 5" as 5, so
        // both characters are checked as hex digits too.
        if (std::sscanf(hex.substr(i, 2).c_str(), "%2x", &v) != 1 || !isxdigit((unsigned char)hex[i])
            || !isxdigit((unsigned char)hex[i + 1]))
            return std::nullopt;
        out.push_back(char(v));
    }
    return out;
}

int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Without a configured token key, a random one is drawn for this object, so its tokens mean
// nothing to another server. With a configured key, a later server with the same key accepts them
// through signedTokenUser().
CloudApiServer::CloudApiServer(Keys keys) : keys_(std::move(keys))
{
    tokenKey_ = keys_.tokenKey;
    if (tokenKey_.empty()) {
        unsigned char bytes[32];
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            throw std::runtime_error("no random bytes for the token key");
        tokenKey_.assign(reinterpret_cast<const char *>(bytes), sizeof bytes);
    }
}

std::string CloudApiServer::tokenSignature(const std::string &body) const
{
    return signatureWith(tokenKey_, body);
}

// The first half of the HMAC: a token must fit, with its terminating zero,
// the 64-byte slot of the device and file-server commands that carry it.
std::string CloudApiServer::signatureWith(const std::string &tokenKey, const std::string &body)
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), tokenKey.data(), int(tokenKey.size()), reinterpret_cast<const unsigned char *>(body.data()),
        body.size(), mac, &size);
    // 16 bytes become 32 hex digits. With "tok-", a 16-digit nonce and two dashes a token is 54
    // characters plus the user ID: 60 for 900001. IDs of up to nine digits keep it within 63
    // characters and the zero.
    return toHex(std::string(reinterpret_cast<const char *>(mac), std::min<size_t>(size, 16)));
}

// Checks a token by its signature alone, without the token table, and returns the user ID written
// in it. Whether that account exists is left to the caller.
std::optional<int64_t> CloudApiServer::signedTokenUser(const std::string &tokenKey, const std::string &token)
{
    // The signature follows the last dash and the ID lies between "tok-" and the next dash. In
    // "tok-900001-" with a 16-digit nonce, idEnd is 10 and cut is 27; if both were the same dash,
    // the token would have no nonce.
    const size_t cut = token.rfind('-');
    const size_t idStart = 4;
    const size_t idEnd = token.find('-', idStart);
    if (tokenKey.empty() || token.rfind("tok-", 0) != 0 || cut == std::string::npos || idEnd == cut
        || idEnd == std::string::npos)
        return std::nullopt;
    const std::string expected = signatureWith(tokenKey, token.substr(0, cut));
    const std::string given = token.substr(cut + 1);
    // CRYPTO_memcmp compares exactly the given number of bytes, so the lengths must be known to be
    // equal first. Its running time does not depend on where the texts differ.
    if (given.size() != expected.size() || CRYPTO_memcmp(given.data(), expected.data(), given.size()) != 0)
        return std::nullopt;
    try {
        // Reached only with a matching signature. An empty or too large ID makes stoll throw,
        // which counts as no user.
        return std::stoll(token.substr(idStart, idEnd - idStart));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Signs "tok-", the ID and a random nonce, and records the token as valid. The nonce makes two
// logins of one user yield different tokens. The caller must hold mutex_, and the account is not
// looked up here.
std::string CloudApiServer::newToken(int64_t userID)
{
    unsigned char nonce[8];
    if (RAND_bytes(nonce, sizeof nonce) != 1)
        throw std::runtime_error("no random bytes for a token");
    const std::string body
        = "tok-" + std::to_string(userID) + "-" + toHex(std::string(reinterpret_cast<const char *>(nonce), sizeof nonce));
    const std::string token = body + "-" + tokenSignature(body);
    tokens_[token] = Token { userID, false };
    return token;
}

std::string CloudApiServer::md5Hex(const std::string &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
    return toHex(std::string(reinterpret_cast<const char *>(digest), size));
}

// Gives the form in which clients send a password: the 8 characters of "demo1234" pad to one
// 16-byte block and become 32 hex digits. An empty result means the encryption failed, for
// instance because the password key is not 16 bytes long.
std::string CloudApiServer::encryptPassword(const std::string &password) const
{
    return toHex(aes(keys_.passwordKey, true, password).value_or(""));
}

// Nothing comes back for text that is empty, not hex or not decryptable with the password key; the
// operations turn that into error 21004.
std::optional<std::string> CloudApiServer::decryptPassword(const std::string &hex) const
{
    const std::optional<std::string> bytes = fromHex(hex);
    if (!bytes || bytes->empty())
        return std::nullopt;
    return aes(keys_.passwordKey, false, *bytes);
}

// ID 0 asks for the next free number. An ID already in use replaces the account's data but keeps
// its devices and list time stamp.
int64_t CloudApiServer::addAccount(CloudAccount account)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (account.userID == 0)
        account.userID = nextUserID_;
    // Moves the counter past an ID chosen by the caller, so that a later registration cannot take
    // it: after 900001 the next one is at least 900002.
    nextUserID_ = std::max(nextUserID_, account.userID + 1);
    // Copied first, because the next statement moves the account away.
    const int64_t id = account.userID;
    accounts_[id].data = std::move(account);
    return id;
}

// Expects an ID that addAccount() returned, since the map lookup creates an empty account for an
// unknown one. The list time stamp stays as it is, unlike for a device bound by a request.
void CloudApiServer::addDevice(int64_t userID, CloudDevice device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    accounts_[userID].devices.push_back(std::move(device));
}

// Fills in only the service's side of a binding. When the service names a device, the caller must
// also put the returned ID into that device's serviceID, as registerRole() does.
int64_t CloudApiServer::addService(int64_t userID, CloudServiceRecord service)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (service.serviceID == 0)
        service.serviceID = nextServiceID_;
    nextServiceID_ = std::max(nextServiceID_, service.serviceID + 1);
    const int64_t id = service.serviceID;
    serviceOwners_[id] = userID;
    services_[id] = std::move(service);
    return id;
}

void CloudApiServer::expireTokens()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto &entry : tokens_)
        entry.second.expired = true;
    // Marking the table is not enough, as a signed token that is not in it would still be accepted
    // by byToken(). The flag shuts that way too, while tokens made after this call go into the
    // table unexpired and work.
    signedTokensExpired_ = true;
}

// Makes "/device/bind" answer the given error for this device in whatever account asks; error code
// 0 lifts the refusal.
void CloudApiServer::refuseBinding(int64_t deviceID, int64_t errorCode)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (errorCode == 0)
        bindRefusals_.erase(deviceID);
    else
        bindRefusals_[deviceID] = errorCode;
}

std::string CloudApiServer::issueToken(int64_t userID)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return newToken(userID);
}

std::vector<CloudApiRequest> CloudApiServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Matches the user name only, whereas findAccount(), used by the operations, also accepts the
// e-mail address or mobile number.
std::optional<CloudAccount> CloudApiServer::account(const std::string &username) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto &entry : accounts_)
        if (entry.second.data.username == username)
            return entry.second.data;
    return std::nullopt;
}

std::vector<CloudDevice> CloudApiServer::devices(int64_t userID) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = accounts_.find(userID);
    return it == accounts_.end() ? std::vector<CloudDevice>() : it->second.devices;
}

std::optional<CloudServiceRecord> CloudApiServer::serviceRecord(int64_t serviceID) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = services_.find(serviceID);
    return it == services_.end() ? std::nullopt : std::optional<CloudServiceRecord>(it->second);
}

int64_t CloudApiServer::listTimestamp(int64_t userID) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = accounts_.find(userID);
    return it == accounts_.end() ? 0 : it->second.listTimestamp;
}

// Returns the latest code for the target even when it has expired, as the expiry is judged only in
// codeCheck().
std::optional<std::string> CloudApiServer::validCodeSentTo(const std::string &target) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = codes_.find(target);
    return it == codes_.end() ? std::nullopt : std::optional<std::string>(it->second.code);
}

// The clock decides when verification codes expire. The window for request time stamps follows the
// system time instead. It is called with mutex_ held, so it must not call back into a method that
// locks.
void CloudApiServer::setClock(Clock clock)
{
    std::lock_guard<std::mutex> lock(mutex_);
    clock_ = std::move(clock);
}

void CloudApiServer::setMailbox(const std::string &path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    mailbox_ = path;
}

// Reads the file that newCode() appends to, one JSON object per line, and keeps going to the end
// so that the newest code for the target wins. A file that cannot be opened gives nothing.
std::optional<std::string> CloudApiServer::codeInMailbox(const std::string &path, const std::string &target)
{
    std::ifstream in(path);
    std::optional<std::string> found;
    std::string line;
    while (std::getline(in, line)) {
        const json letter = parseJsonInput(line);
        if (letter.is_object() && letter.value("target", std::string()) == target && letter.contains("code")
            && letter.at("code").is_string())
            found = letter.at("code").get<std::string>();
    }
    return found;
}

int64_t CloudApiServer::now() const
{
    return clock_ ? clock_() : nowSeconds();
}

// The handler holds a share of the server and so keeps it alive as long as the handler exists.
// This needs an object already owned by a std::shared_ptr; otherwise shared_from_this() throws.
HttpServer::Handler CloudApiServer::handler()
{
    std::shared_ptr<CloudApiServer> self = shared_from_this();
    return [self](const HttpRequest &request) { return self->answer(request); };
}

// Handles one request at a time: the lock is held from the language choice to the log entry.
// Everything called from operate() runs under it and must use the unlocked helpers, because
// locking mutex_ a second time would deadlock.
HttpReply CloudApiServer::answer(const HttpRequest &request)
{
    bool known = false;
    for (const OperationKeys &op : operations())
        known = known || request.path == op.path;
    // Such requests return before the log and do not appear in requests(). The check also ensures
    // that operate() finds a row for its path.
    if (!known || request.method != "POST")
        return { 404, "text/plain", "not found" };

    CloudApiRequest seen;
    seen.path = request.path;
    seen.body = request.body;
    seen.params = decodeQuery(request.body);
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept as a member for inLanguage(), which is reached deep inside the operation. It must be
    // set under the lock, or another request could change the language midway.
    chinese_ = asksForChinese(request);
    const json reply = operate(request.path, seen.params);
    seen.errorCode = reply.value("error_code", int64_t(0));
    requests_.push_back(std::move(seen));
    return HttpReply::json(reply.dump());
}

// Checks in a fixed order: time stamp and signature present, signature, time window, required
// parameters, then the token. A request with several faults gets the code of the first one.
json CloudApiServer::operate(const std::string &path, const Params &given)
{
    if (!given.count("timestamp") || !given.count("sign"))
        return code(10003);
    // A copy of its own, since "sign" is removed and reading an absent optional parameter with []
    // inserts an empty text.
    Params p = given;
    const std::string sign = p["sign"];
    p.erase("sign");
    std::string signString;
    // Joins the decoded parameters as "a=1&b=2" in the order Params yields them, then appends the
    // API key and takes the MD5. "sign" had to go first because it cannot cover itself. Extra
    // parameters count too, so the client must sign everything it sends.
    for (const auto &[key, value] : p)
        signString += (signString.empty() ? "" : "&") + key + "=" + value;
    if (md5Hex(signString + keys_.apiKey) != sign)
        return code(10001);
    const std::optional<int64_t> stamp = number(p["timestamp"]);
    // The stamp may be off by timestampWindow seconds in either direction, and exactly that much
    // still passes.
    if (!stamp || std::llabs(*stamp - nowSeconds()) > keys_.timestampWindow)
        return code(10002);
    const OperationKeys *op = nullptr;
    for (const OperationKeys &o : operations())
        if (path == o.path)
            op = &o;
    for (const char *key : op->keys)
        if (!p.count(key))
            return code(10003);
    if (op->token) {
        bool expired = false;
        // An unknown token, an expired one and one whose account is gone all lead to the same 401.
        Account *account = byToken(p["accesstoken"], &expired);
        if (!account)
            return code(401);
        return operateAccount(path, p, *account);
    }

    if (path == "/tool/send-valid-code") {
        const std::string &target = p["target"];
        const std::string &type = p["codetype"];
        if (type != "reg" && type != "resetpwd" && type != "unbindservice" && type != "updateuserinfo")
            return code(10006);
        if (!isMobile(target) && !isEmail(target))
            return code(21002);
        // A registration code needs a target that is not yet taken, a reset code one that is. The
        // other two types are sent without looking for an account.
        if (type == "reg" && findAccount(target))
            return code(21003);
        if (type == "resetpwd" && !findAccount(target))
            return code(21005);
        newCode(target, type);
        return json { { "error_code", 0 }, { "data", json::object() } };
    }
    if (path == "/user/login") {
        const std::optional<std::string> password = decryptPassword(p["password"]);
        if (!password)
            return code(21004);
        // The "username" here may also be the account's e-mail address or mobile number. The
        // activation check comes last, so 21008 is answered only to a correct password.
        Account *account = findAccount(p["username"]);
        if (!account)
            return code(21005);
        if (account->data.password != *password)
            return code(21006);
        if (!account->data.activated)
            return code(21008);
        const std::string token = newToken(account->data.userID);
        return json { { "error_code", 0 }, { "data", userData(*account, token) } };
    }
    if (path == "/user/register") {
        const std::optional<std::string> password = decryptPassword(p["password"]);
        if (!password)
            return code(21004);
        // The length is that of the decrypted password; the hex text is 32 or 64 digits for the
        // lengths allowed here.
        if (password->size() < 6 || password->size() > 16)
            return code(21004);
        const std::string &name = p["username"];
        // The presence of "mobile" alone selects the kind of account, not its value; the number
        // itself is taken from "username".
        const bool byMobile = p.count("mobile") > 0;
        if (byMobile ? !isMobile(name) : !isEmail(name))
            return code(21002);
        if (findAccount(name))
            return code(21003);
        if (byMobile)
            if (const int64_t refused = codeCheck(name, p["validcode"]))
                return code(refused);
        CloudAccount a;
        a.userID = nextUserID_++;
        a.username = name;
        a.password = *password;
        (byMobile ? a.mobile : a.email) = name;
        // An e-mail account waits for the link in its activation mail.
        a.activated = byMobile;
        // Without a storage port the account keeps the default port of CloudAccount.
        if (!storagePort_.empty())
            a.ecsPort = storagePort_;
        accounts_[a.userID].data = a;
        return json { { "error_code", 0 }, { "data", { { "user_id", a.userID } } } };
    }
    // "/user/reset-password"
    const std::optional<std::string> password = decryptPassword(p["newpassword"]);
    if (!password)
        return code(21004);
    Account *account = findAccount(p["username"]);
    if (!account)
        return code(21005);
    if (p["validtype"] == "mobile")
        if (const int64_t refused = codeCheck(p["username"], p["validcode"]))
            return code(refused);
    account->data.password = *password;
    return json { { "error_code", 0 }, { "data", json::object() } };
}

// Carries out the operations that act for a logged-in user. The account reference points into
// accounts_, so mutex_ must stay held, and the parameters have already passed the checks of
// operate().
json CloudApiServer::operateAccount(const std::string &path, const Params &given, Account &account)
{
    Params p = given;
    // A missing device ID counts as 0, meaning no device, so operations without one pass. Text
    // that is no number, or a negative one, is refused for every operation, even one that does not
    // use it.
    const std::optional<int64_t> deviceID = p.count("deviceid") ? number(p["deviceid"]) : std::optional<int64_t>(0);
    if (!deviceID || *deviceID < 0)
        return code(10006);
    // May be null, and each branch that needs a device checks it. It points into account.devices,
    // so it must not be used once a device has been added or erased.
    CloudDevice *device = findDevice(account, *deviceID);
    const json done = { { "error_code", 0 }, { "data", json::object() } };

    if (path == "/user/update-password") {
        const std::optional<std::string> oldPassword = decryptPassword(p["oldpassword"]);
        const std::optional<std::string> newPassword = decryptPassword(p["newpassword"]);
        if (!oldPassword || !newPassword)
            return code(21004);
        if (*oldPassword != account.data.password)
            return code(21007);
        account.data.password = *newPassword;
        return done;
    }
    if (path == "/user/update-info") {
        // The code for a new mobile number is checked before any field is written, so a refused
        // request leaves the account untouched.
        if (p.count("mobile"))
            if (const int64_t refused = codeCheck(p["mobile"], p["validcode"]))
                return code(refused);
        if (p.count("username"))
            account.data.username = p["username"];
        if (p.count("email"))
            account.data.email = p["email"];
        if (p.count("mobile"))
            account.data.mobile = p["mobile"];
        return json { { "error_code", 0 }, { "data", userData(account, p["accesstoken"]) } };
    }
    if (path == "/device/bind") {
        if (*deviceID == 0)
            return code(10006);
        // A refusal set by refuseBinding() comes before the check for a device already in the
        // account.
        if (const auto refused = bindRefusals_.find(*deviceID); refused != bindRefusals_.end())
            return code(refused->second);
        if (device)
            return code(10004);
        // The new device starts with no service and no name. 10004 above concerns this account
        // only; other accounts may hold the same device.
        account.devices.push_back(CloudDevice { *deviceID, p["deviceaccount"], p["devicepassword"], 0, "" });
        return bumped(account);
    }
    if (path == "/device/update-info") {
        if (!device)
            return code(22001);
        device->account = p["deviceaccount"];
        device->passwordBase64 = p["devicepassword"];
        return bumped(account);
    }
    if (path == "/device/list") {
        const std::optional<int64_t> since = number(p["updatetimestamp"]);
        if (!since)
            return code(10006);
        // The client sends the stamp of the list it holds, and 10007 tells it that this is still
        // current. Any other value, even a higher one, gets the whole list.
        if (*since == account.listTimestamp)
            return code(10007);
        // An account without devices has no list to give.
        if (account.devices.empty())
            return code(22001);
        json list = json::array();
        for (const CloudDevice &d : account.devices)
            list.push_back({ { "device_id", d.deviceID }, { "device_account", d.account },
                { "device_password", d.passwordBase64 }, { "service_id", d.serviceID }, { "name", d.name } });
        return json { { "error_code", 0 }, { "update_timestamp", account.listTimestamp }, { "data", list } };
    }
    if (path == "/device/unbind") {
        if (!device)
            return code(22001);
        // Frees the user's services bound to the device before the device goes; otherwise they
        // would keep naming it and "/service/bind" would refuse them to other devices with 23003.
        for (auto &entry : services_)
            if (serviceOwners_[entry.first] == account.data.userID && entry.second.deviceID == *deviceID)
                entry.second.deviceID = 0;
        std::erase_if(account.devices, [&](const CloudDevice &d) { return d.deviceID == *deviceID; });
        return bumped(account);
    }
    if (path == "/device/exist")
        return device ? done : code(22001);
    if (path == "/service/list") {
        json list = json::array();
        for (const auto &entry : services_)
            if (serviceOwners_[entry.first] == account.data.userID)
                list.push_back(serviceData(entry.second));
        return json { { "error_code", 0 }, { "data", list } };
    }
    if (path == "/tool/send-user-valid-code") {
        const std::string &type = p["codetype"];
        if (type != "reg" && type != "resetpwd" && type != "unbindservice" && type != "updateuserinfo")
            return code(10006);
        // The mobile number is preferred and the e-mail address is the fallback. The code is filed
        // under that address, and a later check must look it up there.
        newCode(account.data.mobile.empty() ? account.data.email : account.data.mobile, type);
        return done;
    }
    if (path == "/service/mobile-unbind") {
        if (!device)
            return code(22001);
        if (device->serviceID == 0)
            return code(23002);
        if (p["validtype"] == "mobile" ? !codeMatches(account.data.mobile, p["validcode"])
                                       : account.data.email.empty())
            return code(20001);
        // Clears the service's side first, while the device still holds its ID. The count() keeps
        // [] from creating an empty service when the ID is not in the table.
        if (services_.count(device->serviceID))
            services_[device->serviceID].deviceID = 0;
        device->serviceID = 0;
        return bumped(account);
    }
    // The two operations on one service.
    const std::optional<int64_t> serviceID = number(p["serviceid"]);
    if (!serviceID)
        return code(10006);
    const auto service = services_.find(*serviceID);
    // A service of another user is answered like one that does not exist.
    if (service == services_.end() || serviceOwners_[*serviceID] != account.data.userID)
        return code(23001);
    if (path == "/service/info")
        return json { { "error_code", 0 }, { "data", serviceData(service->second) } };
    // "/service/bind"
    if (!device)
        return code(22001);
    // Either side may be free or already hold this very partner, so repeating a binding succeeds.
    // A service on another device gives 23003, a device with another service 23004.
    if (service->second.deviceID != 0 && service->second.deviceID != *deviceID)
        return code(23003);
    if (device->serviceID != 0 && device->serviceID != *serviceID)
        return code(23004);
    if (p["devicetoken"].empty())
        return code(23005);
    // The link is stored on both sides, and the unbinding operations rely on that to clear both.
    service->second.deviceID = *deviceID;
    device->serviceID = *serviceID;
    return done;
}

// Finds the first account whose user name, e-mail address or mobile number equals the name. The
// result points into accounts_ and holds only while the caller has mutex_.
CloudApiServer::Account *CloudApiServer::findAccount(const std::string &name)
{
    // Accounts without an e-mail address or mobile number store an empty text, which an empty name
    // would match.
    if (name.empty())
        return nullptr;
    for (auto &entry : accounts_) {
        const CloudAccount &a = entry.second.data;
        if (a.username == name || a.email == name || a.mobile == name)
            return &entry.second;
    }
    return nullptr;
}

CloudApiServer::Account *CloudApiServer::byToken(const std::string &token, bool *expired)
{
    auto it = tokens_.find(token);
    if (it == tokens_.end()) {
        // Not issued here: accepted when this key signed it ("tok-<user
        // ID>-<nonce>-<signature>"), as a server that restarted would.
        const std::optional<int64_t> userID = signedTokensExpired_ ? std::nullopt : signedTokenUser(tokenKey_, token);
        if (!userID)
            return nullptr;
        // Entered into the table so that a later expireTokens() reaches it like the tokens issued
        // here.
        it = tokens_.emplace(token, Token { *userID, false }).first;
    }
    *expired = it->second.expired;
    if (it->second.expired)
        return nullptr;
    // A token can outlive its account, for instance when restore() replaces the accounts, and then
    // names nobody.
    const auto account = accounts_.find(it->second.userID);
    return account == accounts_.end() ? nullptr : &account->second;
}

CloudDevice *CloudApiServer::findDevice(Account &account, int64_t deviceID)
{
    for (CloudDevice &d : account.devices)
        if (d.deviceID == deviceID)
            return &d;
    return nullptr;
}

// Keeps one code per target: a new one replaces the old, whatever type either was sent for. The
// type goes only into the mailbox line. The caller must hold mutex_.
std::string CloudApiServer::newCode(const std::string &target, const std::string &codeType)
{
    // Six random digits, as a real server sends them: no run repeats the
    // last one's, and a new code never equals the one it replaces.
    std::string c;
    const auto last = codes_.find(target);
    do {
        uint32_t r = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char *>(&r), sizeof r) != 1)
            throw std::runtime_error("no random bytes for a verification code");
        // The remainder is 0 to 899999, so the code has six digits without a leading zero: r =
        // 4294967295 leaves 167295 and gives "267295".
        c = std::to_string(100000 + r % 900000);
    } while (last != codes_.end() && last->second.code == c);
    const int64_t expires = now() + keys_.validCodeSeconds;
    codes_[target] = SentCode { c, expires };
    if (!mailbox_.empty()) {
        // Appends one JSON line per code. The stream closes at the end of this block, so a reader
        // finds the line once the request is answered. The code is already stored, and a file that
        // cannot be opened does not stop the operation.
        std::ofstream out(mailbox_, std::ios::app);
        out << json { { "target", target }, { "codetype", codeType }, { "code", c }, { "expires", expires } }.dump()
            << '\n';
    }
    return c;
}

// Returns 0 for a good code, 20001 when none was sent to the target or the text differs, and 20002
// when it matches but is too old. An absent parameter arrives as an empty text and gives 20001.
int64_t CloudApiServer::codeCheck(const std::string &target, const std::string &c) const
{
    const auto it = codes_.find(target);
    if (it == codes_.end() || c.empty() || it->second.code != c)
        return 20001;
    // The last second still counts: a code sent at 1000 with a lifetime of 300 passes at 1300 and
    // is expired at 1301.
    return now() > it->second.expires ? 20002 : 0;
}

// Shared by the login and "/user/update-info", which hands back the token it was called with. Both
// storage server entries carry the same address and port.
json CloudApiServer::userData(const Account &account, const std::string &token) const
{
    const CloudAccount &a = account.data;
    return { { "user_id", a.userID }, { "is_open_service", 1 }, { "update_timestamp", account.listTimestamp },
        { "username", a.username }, { "email", a.email }, { "mobile", a.mobile }, { "ecs_ip", a.ecsIP },
        { "ecs_port", a.ecsPort }, { "ecs_ip2", a.ecsIP }, { "ecs_port2", a.ecsPort }, { "access_token", token } };
}

std::string CloudApiServer::inLanguage(const std::string &text) const
{
    // The server's own names in Chinese, for a request that asks for it.
    static const std::map<std::string, std::string> chinese = { { "7-day cloud recording", "7天云录像" },
        { "30-day cloud recording", "30天云录像" }, { "bound", "已绑定" }, { "not bound", "未绑定" } };
    // Without Chinese the search is skipped, and a text that is not in the table comes back
    // unchanged, so an introduction of the caller's own stays as written.
    const auto it = chinese_ ? chinese.find(text) : chinese.end();
    return it == chinese.end() ? text : it->second;
}

// The binding status is derived from the device ID rather than stored: 20 and "bound" for a
// device, 10 and "not bound" for ID 0. The two cannot disagree.
json CloudApiServer::serviceData(const CloudServiceRecord &s) const
{
    return { { "service_id", s.serviceID }, { "product_id", s.productID }, { "begin_time", s.beginTime },
        { "end_time", s.endTime }, { "record_save_day", s.recordSaveDay }, { "record_resolution", 20 },
        { "record_resolution_name", "720P" }, { "device_id", s.deviceID }, { "bind_status", s.deviceID ? 20 : 10 },
        { "bind_status_name", inLanguage(s.deviceID ? "bound" : "not bound") },
        { "introduction", inLanguage(s.introduction) } };
}

// Every change of the device list made by a request that should reach clients ends here. With the
// stamp going from 5 to 6, a client asking with 5 gets the new list instead of 10007.
json CloudApiServer::bumped(Account &account)
{
    ++account.listTimestamp;
    return { { "error_code", 0 }, { "update_timestamp", account.listTimestamp }, { "data", json::object() } };
}

// Writes what restore() reads, under the same key names, so a field must be added in both. Tokens,
// verification codes and the request log are not kept, nor is the storage address.
json CloudApiServer::state() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    json accounts = json::array();
    for (const auto &[id, account] : accounts_) {
        const CloudAccount &a = account.data;
        json devices = json::array();
        for (const CloudDevice &d : account.devices)
            devices.push_back({ { "deviceId", d.deviceID }, { "account", d.account },
                { "passwordBase64", d.passwordBase64 }, { "serviceId", d.serviceID }, { "name", d.name } });
        accounts.push_back({ { "userId", a.userID }, { "username", a.username }, { "password", a.password },
            { "email", a.email }, { "mobile", a.mobile }, { "activated", a.activated },
            { "listTimestamp", account.listTimestamp }, { "devices", devices } });
    }
    json services = json::array();
    for (const auto &[id, v] : services_) {
        const auto owner = serviceOwners_.find(id);
        services.push_back({ { "serviceId", v.serviceID }, { "owner", owner == serviceOwners_.end() ? 0 : owner->second },
            { "productId", v.productID }, { "beginTime", v.beginTime }, { "endTime", v.endTime },
            { "recordSaveDay", v.recordSaveDay }, { "deviceId", v.deviceID }, { "introduction", v.introduction } });
    }
    return { { "accounts", accounts }, { "services", services } };
}

bool CloudApiServer::restore(const json &kept, std::string *why)
{
    // Everything is read before anything changes: a state that is not whole
    // leaves the server as it was.
    std::map<int64_t, Account> accounts;
    std::map<int64_t, CloudServiceRecord> services;
    std::map<int64_t, int64_t> owners;
    std::string storagePort;
    {
        // Only the port is copied under this lock. The parsing below works on local data, so
        // requests are not held up by it.
        std::lock_guard<std::mutex> lock(mutex_);
        storagePort = storagePort_;
    }
    try {
        // at() and get() throw on a missing key or a wrong type, and the catch below turns this
        // into a refusal of the whole state.
        const auto text = [](const json &o, const char *key) { return o.at(key).get<std::string>(); };
        const auto whole = [](const json &o, const char *key) { return o.at(key).get<int64_t>(); };
        for (const json &a : kept.at("accounts")) {
            Account account;
            CloudAccount &d = account.data;
            d.userID = whole(a, "userId");
            d.username = text(a, "username");
            d.password = text(a, "password");
            d.email = text(a, "email");
            d.mobile = text(a, "mobile");
            d.activated = a.at("activated").get<bool>();
            // The port belongs to the current run and is not in the kept state, so
            // setStoragePort() has to be called before restore().
            if (!storagePort.empty())
                d.ecsPort = storagePort;
            account.listTimestamp = whole(a, "listTimestamp");
            for (const json &v : a.at("devices"))
                account.devices.push_back(CloudDevice { whole(v, "deviceId"), text(v, "account"),
                    text(v, "passwordBase64"), whole(v, "serviceId"), text(v, "name") });
            // An ID must be above 0, since 0 means "assign one" in addAccount(), and emplace()
            // reports one that occurs twice.
            if (d.userID <= 0 || !accounts.emplace(d.userID, std::move(account)).second)
                throw std::invalid_argument("an account's user ID is not one of its own");
        }
        for (const json &v : kept.at("services")) {
            CloudServiceRecord r;
            r.serviceID = whole(v, "serviceId");
            r.productID = whole(v, "productId");
            r.beginTime = text(v, "beginTime");
            r.endTime = text(v, "endTime");
            r.recordSaveDay = whole(v, "recordSaveDay");
            r.deviceID = whole(v, "deviceId");
            r.introduction = text(v, "introduction");
            if (r.serviceID <= 0 || !services.emplace(r.serviceID, r).second)
                throw std::invalid_argument("a service's ID is not one of its own");
            owners[r.serviceID] = whole(v, "owner");
        }
    } catch (const std::exception &e) {
        if (why)
            *why = e.what();
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    accounts_ = std::move(accounts);
    services_ = std::move(services);
    serviceOwners_ = std::move(owners);
    // The maps are ordered, so the last key is the highest: with 900004 kept, the next account
    // gets 900005. An empty state starts at the usual first number.
    nextUserID_ = std::max<int64_t>(900001, accounts_.empty() ? 0 : accounts_.rbegin()->first + 1);
    nextServiceID_ = std::max<int64_t>(7001, services_.empty() ? 0 : services_.rbegin()->first + 1);
    return true;
}

// Applies to accounts registered or restored afterwards; those already present keep their port.
void CloudApiServer::setStoragePort(std::string port)
{
    std::lock_guard<std::mutex> lock(mutex_);
    storagePort_ = std::move(port);
}

// Builds the server of a "cloud-api" peer from its options, then fills it either from kept state
// or from the accounts and cameras configured. An option that does not fit throws
// std::invalid_argument instead of starting a half-configured server.
void CloudApiServer::registerRole(RoleRegistry &roles)
{
    roles.addHttp("cloud-api", [](const PeerContext &ctx) -> HttpServer::Handler {
        const json &o = ctx.spec.options;
        Keys keys;
        keys.apiKey = textOption(o, "apiKey", keys.apiKey);
        keys.passwordKey = textOption(o, "passwordKey", keys.passwordKey);
        keys.tokenKey = textOption(o, "tokenKey", keys.tokenKey);
        if (o.contains("validCodeSeconds")) {
            if (!o.at("validCodeSeconds").is_number_integer() || o.at("validCodeSeconds").get<int64_t>() < 1)
                throw std::invalid_argument("\"validCodeSeconds\" must be a whole number above 0");
            keys.validCodeSeconds = o.at("validCodeSeconds").get<int64_t>();
        }
        // AES-128 needs exactly this length; with any other, every password operation would fail
        // later with 21004.
        if (keys.passwordKey.size() != 16)
            throw std::invalid_argument("\"passwordKey\" must have 16 characters");
        auto server = std::make_shared<CloudApiServer>(keys);
        // Without the option, WQSIM_MAILBOX names the file (the demo run
        // sets it, so its user can read the codes).
        const char *mailbox = std::getenv("WQSIM_MAILBOX");
        server->setMailbox(textOption(o, "mailbox", mailbox ? mailbox : ""));

        // The port comes from the "ecsPort" option if given, else from the fleet's "cloud-storage"
        // peer, else it is 4000.
        std::string ecsPort = "4000";
        if (const PeerInfo *storage = ctx.fleet.find("cloud-storage"))
            ecsPort = std::to_string(storage->port);
        ecsPort = textOption(o, "ecsPort", ecsPort);
        server->setStoragePort(ecsPort);
        // In a fleet that keeps its state, the server keeps its own.
        ctx.fleet.keepState(ctx.spec.name, [server] { return server->state(); });
        // Whole kept state wins over the "accounts" and "boundDevices" options, which are then not
        // read. State that restore() refuses is logged, and the server is filled as on a first
        // start.
        if (const json kept = ctx.fleet.keptState(ctx.spec.name); !kept.is_null()) {
            std::string why;
            if (server->restore(kept, &why))
                return server->handler();
            ctx.fleet.log("fleet state: " + ctx.spec.name + " kept no whole state (" + why + "): it starts fresh");
        }
        json accounts = o.contains("accounts")
            ? o.at("accounts")
            : json::array({ { { "username", "13800138000" }, { "password", "demo1234" }, { "mobile", "13800138000" },
                { "userId", 900001 } } });
        if (!accounts.is_array())
            throw std::invalid_argument("\"accounts\" must be a list");
        // Remembers the first account, which owns all services and cameras added below. With an
        // empty account list none are added.
        int64_t first = 0;
        for (const json &a : accounts) {
            if (!a.is_object() || !a.contains("username") || !a.at("username").is_string()
                || !a.contains("password") || !a.at("password").is_string())
                throw std::invalid_argument("an account needs a \"username\" and a \"password\" text");
            CloudAccount account;
            account.username = a.at("username").get<std::string>();
            account.password = a.at("password").get<std::string>();
            account.email = a.value("email", std::string());
            account.mobile = a.value("mobile", std::string());
            account.userID = a.value("userId", int64_t(0));
            account.activated = a.value("activated", true);
            account.ecsPort = ecsPort;
            const int64_t id = server->addAccount(account);
            if (!first)
                first = id;
        }
        std::set<int64_t> bound; // cameras that hold a running service of their own
        if (o.contains("boundDevices")) {
            if (!o.at("boundDevices").is_array())
                throw std::invalid_argument("\"boundDevices\" must be a list of device IDs");
            for (const json &id : o.at("boundDevices")) {
                if (!id.is_number_integer())
                    throw std::invalid_argument("\"boundDevices\" must be a list of device IDs");
                bound.insert(id.get<int64_t>());
            }
        }
        if (first) {
            // The unbound service first, so that it keeps its number.
            server->addService(first, CloudServiceRecord {});
            for (const auto &camera : ctx.fleet.cameras()) {
                const CameraData data = camera->snapshot();
                if (!data.listed)
                    continue; // on the LAN only, not in the account
                const std::string bytes = data.password;
                // Base64 turns each started group of 3 bytes into 4 characters, and
                // EVP_EncodeBlock adds a zero byte. A password of 8 bytes needs 12 + 1 = 13, and
                // the resize to the returned length of 12 drops the zero.
                std::string base64((bytes.size() + 2) / 3 * 4 + 1, '\0');
                base64.resize(size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char *>(base64.data()),
                    reinterpret_cast<const unsigned char *>(bytes.data()), int(bytes.size()))));
                int64_t serviceID = 0;
                // The service is added before the device because its number is known only then.
                // Both ends of the link are filled in this way, as after "/service/bind"; other
                // cameras keep service 0, which means none.
                if (bound.count(data.deviceId)) {
                    CloudServiceRecord service;
                    service.deviceID = data.deviceId;
                    serviceID = server->addService(first, service);
                }
                server->addDevice(first, CloudDevice { data.deviceId, data.user, base64, serviceID, data.name });
            }
        }
        return server->handler();
    });
}

} // namespace sim
