// Arming and disarming a listed device with one press. The device's recorded
// armed state (isAlarmOn) chooses the road: 0, 10 and 20 write the device's
// alarm settings (main and motion switches); every other value sends the
// one-key alarm command. After the device accepted, the record's new state
// (2/1 on the one-key road, 20/10 on the settings road) is stored - in the
// cloud account's copy when an account is logged in, else in the local
// database - and the caller hears the outcome on the main queue.
//
// One instance per list screen; start() may be called again while a request
// runs (the screen's busy panel prevents it). Main thread, apart from the
// worker.
#pragma once

#include "WQSDK/connect/WQDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class DataBaseManager;

class OneKeyAlarm {
public:
    struct Road {
        bool settingsRoad = false; // false: the one-key command
        bool arm = true;
    };
    // The road a press takes from the armed state.
    static Road roadFor(int32_t isAlarmOn);
    // 2 and 20 are armed, every other value disarmed.
    static bool isArmed(int32_t isAlarmOn) { return isAlarmOn == 2 || isAlarmOn == 20; }

    // ok: the device accepted and the record carries its new state; arm:
    // what was asked.
    using Done = std::function<void(bool ok, bool arm, const std::shared_ptr<WQDevice> &device)>;

    explicit OneKeyAlarm(const std::string &databasePath = {});
    ~OneKeyAlarm();

    void start(const std::shared_ptr<WQDevice> &device, Done done);

private:
    std::shared_ptr<DataBaseManager> databaseManager_;
};
