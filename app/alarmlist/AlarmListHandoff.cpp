/*
 * Builds the sensor manager and the area editor for callers that know them only through the
 * handoff interfaces, and gives out one shared builder that holds no state. The manager comes back
 * hidden, for the caller to show, while the editor is set up, shown and raised first.
 */
#include "app/alarmlist/AlarmListHandoff.h"

#include "app/alarmlist/AlarmDeviceManagerViewController.h"
#include "app/alarmlist/alarmAreaContainer.h"

namespace {

class AlarmListHandoff final : public handoff::AlarmScreens {
public:
    handoff::SensorManager *makeSensorManager(QWidget *parent) override
    {
        auto *manager = new AlarmDeviceManagerViewController(parent);
        manager->hide();
        return manager;
    }

    QWidget *openAreaEditor(const std::shared_ptr<LoginHandle> &handle, const QRect &bounds, QWidget *host) override
    {
        auto *editor = new alarmAreaContainer(bounds, host);
        editor->showSettingViewWithloginparam(handle);
        editor->show();
        editor->raise();
        return editor;
    }
};

} // namespace

handoff::AlarmScreens *alarmListHandoff()
{
    static AlarmListHandoff alarms;
    return &alarms;
}
