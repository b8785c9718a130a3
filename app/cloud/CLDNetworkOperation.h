// The client of the cloud account's web API: sixteen operations (account,
// device list, storage services, verification codes), each a signed form
// POST to <base address><path>, answered by JSON whose "error_code" says how
// it went.
//
// Signing: the parameters get "timestamp" (whole seconds since 1970 by the
// replaceable clock), are sorted by key in byte order and joined as
// key=value&key=value with their raw values; the API key is appended and the
// sign is the MD5 of those bytes in lower-case hex. The body carries the same
// pairs with keys and values percent-encoded (so that "&", "=", "+" and bytes
// outside ASCII arrive as they were signed), then "&sign=<32 digits>".
//
// Every operation returns at once and runs on a worker thread of its own with
// a request of its own (nothing is shared between operations); the handler
// runs once on that worker, never on the main thread, with the result type,
// its localised text and the reply's data (null when there is none). The
// base address, API key and password key are ShellConfig settings, read when
// an operation starts. No URL, body, sign, password or token is ever logged.
#pragma once

#include "app/cloud/CLDService.h"
#include "app/cloud/CLDUser.h"
#include "app/cloud/CloudExchanges.h"

#include "WQSDK/connect/WQDevice.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace webclient {
struct Reply;
}

// How an operation ended. Type 2 is an expired login: screens answer it with
// the login renewal prompt instead of showing the text.
enum class NetworkOperationResultCodeType : uint32_t {
    Success = 0,
    NetworkError = 1, // no answer, a status other than 200, an unreadable reply, or a code we do not know
    LoginExpired = 2, // 401
    ServerError = 3, // 500
    SignError = 4, // 10001
    RequestExpired = 5, // 10002: the timestamp lies outside the server's window
    ParameterMissing = 6, // 10003
    ValueDuplicated = 7, // 10004
    InfoNotFound = 8, // 10005
    ParameterInvalid = 9, // 10006
    UpToDate = 10, // 10007: the device list did not change since the timestamp sent
    OtherError = 11, // 10099
    ValidCodeError = 12, // 20001
    ValidCodeExpired = 13, // 20002
    UsernameMalformed = 14, // 21001
    MailOrMobileMalformed = 15, // 21002
    MailOrMobileExist = 16, // 21003
    PasswordMalformed = 17, // 21004; also a password too long to encipher (never sent)
    UserNotExist = 18, // 21005
    UsernameOrPasswordError = 19, // 21006
    OldPasswordError = 20, // 21007
    UserNotActivated = 21, // 21008
    UserActivated = 22, // 21009
    DeviceNotExist = 23, // 22001
    ServiceNotExist = 24, // 23001
    InfoNotExist = 25, // 23002
    DeviceExistingService = 26, // 23004 (crosswise to the next)
    ServiceExistingDevice = 27, // 23003
    TokenError = 28, // 23005
    TokenExpired = 29, // 23006
    Unknown = 30, // 29999
};

// The operations and their paths below the base address.
enum class CLDOperationType : uint32_t {
    Login = 0, // "/user/login"
    Register = 1, // "/user/register"
    ResetPassword = 2, // "/user/reset-password"
    UpdatePassword = 3, // "/user/update-password"
    UpdateUserInfo = 4, // "/user/update-info"
    BindDevice = 5, // "/device/bind"
    UpdateDevice = 6, // "/device/update-info"
    DeviceList = 7, // "/device/list"
    UnbindDevice = 8, // "/device/unbind"
    DeviceExist = 9, // "/device/exist"
    ServiceList = 10, // "/service/list"
    ServiceInfo = 11, // "/service/info"
    BindService = 12, // "/service/bind"
    UnbindService = 13, // "/service/mobile-unbind"
    SendValidCode = 14, // "/tool/send-valid-code"
    SendUserValidCode = 15, // "/tool/send-user-valid-code"
};

// The parameters of one operation: text keys, values in their text form
// (numbers in decimal). A std::map keeps them in the sign's byte order.
using CLDParams = std::map<std::string, std::string>;

// Called once per operation, on a worker thread. data is null when the reply
// carried none (and for every result but Success).
using CLDCompletionHandler
    = std::function<void(NetworkOperationResultCodeType type, const QString &description, const nlohmann::json &data)>;

// Verification-code kinds ("codetype" of the two code operations).
enum class CLDValidCodeType : uint32_t { Register = 0, ResetPassword = 1, UnbindService = 2, UpdateUserInfo = 3 };

class CLDNetworkOperation {
public:
    // The server code that stands for "no usable answer".
    static constexpr int64_t kNoAnswerCode = 66666666;
    // The cipher's output holds at most 32 bytes: 31 bytes of password.
    static constexpr size_t kMaxPasswordBytes = 31;

    // The one client of the process.
    static CLDNetworkOperation &shareOperation();
    CLDNetworkOperation(const CLDNetworkOperation &) = delete;
    CLDNetworkOperation &operator=(const CLDNetworkOperation &) = delete;

    // Time-out of one exchange (5 s; tests shorten it). Any thread.
    static void setRequestTimeout(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds requestTimeout();

    // Signs and posts the parameters to the operation's path; the handler
    // (when given) is called once, later, on a worker thread.
    void operationWithType(CLDOperationType type, const CLDParams &infoDict, CLDCompletionHandler handler);

    // Base address + the operation's path.
    static std::string URLWithOperationType(CLDOperationType type);
    static const char *pathOf(CLDOperationType type);
    // The sign string: the parameters with "timestamp" set to now, sorted,
    // joined with their raw values, then the API key.
    static std::string paramStringWithApiKey(const std::string &apiKey, const CLDParams &infoDict);
    // The request body for the parameters with "timestamp" set to now,
    // signed with the API key of the settings.
    static std::string HTTPBodyWithInfoDict(const CLDParams &infoDict);
    // MD5 of the bytes, 32 lower-case hex digits.
    static std::string signOf(const std::string &signString);
    // The result type and its localised text for a server code.
    static void resultCodeType(NetworkOperationResultCodeType *type, QString *description, int64_t code);
    // The localisation key of a result type's text.
    static const char *descriptionKey(NetworkOperationResultCodeType type);
    // "reg", "resetpwd", "unbindservice", "updateuserinfo".
    static const char *validCodeTypeValueWithType(CLDValidCodeType type);

    // The password cipher: AES-128 ECB with PKCS#7 under the password key of
    // the settings, over the password's UTF-8 bytes, as lower-case hex.
    // Nothing for more than 31 bytes or when the cipher fails.
    static std::optional<std::string> encryptedPassword(const std::string &password);

    // What a reply means (the handler's three values), from what the web
    // client got: a transport error or a status other than 200 is no answer;
    // a 200 body must be a JSON object with an integer "error_code".
    struct Result {
        NetworkOperationResultCodeType type = NetworkOperationResultCodeType::NetworkError;
        QString description;
        nlohmann::json data; // null for none
    };
    static Result resultOfReply(CLDOperationType type, const webclient::Reply &reply);
    // The server code a reply stands for (kNoAnswerCode when it has none).
    static int64_t serverCodeOf(const webclient::Reply &reply, nlohmann::json *document);

    // --- the operations -----------------------------------------------------
    void loginWithUsername(const std::string &username, const std::string &password, CLDCompletionHandler handler);
    // The mobile branch when a mobile number is given, else the e-mail branch
    // (whose "validcode" is always empty), else only the password.
    void registerWithMobile(const std::string &mobile, const std::string &email, const std::string &password,
        const std::string &validCode, CLDCompletionHandler handler);
    void resetPasswordWithMobile(const std::string &mobile, const std::string &email, const std::string &newPassword,
        const std::string &validCode, CLDCompletionHandler handler);
    void updatePasswordWithOldPassword(const std::string &oldPassword, const std::string &newPassword,
        const std::string &accessToken, CLDCompletionHandler handler);
    void updateUserInfo(const CLDUser &user, const std::string &accessToken, const std::string &validCode,
        CLDCompletionHandler handler);
    void bindDevice(const WQDevice &device, const std::string &accessToken, CLDCompletionHandler handler);
    void updateDevice(const WQDevice &device, const std::string &accessToken, CLDCompletionHandler handler);
    void deviceListWithAccessToken(
        const std::string &accessToken, int64_t updateTimestamp, CLDCompletionHandler handler);
    void unbindDevice(int32_t deviceID, const std::string &accessToken, CLDCompletionHandler handler);
    void deviceExist(int64_t deviceID, const std::string &accessToken, CLDCompletionHandler handler);
    void serviceListWithAccessToken(const std::string &accessToken, CLDCompletionHandler handler);
    void service(int32_t serviceID, const std::string &accessToken, CLDCompletionHandler handler);
    void bindService(int32_t serviceID, int32_t deviceID, const std::string &accessToken,
        const std::string &deviceToken, CLDCompletionHandler handler);
    // With a code: "validtype" mobile; without: "validtype" email, empty code.
    void unbindServiceOfDevice(
        int64_t deviceID, const std::string &accessToken, const std::string &validCode, CLDCompletionHandler handler);
    void sendValidCodeWithTarget(const std::string &target, CLDValidCodeType type, CLDCompletionHandler handler);
    void sendUserValidCodeWithAccessToken(
        const std::string &accessToken, CLDValidCodeType type, CLDCompletionHandler handler);

    // --- the device and file-server exchanges (CloudExchanges.h) -------------
    // Blocking: each runs on the calling worker (never the main thread) and
    // calls its handler there, once, before it returns.
    // Command 145: the device's token for binding a service; direct first,
    // the relay when the direct answer is not definite.
    void deviceTokenWithDevice(const WQDevice &device, const CLDService &service, const CLDUser &user,
        const DeviceTokenHandler &completionHandler);
    void deviceTokenWithLANDevice(const WQDevice &device, const CLDService &service, const CLDUser &user,
        const DeviceTokenHandler &completionHandler);
    void deviceTokenWithWANDevice(const WQDevice &device, const CLDService &service, const CLDUser &user,
        const DeviceTokenHandler &completionHandler);
    // Command 146: tells the device to start the bound service; the relay is
    // tried only when the direct road gave no answer (2001).
    void informDevice(const WQDevice &device, const CLDService &service, const CLDUser &user,
        const ActivationHandler &completionHandler);
    void informLANDevice(const WQDevice &device, const CLDService &service, const CLDUser &user,
        const ActivationHandler &completionHandler);
    void informWANDevice(const WQDevice &device, const CLDService &service, const CLDUser &user,
        const ActivationHandler &completionHandler);
    // Command 150 to the cloud file server: the device's recordings of one
    // day and span.
    void cloudFileListWithInfoDict(const CloudFileListInfo &infoDict, const CloudFileListHandler &completionHandler);

private:
    CLDNetworkOperation() = default;
    // Enciphers each named password in place; false (and the handler told
    // PasswordMalformed on a worker, nothing sent) when one cannot be.
    bool encipher(CLDParams &params, std::initializer_list<const char *> keys, const CLDCompletionHandler &handler);
    // The four device keys of binding and updating a device.
    static CLDParams deviceParams(const WQDevice &device, const std::string &accessToken);
};
