// The steps the album journeys share: an album folder emptied around each
// test, the front door camera's live view opened from its row and left for
// the list again, and the More tab's album opened on its grid.
#pragma once

#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/ServerListViewController.h"
#include "app/live/LivePlayLauncher.h"
#include "app/live/PlayViewController.h"
#include "app/more/HelpViewController.h"
#include "app/more/UIHelpItemView.h"
#include "app/playback/album/GxPhotoBrowser.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "platform/PhotoAlbum.h"
#include "tests/app/journey/JourneyWorld.h"

#include "WQSDK/player/WQMediaPlayer.h"

#include <QDir>

#include <functional>

namespace journey {

// A journey that starts and ends with an empty album folder.
class JourneyAlbumTestBase : public JourneyTest {
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        QDir(platform::PhotoAlbum::folder()).removeRecursively();
    }
    void TearDown() override
    {
        JourneyTest::TearDown();
        QDir(platform::PhotoAlbum::folder()).removeRecursively();
    }

    // The front door camera's row tapped: its live view once it draws the
    // camera's pictures, or null.
    PlayViewController *openFrontDoorLiveView(MainTabViewController *tabs)
    {
        using namespace std::chrono_literals;
        ServerListViewController *list = tabs->serverListViewController();
        DeviceInfoTableViewCell_2 *front = nullptr;
        if (!wqtest::waitUntil([&] { return (front = list->cellForDevice(10001)) != nullptr; }, 30s)) {
            ADD_FAILURE() << "no row for the front door camera";
            return nullptr;
        }
        list->serverListView()->ensureWidgetVisible(front);
        tap(front, QPoint(front->width() / 2, 12));
        PlayViewController *live = nullptr;
        if (!wqtest::waitUntil([&] { return (live = LivePlayLauncher::shared().playViewController())
                                           && Presenter::topmost() == live; }, 30s)
            || !wqtest::waitUntil([&] { return live->mediaPlayer()->isRenderFresh(); }, 30s)) {
            ADD_FAILURE() << "the live view did not come up with pictures";
            return nullptr;
        }
        return live;
    }

    // Back from the live view, the leave question answered if it comes;
    // true once the tab screen is on top again.
    bool leaveLiveViewForTheList(PlayViewController *live, MainTabViewController *tabs)
    {
        using namespace std::chrono_literals;
        tap(live->btnBackToList());
        TwoButtonAlertView *question = nullptr;
        if (wqtest::waitUntil([&] {
                for (TwoButtonAlertView *alert : delegate->window()->findChildren<TwoButtonAlertView *>())
                    if (alert->isVisible() && !alert->isLeaving())
                        question = alert;
                return question && !question->animation();
            }, 5s))
            tap(question->leftBtn());
        const bool back = wqtest::waitUntil([&] { return Presenter::topmost() == tabs; }, 30s);
        EXPECT_TRUE(back) << "the tab screen did not come back";
        return back;
    }

    // The More tab's album button, once the page has loaded what `loaded`
    // waits for: the browser on top on its grid, or null.
    GxPhotoBrowser *openAlbumFromMore(MainTabViewController *tabs, const std::function<bool(HelpViewController *)> &loaded)
    {
        using namespace std::chrono_literals;
        tap(tabs->btnTabMore());
        HelpViewController *more = tabs->helpViewController();
        if (!wqtest::waitUntil([&] { return more->btnAlbumManager()->isVisible(); })
            || !wqtest::waitUntil([&] { return loaded(more); }, 30s)) {
            ADD_FAILURE() << "the More tab's album did not load what was asked";
            return nullptr;
        }
        tap(more->btnAlbumManager()->btnAction());
        GxPhotoBrowser *browser = nullptr;
        if (!wqtest::waitUntil([&] {
                browser = qobject_cast<GxPhotoBrowser *>(more->browser());
                return browser && Presenter::topmost() == browser && browser->showingGrid();
            })) {
            ADD_FAILURE() << "the album did not open on its grid";
            return nullptr;
        }
        return browser;
    }
};

} // namespace journey
