// The simulated cloud account server: the web API that the client posts its
// account, device-list, storage-service and verification-code operations to.
// One server state behind an HttpServer handler (role "cloud-api").
//
// Every request is a form POST to one of sixteen paths. The server reads the
// body as a servlet container does ("&" between pairs, "+" a space, %XX a
// byte), then checks, in this order, and answers JSON with "error_code":
//   - "timestamp" and "sign" present, else 10003;
//   - the sign: MD5 (lower-case hex) of the other pairs sorted by key in
//     byte order, joined as key=value&... with their decoded values, then
//     the API key; else 10001;
//   - the timestamp within the window around the server's clock, else 10002;
//   - the operation's own keys present (an empty value counts), else 10003;
//   - the access token, where the operation carries one: unknown or made to
//     expire gives 401;
// then does the operation. Passwords arrive as hex of AES-128-ECB (PKCS#7)
// under the password key; one that does not decrypt gives 21004.
//
// It keeps accounts (activated or not), tokens, each account's devices with
// their Base64 passwords and the list timestamp (a list asked for with the
// current timestamp gives 10007, one without devices 22001), storage services with their bindings
// (a service bound elsewhere 23003, a device that has another service 23004,
// no device token 23005), and the verification codes it sent. A code is kept
// per mobile number or e-mail address (a new one replaces the last) for
// Keys::validCodeSeconds by the server's replaceable clock; register, reset
// and the other coded operations answer 20001 for another code and 20002 for
// the right one past its time. Each code sent is also appended to the
// mailbox file when one is set, as the text message or mail would carry it,
// so that a test or a demo user outside the process can read it. Replies of
// bind, update, unbind and service unbind carry "update_timestamp"; the
// others "data". A request whose Accept-Language puts Chinese first gets the
// service's names (its plan, its binding) in Chinese, as the maker's server
// names them for a Chinese phone.
//
// Shared by the HttpServer's handler (worker threads) and the test or fleet
// that set it up; every member is safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/Fleet.h"
#include "sim/HttpServer.h"

namespace sim {

struct CloudAccount {
    int64_t userID = 0; // 0: the server numbers it
    std::string username;
    std::string password; // in clear
    std::string email {};
    std::string mobile {};
    bool activated = true;
    std::string ecsIP = "127.0.0.1";
    std::string ecsPort = "4000";
};

struct CloudDevice {
    int64_t deviceID = 0;
    std::string account;
    std::string passwordBase64; // as the client sends it
    int64_t serviceID = 0;
    std::string name;
};

struct CloudServiceRecord {
    int64_t serviceID = 0; // 0: the server numbers it
    int64_t productID = 1;
    std::string beginTime = "2016-01-01 00:00:00";
    std::string endTime = "2030-01-01 00:00:00";
    int64_t recordSaveDay = 7;
    int64_t deviceID = 0; // bound to; 0 none
    std::string introduction = "7-day cloud recording";
};

// One request as the server read it.
struct CloudApiRequest {
    std::string path;
    std::string body; // raw, as it arrived
    std::map<std::string, std::string> params; // decoded
    int64_t errorCode = 0; // what it answered (0 also for faults of the HttpServer)
};

class CloudApiServer : public std::enable_shared_from_this<CloudApiServer> {
public:
    struct Keys {
        std::string apiKey = "simkey1234";
        std::string passwordKey = "1234567890123456";
        int64_t timestampWindow = 300; // seconds either side of the server's clock
        // Tokens carry this key's signature, and a token it signed is
        // accepted by any server with the same key (a fleet restarted with
        // the same settings keeps its users logged in). Empty: a random key
        // of this server alone.
        std::string tokenKey;
        // How long a verification code holds, in seconds.
        int64_t validCodeSeconds = 600;
    };
    // Whole seconds since 1970; the system clock unless a test replaced it.
    using Clock = std::function<int64_t()>;

    explicit CloudApiServer(Keys keys);

    // Keeps an account; returns its user ID.
    int64_t addAccount(CloudAccount account);
    void addDevice(int64_t userID, CloudDevice device);
    // Keeps a service of the account; returns its ID.
    int64_t addService(int64_t userID, CloudServiceRecord service);
    // Every token issued so far, and every token signed before, answers 401
    // from now on.
    void expireTokens();
    // Bind requests for this device are answered with the error code (0
    // takes the refusal back): a device the server will not give the
    // account, whatever the reason.
    void refuseBinding(int64_t deviceID, int64_t errorCode);
    // A valid token of the account, as a login would give. Tokens are
    // "tok-<user ID>-<nonce>-<signature>", under 64 bytes.
    std::string issueToken(int64_t userID);
    // The user ID of a token that this key signed; nothing for any other
    // (the cloud file server checks tokens with the fleet's key this way).
    static std::optional<int64_t> signedTokenUser(const std::string &tokenKey, const std::string &token);

    std::vector<CloudApiRequest> requests() const;
    std::optional<CloudAccount> account(const std::string &username) const;
    std::vector<CloudDevice> devices(int64_t userID) const;
    std::optional<CloudServiceRecord> serviceRecord(int64_t serviceID) const;
    int64_t listTimestamp(int64_t userID) const;
    // The last verification code sent to a target (mobile number or e-mail).
    std::optional<std::string> validCodeSentTo(const std::string &target) const;
    // Replaces the clock the codes' expiry is measured by (an empty
    // function: the system clock again). Requests' timestamps are still
    // checked against the system clock.
    void setClock(Clock clock);
    // Every code sent from now on is appended to this file as one JSON line:
    // {"target", "codetype", "code", "expires"}. Empty: no file.
    void setMailbox(const std::string &path);
    // The last code the mailbox file holds for the target.
    static std::optional<std::string> codeInMailbox(const std::string &path, const std::string &target);

    // The handler to give an HttpServer; it keeps this server alive.
    HttpServer::Handler handler();

    // What the server keeps between a fleet's runs: its accounts (with their
    // devices and list timestamps) and services, as JSON. Codes and tokens
    // are not kept: codes run out within minutes, and a signed token holds
    // for any server with the same key.
    nlohmann::json state() const;
    // Takes back what state() gave, in place of every account and service;
    // false with the reason, and nothing changed, when it is not whole.
    bool restore(const nlohmann::json &state, std::string *why);
    // The media server port that accounts registered from now on and
    // accounts restored are told (each added account keeps its own).
    void setStoragePort(std::string port);

    // Role "cloud-api" (transport http). Options (all optional): "apiKey",
    // "passwordKey"; "accounts": [{"username", "password", "email",
    // "mobile", "userId", "activated"}] (default one account, "13800138000"
    // with password "demo1234", user ID 900001); "tokenKey" (see Keys); the
    // first account holds the fleet's listed cameras as devices and one
    // unbound service; "boundDevices": [device ID, ...] listed cameras that
    // hold a running service of their own (default none); "ecsPort" the port its
    // media server is told to be on (default: the fleet's "cloud-storage").
    // In a fleet with a state folder its accounts, devices and services are
    // those of the last run (the options seed only a fresh fleet).
    static void registerRole(RoleRegistry &roles);

    // Helpers of the wire format, for tests that write requests by hand.
    static std::string md5Hex(const std::string &bytes);
    std::string encryptPassword(const std::string &password) const;
    std::optional<std::string> decryptPassword(const std::string &hex) const;

private:
    struct Account {
        CloudAccount data;
        std::vector<CloudDevice> devices; // in binding order
        int64_t listTimestamp = 1000;
    };
    struct Token {
        int64_t userID = 0;
        bool expired = false;
    };
    using Params = std::map<std::string, std::string>;

    HttpReply answer(const HttpRequest &request);
    // Callers hold mutex_.
    nlohmann::json operate(const std::string &path, const Params &p);
    nlohmann::json operateAccount(const std::string &path, const Params &p, Account &account);
    Account *findAccount(const std::string &name);
    Account *byToken(const std::string &token, bool *expired);
    std::string newToken(int64_t userID);
    std::string tokenSignature(const std::string &body) const;
    static std::string signatureWith(const std::string &tokenKey, const std::string &body);
    CloudDevice *findDevice(Account &account, int64_t deviceID);
    std::string newCode(const std::string &target, const std::string &codeType = {});
    // 0 when the code is the target's and still holds, else 20001 or 20002.
    int64_t codeCheck(const std::string &target, const std::string &code) const;
    bool codeMatches(const std::string &target, const std::string &code) const { return codeCheck(target, code) == 0; }
    int64_t now() const;
    nlohmann::json userData(const Account &account, const std::string &token) const;
    nlohmann::json serviceData(const CloudServiceRecord &service) const;
    // One of the server's names in the language of the request being
    // answered (Chinese when it asked for it, else as it is).
    std::string inLanguage(const std::string &text) const;
    nlohmann::json bumped(Account &account);

    const Keys keys_;
    mutable std::mutex mutex_;
    // guarded by mutex_
    bool chinese_ = false; // the request being answered asks for Chinese
    std::map<int64_t, Account> accounts_;
    std::map<std::string, Token> tokens_;
    std::map<int64_t, CloudServiceRecord> services_;
    std::map<int64_t, int64_t> serviceOwners_;
    std::map<int64_t, int64_t> bindRefusals_;
    struct SentCode {
        std::string code;
        int64_t expires = 0; // by now()
    };
    std::map<std::string, SentCode> codes_;
    Clock clock_;
    std::string mailbox_;
    std::vector<CloudApiRequest> requests_;
    int64_t nextUserID_ = 900001;
    int64_t nextServiceID_ = 7001;
    bool signedTokensExpired_ = false;
    std::string tokenKey_; // set once at construction
    std::string storagePort_; // empty: "4000"
    // end guarded by mutex_
};

} // namespace sim
