// The cloud web API client (see CLDNetworkOperation.h).
#include "app/cloud/CLDNetworkOperation.h"

#include "app/http/WebClient.h"
#include "app/settings/ClientSettings.h"
#include "app/widgets/Localization.h"
#include "app/widgets/NSStringFormatter.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/OutsideJson.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <atomic>
#include <cmath>

using nlohmann::json;
using Type = NetworkOperationResultCodeType;

namespace {

const char *const kLog = "cloud";

// Shared by every operation and atomic, because setRequestTimeout may be called while other
// threads start operations. It is read once per operation, at its start, so a change does not
// reach exchanges already under way.
std::atomic<int64_t> timeoutMs { 5000 };

// One row of the table that resultCodeType searches. Type::NetworkError has no row, because it is
// the result for every code the table does not hold.
struct CodeRow {
    int64_t code;
    Type type;
};

// The server's codes. 23003 and 23004 map crosswise, as the service
// screens expect them.
constexpr CodeRow kCodes[] = {
    { 0, Type::Success },
    { 401, Type::LoginExpired },
    { 500, Type::ServerError },
    { 10001, Type::SignError },
    { 10002, Type::RequestExpired },
    { 10003, Type::ParameterMissing },
    { 10004, Type::ValueDuplicated },
    { 10005, Type::InfoNotFound },
    { 10006, Type::ParameterInvalid },
    { 10007, Type::UpToDate },
    { 10099, Type::OtherError },
    { 20001, Type::ValidCodeError },
    { 20002, Type::ValidCodeExpired },
    { 21001, Type::UsernameMalformed },
    { 21002, Type::MailOrMobileMalformed },
    { 21003, Type::MailOrMobileExist },
    { 21004, Type::PasswordMalformed },
    { 21005, Type::UserNotExist },
    { 21006, Type::UsernameOrPasswordError },
    { 21007, Type::OldPasswordError },
    { 21008, Type::UserNotActivated },
    { 21009, Type::UserActivated },
    { 22001, Type::DeviceNotExist },
    { 23001, Type::ServiceNotExist },
    { 23002, Type::InfoNotExist },
    { 23004, Type::DeviceExistingService },
    { 23003, Type::ServiceExistingDevice },
    { 23005, Type::TokenError },
    { 23006, Type::TokenExpired },
    { 29999, Type::Unknown },
};

// Localisation keys by result type. An expired login has a text of its own
// (it is not an expired verification code).
const char *const kKeys[] = {
    "networkOperationResultCodeTypeSuccess",
    "networkOperationResultCodeTypeNetworkError",
    "networkOperationResultCodeTypeLoginExpired",
    "networkOperationResultCodeTypeServerError",
    "networkOperationResultCodeTypeSignError",
    "networkOperationResultCodeTypeRequestExpired",
    "networkOperationResultCodeTypeParameterMissing",
    "networkOperationResultCodeTypeValueDuplicated",
    "networkOperationResultCodeTypeInfoNotFound",
    "networkOperationResultCodeTypeParameterInvalid",
    "networkOperationResultCodeTypeUpToDate",
    "networkOperationResultCodeTypeOtherError",
    "networkOperationResultCodeTypeValidCodeError",
    "networkOperationResultCodeTypeValidCodeExpired",
    "networkOperationResultCodeTypeUsernameMalformed",
    "networkOperationResultCodeTypeMailOrMobileMalformed",
    "networkOperationResultCodeTypeMailOrMobileExist",
    "networkOperationResultCodeTypePasswordMalformed",
    "networkOperationResultCodeTypeUserNotExist",
    "networkOperationResultCodeTypeUsernameOrPasswordError",
    "networkOperationResultCodeTypeOldPasswordError",
    "networkOperationResultCodeTypeUserNotActivated",
    "networkOperationResultCodeTypeUserActivated",
    "networkOperationResultCodeTypeDeviceNotExist",
    "networkOperationResultCodeTypeServiceNotExist",
    "networkOperationResultCodeTypeInfoNotExist",
    "networkOperationResultCodeTypeDeviceExistingService",
    "networkOperationResultCodeTypeServiceExistingDevice",
    "networkOperationResultCodeTypeTokenError",
    "networkOperationResultCodeTypeTokenExpired",
    "networkOperationResultCodeTypeUnknown",
};
// The keys are indexed by the numeric value of the result type, so their order must follow the
// enum. The assertion catches a missing or extra entry but not two swapped ones, which would show
// the wrong text.
static_assert(std::size(kKeys) == 31);

// Indexed by the numeric value of CLDOperationType. A new operation needs its path at the same
// position as its enum value, and the assertion below checks only the count.
const char *const kPaths[] = {
    "/user/login",
    "/user/register",
    "/user/reset-password",
    "/user/update-password",
    "/user/update-info",
    "/device/bind",
    "/device/update-info",
    "/device/list",
    "/device/unbind",
    "/device/exist",
    "/service/list",
    "/service/info",
    "/service/bind",
    "/service/mobile-unbind",
    "/tool/send-valid-code",
    "/tool/send-user-valid-code",
};
static_assert(std::size(kPaths) == 16);

// The parameters with "timestamp" set to the current second.
CLDParams stamped(const CLDParams &infoDict)
{
    // A copy, so the caller's map stays as it was. A "timestamp" the caller put in is overwritten,
    // and the map places the key where the sign's sorted order needs it.
    CLDParams params = infoDict;
    const double now = platform::Clock::now();
    // The fraction is dropped, so 1700000000.9 becomes "1700000000". The step through int64_t
    // matters: converting a negative double straight to an unsigned type is undefined, while the
    // integer conversion wraps modulo 2^32.
    params["timestamp"] = std::to_string(static_cast<uint32_t>(static_cast<int64_t>(std::floor(now))));
    return params;
}

// key=value&... with the values as given (raw) or percent-encoded (wire).
std::string joined(const CLDParams &params, bool encoded)
{
    // Both forms walk the same map, so their pairs come in the same order. With a = "1&2" and b =
    // "x" the raw form is "a=1&2&b=x" and the wire form "a=1%262&b=x".
    std::string out;
    for (const auto &[key, value] : params) {
        // Empty text marks the first pair reliably, because each pair adds at least its "=", even
        // with an empty key and value.
        if (!out.empty())
            out += '&';
        out += encoded ? webclient::escapeQueryComponent(key) : key;
        out += '=';
        out += encoded ? webclient::escapeQueryComponent(value) : value;
    }
    return out;
}

// Expects parameters that already carry their timestamp. Stamping them separately for the sign and
// for the pairs could straddle a second, and the sign would then not match the body.
std::string bodyOf(const CLDParams &stampedParams, const std::string &apiKey)
{
    const std::string sign = CLDNetworkOperation::signOf(joined(stampedParams, false) + apiKey);
    // The sign is appended after the joined pairs and is not part of what was signed. It holds
    // only hex digits, so it needs no percent-encoding.
    return joined(stampedParams, true) + "&sign=" + sign;
}

std::string decimal(int64_t value)
{
    return std::to_string(value);
}

// Runs the handler with a result that needs no exchange, on a worker as
// every other result.
void deliverLater(const CLDCompletionHandler &handler, Type type)
{
    // An operation may be started without a handler; then there is nobody to tell and no worker is
    // started.
    if (!handler)
        return;
    // The handler is captured by copy, since the reference may be gone by the time the worker
    // runs. The data is a null json, as for every result that brings no reply data.
    const auto deliver = [handler, type] { handler(type, L(CLDNetworkOperation::descriptionKey(type)), json()); };
    // Without a thread the caller still hears, once.
    if (!platform::Dispatch::globalAsync(deliver))
        deliver();
}

} // namespace

CLDNetworkOperation &CLDNetworkOperation::shareOperation()
{
    // Built on the first call; the language makes that initialisation happen once even when
    // several threads arrive together.
    static CLDNetworkOperation client;
    return client;
}

void CLDNetworkOperation::setRequestTimeout(std::chrono::milliseconds timeout)
{
    timeoutMs = timeout.count();
}

std::chrono::milliseconds CLDNetworkOperation::requestTimeout()
{
    return std::chrono::milliseconds(timeoutMs.load());
}

const char *CLDNetworkOperation::pathOf(CLDOperationType type)
{
    const auto i = static_cast<size_t>(type);
    // A value outside the enum gives an empty path, so the URL built from it is the bare base
    // address.
    return i < std::size(kPaths) ? kPaths[i] : "";
}

std::string CLDNetworkOperation::URLWithOperationType(CLDOperationType type)
{
    return ShellConfig::current().cloudApiBase + pathOf(type);
}

std::string CLDNetworkOperation::paramStringWithApiKey(const std::string &apiKey, const CLDParams &infoDict)
{
    // Takes the time anew on each call. Its result matches the sign inside a body from
    // HTTPBodyWithInfoDict only if both calls fall in the same second and use the same API key.
    return joined(stamped(infoDict), false) + apiKey;
}

std::string CLDNetworkOperation::HTTPBodyWithInfoDict(const CLDParams &infoDict)
{
    return bodyOf(stamped(infoDict), ShellConfig::current().cloudApiKey);
}

std::string CLDNetworkOperation::signOf(const std::string &signString)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(signString), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

const char *CLDNetworkOperation::descriptionKey(NetworkOperationResultCodeType type)
{
    const auto i = static_cast<size_t>(type);
    // An out-of-range type gets the network error's key, in line with resultCodeType, which turns
    // an unknown code into NetworkError.
    return i < std::size(kKeys) ? kKeys[i] : kKeys[1];
}

void CLDNetworkOperation::resultCodeType(NetworkOperationResultCodeType *type, QString *description, int64_t code)
{
    // The starting value is what remains when no row matches: kNoAnswerCode has no row, so a
    // missing or unreadable answer ends as NetworkError here without a case of its own. The loop
    // runs to the end, so if a code were listed twice the later row would win.
    Type found = Type::NetworkError;
    for (const CodeRow &row : kCodes)
        if (row.code == code)
            found = row.type;
    // Either output may be null when the caller wants only the other one.
    if (type)
        *type = found;
    if (description)
        *description = L(descriptionKey(found));
}

const char *CLDNetworkOperation::validCodeTypeValueWithType(CLDValidCodeType type)
{
    // There is no default case, so a compiler that warns about unhandled enum values can point
    // here when a kind is added. A value outside the enum falls through to the empty text below.
    switch (type) {
    case CLDValidCodeType::Register:
        return "reg";
    case CLDValidCodeType::ResetPassword:
        return "resetpwd";
    case CLDValidCodeType::UnbindService:
        return "unbindservice";
    case CLDValidCodeType::UpdateUserInfo:
        return "updateuserinfo";
    }
    return "";
}

// The limit counts bytes, not characters: 16 characters of two bytes each make 32 and are refused.
// PKCS#7 adds at least one byte, so 31 bytes fill two 16-byte blocks and give 64 hex digits, while
// 32 bytes would need a third block. Callers must treat an empty result as "do not send", as
// encipher does.
std::optional<std::string> CLDNetworkOperation::encryptedPassword(const std::string &password)
{
    // The whole UTF-8 form is enciphered, so every character of a password
    // reaches the server; what does not fit the cipher's 32 bytes is refused
    // rather than cut.
    if (password.size() > kMaxPasswordBytes)
        return std::nullopt;
    const std::optional<QString> hex = NSStringFormatter::AESEncryptWithKey(
        QString::fromStdString(password), QString::fromStdString(ShellConfig::current().cloudPasswordKey));
    if (!hex)
        return std::nullopt;
    return hex->toStdString();
}

// The document is handed over only once the body has proved to be an object with an integer code;
// on the earlier exits the caller's json stays untouched. It is also filled for error codes, so
// the code must be looked at before the content is used.
int64_t CLDNetworkOperation::serverCodeOf(const webclient::Reply &reply, json *document)
{
    // Checked before the body is parsed, so an error page with another status is not read for a
    // code even if it happens to be JSON.
    if (reply.transportError || reply.httpStatus != 200 || reply.body.empty())
        return kNoAnswerCode;
    json doc = platform::parseOutsideJson(reply.body);
    if (doc.is_discarded() || !doc.is_object())
        return kNoAnswerCode;
    // A reply without a code, or with one that is no integer, tells nothing:
    // it must not pass for success.
    const auto it = doc.find("error_code");
    // The test is on the JSON type: the text "0" and the number 0.0 are both turned down, although
    // they look like success.
    if (it == doc.end() || !it->is_number_integer())
        return kNoAnswerCode;
    // An unsigned value above INT64_MAX would change its meaning when converted;
    // 18446744073709551615 would become -1. It counts as no answer instead.
    const int64_t code = it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)
        ? kNoAnswerCode
        : it->get<int64_t>();
    // The iterator points into doc, so the code has to be read before doc is moved away.
    if (document)
        *document = std::move(doc);
    return code;
}

CLDNetworkOperation::Result CLDNetworkOperation::resultOfReply(CLDOperationType type, const webclient::Reply &reply)
{
    Result result;
    json document;
    const int64_t code = serverCodeOf(reply, &document);
    resultCodeType(&result.type, &result.description, code);
    // For all other results data stays null, UpToDate included: a handler for the device list then
    // gets no list and has to keep the one it has.
    if (result.type != Type::Success)
        return result;
    // These four operations bring their payload under "update_timestamp", the others under "data".
    // BindService belongs to the second group although UnbindService is in the first. A new
    // operation falls into the "data" group unless it is added here.
    const bool timestampOnly = type == CLDOperationType::BindDevice || type == CLDOperationType::UpdateDevice
        || type == CLDOperationType::UnbindDevice || type == CLDOperationType::UnbindService;
    const auto it = document.find(timestampOnly ? "update_timestamp" : "data");
    // A success without the expected key is still a success, with null data. Handlers must test
    // for null and for the JSON type they expect before reading it.
    if (it != document.end())
        result.data = *it;
    return result;
}

void CLDNetworkOperation::operationWithType(
    CLDOperationType type, const CLDParams &infoDict, CLDCompletionHandler handler)
{
    // Everything the exchange needs is fixed now, in a request of its own.
    const ShellConfig config = ShellConfig::current();
    webclient::Request request;
    // Address and API key come from the one settings copy taken above, so a settings change in
    // between cannot mix the address of one configuration with the key of another.
    request.url = config.cloudApiBase + pathOf(type);
    request.post = true;
    // Stamped and signed on the calling thread, before the worker exists. The timestamp therefore
    // tells when the operation was started, and time spent waiting for a thread counts towards the
    // age the server sees.
    request.body = bodyOf(stamped(infoDict), config.cloudApiKey);
    request.headers = { "Content-Type: application/x-www-form-urlencoded" };
    request.timeout = requestTimeout();
    // The worker owns the request and copies of the type and handler, so it depends on nothing the
    // caller may destroy. The handler is copied, not moved, because the fallback below still needs
    // it when no thread could be started.
    const bool started = platform::Dispatch::globalAsync([type, request = std::move(request), handler] {
        // Blocks this worker until the exchange ends.
        const webclient::Reply reply = webclient::perform(request);
        const Result result = resultOfReply(type, reply);
        // An unchanged device list, for instance, is logged as "/device/list: HTTP 200, result
        // type 10"; the number is the value in NetworkOperationResultCodeType.
        platform::log::debug(kLog,
            std::string(pathOf(type)) + ": " + (reply.transportError ? reply.error : "HTTP " + std::to_string(reply.httpStatus))
                + ", result type " + std::to_string(static_cast<uint32_t>(result.type)));
        if (handler)
            handler(result.type, result.description, result.data);
    });
    // Without a thread there is no exchange: the caller still hears once.
    if (!started && handler)
        handler(Type::NetworkError, L(descriptionKey(Type::NetworkError)), json());
}

// When this returns false the handler is already taken care of, so the caller must neither send
// nor call it again. The parameters may be half done by then, with an earlier password enciphered
// and a later one clear, and must be dropped.
bool CLDNetworkOperation::encipher(
    CLDParams &params, std::initializer_list<const char *> keys, const CLDCompletionHandler &handler)
{
    for (const char *key : keys) {
        // The names must be keys the caller has set. The index operator would add a misspelt one
        // with an empty value, and the real password would stay as it was.
        const std::optional<std::string> hex = encryptedPassword(params[key]);
        if (!hex) {
            platform::log::debug(kLog, std::string("a password does not fit the cipher; nothing sent"));
            // Any failure of the cipher ends here, not only a password that is too long, and it is
            // reported as the same type the server's code 21004 gives.
            deliverLater(handler, Type::PasswordMalformed);
            return false;
        }
        params[key] = *hex;
    }
    return true;
}

CLDParams CLDNetworkOperation::deviceParams(const WQDevice &device, const std::string &accessToken)
{
    // An empty device password still sends its key, with an empty value, so the request has the
    // same four keys for each device.
    const std::string &password = textOf(device.strPassword);
    // Device passwords travel as base64 here, while account passwords go through encipher. "admin"
    // becomes "YWRtaW4="; the closing "=" is signed as it stands and percent-encoded only in the
    // body.
    return {
        { "deviceid", decimal(device.NDevID()) },
        { "deviceaccount", textOf(device.strUsername) },
        { "devicepassword",
            password.empty() ? std::string()
                             : NSStringFormatter::base64Encode(QString::fromStdString(password)).toStdString() },
        { "accesstoken", accessToken },
    };
}

void CLDNetworkOperation::loginWithUsername(
    const std::string &username, const std::string &password, CLDCompletionHandler handler)
{
    // The "phonetoken" is a fresh random 32-bit number in decimal for each login; it is not kept
    // after the request is built.
    CLDParams params { { "username", username }, { "password", password },
        { "phonetoken", std::to_string(QRandomGenerator::system()->generate()) } };
    // The handler is moved only in the branch that sends. encipher takes it by reference and needs
    // it intact to report a password it cannot encipher.
    if (encipher(params, { "password" }, handler))
        operationWithType(CLDOperationType::Login, params, std::move(handler));
}

void CLDNetworkOperation::registerWithMobile(const std::string &mobile, const std::string &email,
    const std::string &password, const std::string &validCode, CLDCompletionHandler handler)
{
    CLDParams params { { "password", password } };
    // The mobile number wins when both are given, and the e-mail address is then not sent at all.
    // Whichever is chosen also serves as the user name.
    if (!mobile.empty()) {
        params["mobile"] = mobile;
        params["username"] = mobile;
        params["validcode"] = validCode;
    } else if (!email.empty()) {
        params["email"] = email;
        params["username"] = email;
        params["validcode"] = "";
    }
    if (encipher(params, { "password" }, handler))
        operationWithType(CLDOperationType::Register, params, std::move(handler));
}

void CLDNetworkOperation::resetPasswordWithMobile(const std::string &mobile, const std::string &email,
    const std::string &newPassword, const std::string &validCode, CLDCompletionHandler handler)
{
    CLDParams params { { "newpassword", newPassword } };
    // Unlike registration, the account is named by "username" alone, and "validtype" says which
    // kind of address it is. With neither given, the request still goes out with just the new
    // password, and the server has to judge it.
    if (!mobile.empty()) {
        params["username"] = mobile;
        params["validtype"] = "mobile";
        params["validcode"] = validCode;
    } else if (!email.empty()) {
        params["username"] = email;
        params["validtype"] = "email";
        params["validcode"] = "";
    }
    if (encipher(params, { "newpassword" }, handler))
        operationWithType(CLDOperationType::ResetPassword, params, std::move(handler));
}

void CLDNetworkOperation::updatePasswordWithOldPassword(const std::string &oldPassword,
    const std::string &newPassword, const std::string &accessToken, CLDCompletionHandler handler)
{
    CLDParams params { { "oldpassword", oldPassword }, { "newpassword", newPassword },
        { "accesstoken", accessToken } };
    // Both passwords must fit the cipher; if either fails, nothing is sent. They are enciphered
    // one by one under the same key.
    if (encipher(params, { "oldpassword", "newpassword" }, handler))
        operationWithType(CLDOperationType::UpdatePassword, params, std::move(handler));
}

void CLDNetworkOperation::updateUserInfo(
    const CLDUser &user, const std::string &accessToken, const std::string &validCode, CLDCompletionHandler handler)
{
    CLDParams params { { "accesstoken", accessToken } };
    // Empty fields are left out of the request, so this call cannot be used to blank a stored
    // value.
    if (!user.username.empty())
        params["username"] = user.username;
    if (!user.email.empty()) {
        params["email"] = user.email;
        params["validtype"] = "email";
        params["validcode"] = "";
    }
    // Must stay after the e-mail block: with both given, it overwrites "validtype" and
    // "validcode", so the request carries both addresses but is validated by the mobile code. With
    // only a user name, neither key is sent.
    if (!user.mobile.empty()) {
        params["mobile"] = user.mobile;
        params["validtype"] = "mobile";
        params["validcode"] = validCode;
    }
    operationWithType(CLDOperationType::UpdateUserInfo, params, std::move(handler));
}

void CLDNetworkOperation::bindDevice(
    const WQDevice &device, const std::string &accessToken, CLDCompletionHandler handler)
{
    // Binding and updating send identical parameters and differ only in the path. On success both
    // hand the handler the "update_timestamp" value.
    operationWithType(CLDOperationType::BindDevice, deviceParams(device, accessToken), std::move(handler));
}

void CLDNetworkOperation::updateDevice(
    const WQDevice &device, const std::string &accessToken, CLDCompletionHandler handler)
{
    operationWithType(CLDOperationType::UpdateDevice, deviceParams(device, accessToken), std::move(handler));
}

void CLDNetworkOperation::deviceListWithAccessToken(
    const std::string &accessToken, int64_t updateTimestamp, CLDCompletionHandler handler)
{
    // "updatetimestamp" is the caller's mark of the list it already holds, and 0 asks for the
    // whole list. It is separate from the "timestamp" that stamping adds for the request itself,
    // and both are signed.
    operationWithType(CLDOperationType::DeviceList,
        { { "accesstoken", accessToken }, { "updatetimestamp", decimal(updateTimestamp) } }, std::move(handler));
}

void CLDNetworkOperation::unbindDevice(int32_t deviceID, const std::string &accessToken, CLDCompletionHandler handler)
{
    // On success the handler receives the "update_timestamp" value, as for binding and updating a
    // device.
    operationWithType(CLDOperationType::UnbindDevice,
        { { "deviceid", decimal(deviceID) }, { "accesstoken", accessToken } }, std::move(handler));
}

void CLDNetworkOperation::deviceExist(int64_t deviceID, const std::string &accessToken, CLDCompletionHandler handler)
{
    operationWithType(CLDOperationType::DeviceExist,
        { { "deviceid", decimal(deviceID) }, { "accesstoken", accessToken } }, std::move(handler));
}

void CLDNetworkOperation::serviceListWithAccessToken(const std::string &accessToken, CLDCompletionHandler handler)
{
    // The handler gets the reply's "data" as the server sent it; its shape is not checked on the
    // way.
    operationWithType(CLDOperationType::ServiceList, { { "accesstoken", accessToken } }, std::move(handler));
}

void CLDNetworkOperation::service(int32_t serviceID, const std::string &accessToken, CLDCompletionHandler handler)
{
    operationWithType(CLDOperationType::ServiceInfo,
        { { "serviceid", decimal(serviceID) }, { "accesstoken", accessToken } }, std::move(handler));
}

void CLDNetworkOperation::bindService(int32_t serviceID, int32_t deviceID, const std::string &accessToken,
    const std::string &deviceToken, CLDCompletionHandler handler)
{
    // The device token has to be obtained from the device first, through deviceTokenWithDevice;
    // informDevice comes after a successful bind, since it tells the device to start the bound
    // service.
    operationWithType(CLDOperationType::BindService,
        { { "serviceid", decimal(serviceID) }, { "deviceid", decimal(deviceID) }, { "accesstoken", accessToken },
            { "devicetoken", deviceToken } },
        std::move(handler));
}

void CLDNetworkOperation::unbindServiceOfDevice(
    int64_t deviceID, const std::string &accessToken, const std::string &validCode, CLDCompletionHandler handler)
{
    // An empty code selects the e-mail way rather than being an error, so a screen that requires a
    // mobile code has to check for an empty field before calling.
    const bool byMobile = !validCode.empty();
    operationWithType(CLDOperationType::UnbindService,
        { { "deviceid", decimal(deviceID) }, { "accesstoken", accessToken },
            { "validtype", byMobile ? "mobile" : "email" }, { "validcode", byMobile ? validCode : "" } },
        std::move(handler));
}

void CLDNetworkOperation::sendValidCodeWithTarget(
    const std::string &target, CLDValidCodeType type, CLDCompletionHandler handler)
{
    operationWithType(CLDOperationType::SendValidCode,
        { { "target", target }, { "codetype", validCodeTypeValueWithType(type) } }, std::move(handler));
}

void CLDNetworkOperation::sendUserValidCodeWithAccessToken(
    const std::string &accessToken, CLDValidCodeType type, CLDCompletionHandler handler)
{
    // No target is sent here, unlike in sendValidCodeWithTarget: the access token is what
    // identifies the account.
    operationWithType(CLDOperationType::SendUserValidCode,
        { { "accesstoken", accessToken }, { "codetype", validCodeTypeValueWithType(type) } }, std::move(handler));
}
