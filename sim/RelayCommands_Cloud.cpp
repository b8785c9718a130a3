// The relay's form of the cloud commands 145 and 146 (see RelayCommands.h).
#include "sim/RelayCommands.h"

#include "sim/CameraCloudCommands.h"

#include <algorithm>

namespace sim {

bool RelayCommands::isCloudCommand(int32_t command)
{
    const std::vector<int32_t> &codes = CameraCloudCommands::codes();
    return std::find(codes.begin(), codes.end(), command) != codes.end();
}

std::optional<Bytes> RelayCommands::cloudDirectRequest(
    const Bytes &q, int32_t *deviceId, std::string *problem) const
{
    // The header (marker, domain, device ID at 126) checks as for every
    // envelope; only the body differs.
    if (!directRequest(q, deviceId, problem))
        return std::nullopt;
    const int32_t command = wire::getLE32s(q, 130);
    const size_t size = CameraCloudCommands::requestSize(command);
    if (!isCloudCommand(command) || q.size() < size) {
        *problem = "cloud command";
        return std::nullopt;
    }
    Bytes d(size, 0);
    wire::putLE32(d, 0, uint32_t(command));
    wire::putLE32(d, 4, uint32_t(*deviceId));
    // User, password, then token, user ID and service ID, each block whole.
    std::copy(q.begin() + 62, q.begin() + 126, d.begin() + 8);
    std::copy(q.begin() + 134, q.begin() + 206, d.begin() + 72);
    return d;
}

} // namespace sim
