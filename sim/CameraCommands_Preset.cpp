// The PTZ preset command of a simulated camera (see CameraCommands.h): 129
// carries an action at [68] (102 store the current position, 103 go to a
// stored one), the preset number at [72] and the device ID at [76]; the
// answer is 229 with status 1001, or a refusal (2002) with reason 1018 for
// another device ID, a negative preset number or an unknown action, or for a
// call of a preset that was never stored. Stored presets live in the camera
// model's settings under "presets" (preset number as text -> action count).
#include "sim/CameraCommands.h"

namespace sim {

namespace {

constexpr int32_t kStore = 102;
constexpr int32_t kCall = 103;

void preset(CommandCall &call)
{
    const int32_t action = wire::getLE32s(call.request, 68);
    const int32_t number = wire::getLE32s(call.request, 72);
    const int32_t device = wire::getLE32s(call.request, 76);
    auto refuse = [&call](const std::string &why) {
        call.problem = why;
        call.replies.push_back(CameraCommands::refusal(129, CameraCommands::kDeviceError));
    };
    if (device != call.camera.deviceId)
        return refuse("device ID at 76");
    if (number < 0)
        return refuse("preset number at 72");
    nlohmann::json &s = call.camera.settings;
    if (!s.is_object())
        s = nlohmann::json::object();
    nlohmann::json &presets = s["presets"];
    if (!presets.is_object())
        presets = nlohmann::json::object();
    const std::string key = std::to_string(number);
    if (action == kStore)
        presets[key] = presets.value(key, 0) + 1;
    else if (action != kCall)
        return refuse("action at 68");
    else if (!presets.contains(key))
        return refuse("preset not stored");
    call.replies.push_back(CameraCommands::reply(229, CameraCommands::kDone, 0));
}

} // namespace

void addPresetAnswers(CommandAnswers &answers)
{
    answers[129] = preset;
}

} // namespace sim
