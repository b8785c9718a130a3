/*
 * Supplies the device password page through the handoff interface, from one shared object that is
 * built on the first call and that callers must not delete.
 */
#include "app/config/ConfigHandoff.h"

#include "app/config/DevicePWDModefyView.h"

namespace {

class ConfigHandoff final : public handoff::ConfigScreens {
public:
    handoff::DevicePasswordPage *makeDevicePasswordPage(const QRect &frame, QWidget *parent) override
    {
        return new DevicePWDModefyView(frame, parent);
    }
};

} // namespace

handoff::ConfigScreens *configHandoff()
{
    static ConfigHandoff config;
    return &config;
}
