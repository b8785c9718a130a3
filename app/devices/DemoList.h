// The list of public demonstration devices that the device list offers to a
// user without a camera: fetched as JSON from the preview server, or, when
// that brings no reply or an empty one, from the alarm server; each entry a
// device reached through the relay server named in it (add type 13), with
// its own credentials and an optional picture.
//
// fetchDemoReply blocks (two HTTP GETs at most, 30 s each): call it from a
// worker. demoDevicesFromReply is pure and reads any bytes a peer sends. No
// URL or password is ever logged.
#pragma once

#include "WQSDK/connect/WQDevice.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DemoList {

using Devices = std::vector<std::shared_ptr<WQDevice>>;

// The time-out of each of the two requests.
constexpr std::chrono::milliseconds kTimeout { 30000 };

// The body of the preview server's answer, else the alarm server's; empty
// when neither answered with a body.
std::string fetchDemoReply(std::chrono::milliseconds timeout = kTimeout);

// The demo records of a reply: nullopt unless it is a JSON object with
// "result" and a non-empty "devices" array. Entries that are not objects
// are skipped. Numbers may come as text or as numbers; fields that are
// missing keep the record's defaults. Names come from "name" when chinese, else from "name_en".
// `current` is asked before each entry; once it answers false the result is
// nullopt (a newer fetch took over).
std::optional<Devices> demoDevicesFromReply(const std::string &body, bool chinese,
    const std::function<bool()> &current = {});

} // namespace DemoList
