/*
 * Connects the screens to the live tab screen through the handoff interfaces, so they need not
 * know its class. Calls that read or change update states look the instance up each time and do
 * nothing, or return an empty string, when there is none; only entering the tabs can create one.
 * Installing registers this adapter along with those of the other screen groups.
 */
#include "app/shell/ScreenHandoffs.h"

#include "app/account/AccountHandoff.h"
#include "app/alarmlist/AlarmListHandoff.h"
#include "app/config/ConfigHandoff.h"
#include "app/devices/DevicesHandoff.h"
#include "app/playback/PlaybackHandoff.h"
#include "app/screenkit/Handoffs.h"
#include "app/screenkit/MainWindow.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/MainTabViewController.h"

namespace {

// The tab screen as the screens see it: the live instance, when there is one.
class TabScreenHandoff final : public handoff::TabScreen {
public:
    void enterTabs(bool fresh) override
    {
        if (fresh)
            MainTabViewController::attemptDealloc();
        // Read before shareInstance can make a new screen, so that kept means a reused one. After
        // a fresh entry it is null and the tab switch below is skipped.
        MainTabViewController *kept = MainTabViewController::existingInstance();
        AppDelegate *app = AppDelegate::shared();
        if (MainWindow *window = app ? app->window() : nullptr)
            window->setRootViewController(MainTabViewController::shareInstance());
        // A login onto the tab screen that was left (logged out from the
        // More tab) opens on the device list, as a fresh one does.
        if (kept && kept->nItemIndex() != MainTabViewController::kTabDevices)
            kept->onTabButtonClick(kept->btnTabDevice());
    }

    void tabsAppeared() override
    {
        MainTabViewController *tabs = MainTabViewController::existingInstance();
        if (tabs && tabs->isVisible())
            tabs->viewDidAppear();
    }

    std::string updateState(const std::string &deviceKey) const override
    {
        MainTabViewController *tabs = MainTabViewController::existingInstance();
        if (!tabs)
            return {};
        // Looked up with find, since indexing would add an empty entry for each unknown device.
        const auto &states = tabs->deviceShouldUpdate();
        const auto it = states.find(deviceKey);
        return it == states.end() ? std::string() : it->second;
    }

    void setUpdateState(const std::string &deviceKey, const std::string &state) override
    {
        MainTabViewController *tabs = MainTabViewController::existingInstance();
        if (!tabs)
            return;
        // An empty state removes the entry, so updateState gives an empty string for it either
        // way. The dot is not recoloured here; that takes a call to recountUpdateMark.
        if (state.empty())
            tabs->deviceShouldUpdate().erase(deviceKey);
        else
            tabs->deviceShouldUpdate()[deviceKey] = state;
    }

    void recountUpdateMark() override
    {
        if (MainTabViewController *tabs = MainTabViewController::existingInstance())
            tabs->shouldShowDeviceUpdateRedPoint();
    }
};

} // namespace

void installScreenHandoffs()
{
    // Static, so the pointer handed over stays valid after this function returns.
    static TabScreenHandoff tabs;
    handoff::install(&tabs);
    handoff::install(accountHandoff());
    handoff::install(configHandoff());
    handoff::install(devicesHandoff());
    handoff::install(alarmListHandoff());
    handoff::install(playbackHandoff());
}

extern "C" void wq_install_screen_handoffs()
{
    installScreenHandoffs();
}
