/*
 * One object, built on the first call and shared by all callers, makes record editors behind an
 * interface and ties each to its owner before handing it over.
 */
#include "app/devices/DevicesHandoff.h"

#include "app/devices/WQDeviceEditViewController.h"

namespace {

class DevicesHandoff final : public handoff::DeviceScreens {
public:
    handoff::DeviceRecordEditor *makeDeviceRecordEditor(QWidget *parent, SaveServerInfoDelegate *owner) override
    {
        auto *editor = new WQDeviceEditViewController(parent);
        editor->setAddDelegate(owner);
        return editor;
    }
};

} // namespace

handoff::DeviceScreens *devicesHandoff()
{
    static DevicesHandoff devices;
    return &devices;
}
