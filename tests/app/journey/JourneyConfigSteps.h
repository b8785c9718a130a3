// The settings tab's steps the configuration journeys share: the tab opened
// as a user opens it, and a demo camera picked in its device picker.
#pragma once

#include "app/config/ConfigViewController.h"
#include "app/config/UIConfigItemView.h"
#include "app/screenkit/PlayBackDeviceTableViewCell.h"
#include "app/shell/GuideView.h"
#include "app/shell/MainTabViewController.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/UIWQDeviceSelectView.h"
#include "tests/app/journey/JourneyWorld.h"

#include <QPointer>

namespace journey {

// Taps the settings tab and then its first-use guide away, if it comes. The
// configuration screen once it shows, or null.
inline ConfigViewController *openSettingsTab(MainTabViewController *tabs)
{
    tap(tabs->btnTabRemoteSetting());
    EXPECT_EQ(tabs->nItemIndex(), MainTabViewController::kTabConfig);
    // The settings tab lays its own first-use guide over the tabs.
    QWidget *window = tabs->window();
    if (QPointer<GuideView> guide = window->findChild<GuideView *>(); guide && guide->isVisible()) {
        tap(guide);
        EXPECT_TRUE(wqtest::waitUntil([&] { return !guide || !guide->isVisible(); }));
    }
    ConfigViewController *config = tabs->configViewController();
    return wqtest::waitUntil([&] { return config->isVisible(); }) ? config : nullptr;
}

// Opens the device picker and taps the row of the device; true once the
// screen has it.
inline bool pickDevice(ConfigViewController *config, int32_t id)
{
    tap(config->dsvDeviceSelect()->btnAction());
    if (!config->isPickerOpen())
        return false;
    int row = -1;
    for (size_t i = 0; i < config->serverList().size(); ++i)
        if (config->serverList()[i]->nDevID == id)
            row = int(i);
    if (row < 0)
        return false;
    PlayBackDeviceTableViewCell *cell = config->pickerRows()[size_t(row)];
    tap(cell, QPoint(40, cell->height() / 2));
    return config->serverInfo() && config->serverInfo()->nDevID == id;
}

// Taps the alarm row of the picked device's menu; true once the screen has
// handled the camera's answer (the alarm page read from it).
inline bool readAlarmPage(ConfigViewController *config)
{
    const int results = config->handledResults();
    tap(config->civAlarmAndPromts()->btnAction());
    return wqtest::waitUntil([&] { return config->handledResults() > results; }, std::chrono::seconds(30));
}

} // namespace journey
