/*
 * A press is decided on the calling thread, carried out on a worker and reported on the main
 * queue. The recorded state picks both the road and the direction, and the state written back
 * after success keeps the device on that road, so repeated presses swap 20 with 10, or 2 with 1.
 */
#include "app/devices/OneKeyAlarm.h"

#include "app/cloud/CLDDatabaseManager.h"
#include "app/shell/AppDelegate.h"
#include "app/stores/DataBaseManager.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/settings/AlarmPromptInfo.h"
#include "WQSDK/settings/DeviceConfigHellper.h"
#include "platform/Dispatch.h"

OneKeyAlarm::Road OneKeyAlarm::roadFor(int32_t isAlarmOn)
{
    switch (isAlarmOn) {
    case 0:
    case 10:
        return {true, true};
    case 20:
        return {true, false};
    case 2:
        return {false, false};
    default:
        return {false, true};
    }
}

OneKeyAlarm::OneKeyAlarm(const std::string &databasePath)
    : databaseManager_(databasePath.empty() ? std::make_shared<DataBaseManager>()
                                            : std::make_shared<DataBaseManager>(databasePath))
{
}

OneKeyAlarm::~OneKeyAlarm() = default;

void OneKeyAlarm::start(const std::shared_ptr<WQDevice> &device, Done done)
{
    if (!device)
        return;
    const Road road = roadFor(device->isAlarmOn);
    AppDelegate *app = AppDelegate::shared();
    // The login is read once, before the worker starts, so a login or logout during the request
    // does not change which store is written.
    const bool cloud = app && app->isUserLogin();
    // The worker holds its own references to the device and the store, so both outlive this object
    // if the screen closes first.
    platform::Dispatch::globalAsync([device, road, cloud, store = databaseManager_, done = std::move(done)] {
        int32_t result;
        if (road.settingsRoad) {
            // A fresh record: only the alarm switches are written.
            auto info = std::make_shared<AlarmPromptInfo>();
            info->hasAlarmCtrl = true;
            info->bMainAlarmSwitch = road.arm;
            info->bMotionAlarmSwitch = road.arm;
            result = DeviceConfigHellper::SetAlarmPromptInfo(device, info);
            info->nResult = result;
        } else {
            result = DeviceConfigHellper::SetOneKeyAlarm(device, road.arm);
        }
        const bool ok = result == ResultCode::LoginSuccess;
        if (ok) {
            // Written only on success: after a failure the record keeps its old state and the next
            // press asks for the same thing again.
            device->isAlarmOn = road.settingsRoad ? (road.arm ? 20 : 10) : (road.arm ? 2 : 1);
            if (cloud)
                CLDDatabaseManager::defaultManager().updateLoginInfo(*device);
            else
                store->updateAlarmStatu(*device);
        }
        platform::Dispatch::mainAsync([done, ok, arm = road.arm, device] {
            if (done)
                done(ok, arm, device);
        });
    });
}
