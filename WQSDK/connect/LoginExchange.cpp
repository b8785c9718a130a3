// Shared pieces of the login exchanges; see LoginExchange.h.
#include "WQSDK/connect/LoginExchange.h"

#include "WQSDK/ResultCodes.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/LoginHelper.h"
#include "WQSDK/connect/NSDataEncryption.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/Clock.h"

#include <sys/socket.h>

#include <cmath>
#include <ctime>
#include <thread>

namespace loginexchange {

using platform::net::NetError;

// Supplies the steps a login is built from. A login draws a fresh key with randomKey and hands it
// to protectPassword, which encrypts under the shared key and then under this one, so the same key
// must also go into the request. connectHost picks the address, prepareSocket readies the
// connected socket, and receiveAttempts gathers the reply. The remaining functions interpret that
// reply's text slots and refusal codes. Nothing is kept here between calls.
std::string randomKey()
{
    std::string key(16, '!');
    for (char &c : key)
        c = char(FunctionTools::getRandomNumber(33, 126));
    return key;
}

// Each PKCS#7 pass adds 1 to 16 bytes to reach a multiple of 16: 8 password bytes become 16 and
// then 32, 95 become 96 and then 112, and 96 become 112 and then 128, which is cut.
std::optional<wire::Bytes> protectPassword(const std::string &password, const std::string &key)
{
    const wire::Bytes plain(password.begin(), password.end());
    const auto e1 = NSDataEncryption::AES256EncryptWithKey(plain, SdkSettings::current().loginKey);
    if (!e1)
        return std::nullopt;
    auto e2 = NSDataEncryption::AES256EncryptWithKey(*e1, key);
    if (!e2)
        return std::nullopt;
    // A password longer than 95 bytes does not fit the field whole; it is
    // cut there, as the device reads the field.
    if (e2->size() > LoginHelper::kPasswordField)
        e2->resize(LoginHelper::kPasswordField);
    return e2;
}

std::string dateText()
{
    const time_t seconds = time_t(std::floor(platform::Clock::now()));
    tm local {};
    // localtime_r fills this local struct, so logins on several threads do not share a result
    // buffer.
    localtime_r(&seconds, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

void prepareSocket(int fd, int receiveBuffer)
{
    platform::net::setNonBlocking(fd, true);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
}

std::string connectHost(const OptText &server)
{
    const std::string &text = textOf(server);
    if (FunctionTools::isIP(text))
        return text;
    if (const auto resolved = FunctionTools::getIpAddressForHost(text))
        return *resolved;
    return text;
}

// With the default Attempts this can last about 5 x 3.5 = 17.5 s. A returned 0 means that nothing
// arrived, which differs from no value, a failed wait.
std::optional<size_t> receiveAttempts(int fd, uint8_t *buffer, size_t capacity, const Attempts &attempts,
    const platform::net::StillCurrent &stillCurrent)
{
    size_t total = 0;
    for (int i = 0; i < attempts.count && stillCurrent(); ++i) {
        const NetError w = platform::net::waitReadable(fd, attempts.readable, stillCurrent);
        if (w == NetError::Cancelled)
            break; // a newer login: interpret what has arrived
        if (w != NetError::Ok && w != NetError::Timeout)
            return std::nullopt;
        // Writing at buffer + total joins a reply that arrives in pieces. A timed-out wait also
        // gets here, and a receive that finds no data leaves total as it was.
        if (total < capacity) {
            size_t got = 0;
            if (platform::net::recvSome(fd, buffer + total, capacity - total, got, std::chrono::milliseconds(0))
                == NetError::Ok)
                total += got;
        }
        if (total < capacity)
            std::this_thread::sleep_for(attempts.pause);
    }
    return total;
}

OptText asciiText(const uint8_t *buffer, size_t size, size_t offset, size_t slot)
{
    const std::string text = wire::getText(buffer, size, offset, slot);
    // The unsigned type matters: where plain char is signed, no byte would ever compare as 0x80 or
    // more.
    for (unsigned char c : text)
        if (c >= 0x80)
            return std::nullopt;
    return text;
}

int32_t relayRefusal(int32_t subCode, int32_t otherwise)
{
    switch (subCode) {
    case -11:
        return ResultCode::RelayRefused;
    case 0:
    case 1:
        return ResultCode::DeviceBadPassword;
    case 2:
        return ResultCode::DeviceNoPrivilege;
    default:
        return otherwise;
    }
}

bool isPassedRefusal(int32_t code)
{
    switch (code) {
    case ResultCode::DeviceBadUser:
    case ResultCode::DeviceBadPassword:
    case ResultCode::DeviceNoPrivilege:
    case ResultCode::DeviceBadTimeFormat:
    case ResultCode::DeviceError:
    case ResultCode::DeviceNoUpdate:
    case ResultCode::DeviceNoUpdateApMode:
        return true;
    default:
        return false;
    }
}

} // namespace loginexchange
