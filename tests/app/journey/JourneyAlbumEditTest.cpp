// Deleting from the album as a user does it, in English and in Chinese:
// "try out", a snapshot of the front door camera's live view, then the More
// tab's album: Select, the snapshot's check mark, Delete and Yes on the
// album's question; the snapshot's file is gone and the grid is empty. And
// one of two snapshots deleted from its page: the other one's page shows,
// with the title and buttons it has when the grid opens it. Driven only
// through the widgets.
#include "tests/app/journey/JourneyAlbumSteps.h"

#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/ServerListViewController.h"
#include "app/live/LivePlayLauncher.h"
#include "app/live/PlayViewController.h"
#include "app/more/HelpViewController.h"
#include "app/more/UIHelpItemView.h"
#include "app/playback/album/GxGridViewController.h"
#include "app/playback/album/GxPhotoBrowser.h"
#include "app/playback/album/GxZoomingScrollView.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "platform/PhotoAlbum.h"

#include "WQSDK/player/WQMediaPlayer.h"

#include <QDir>
#include <QFileInfo>

using namespace std::chrono_literals;

namespace {

using journey::tap;

class JourneyAlbumEdit : public journey::JourneyAlbumTestBase {
protected:
    // The card on the window that is up and done entering, else null.
    TwoButtonAlertView *shownCard(const QString &name = QString()) const
    {
        for (TwoButtonAlertView *alert : delegate->window()->findChildren<TwoButtonAlertView *>())
            if (alert->isVisible() && !alert->isLeaving() && !alert->animation()
                && (name.isEmpty() || alert->objectName() == name))
                return alert;
        return nullptr;
    }
};

TEST_P(JourneyAlbumEdit, ASnapshotSelectedAndDeletedInTheAlbum)
{
    const std::string language = GetParam();
    MainTabViewController *tabs = startAndTryOut(QString::fromStdString(language));
    ASSERT_NE(tabs, nullptr);

    // The front door camera's live view: one snapshot into the album.
    PlayViewController *live = openFrontDoorLiveView(tabs);
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(wqtest::waitUntil([&] { return live->btnScreenShot()->isEnabled(); }));
    tap(live->btnScreenShot());
    ASSERT_TRUE(wqtest::waitUntil([&] { return platform::PhotoAlbum::listImagesNow().size() == 1; }, 30s));
    const QString snapshot = platform::PhotoAlbum::listImagesNow().front();
    ASSERT_TRUE(leaveLiveViewForTheList(live, tabs));

    // The More tab's album opens on its grid with the snapshot.
    GxPhotoBrowser *browser
        = openAlbumFromMore(tabs, [](HelpViewController *more) { return more->loadedPhotoAssets().size() == 1; });
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->cells().size() == 1; }));

    // Select, the snapshot's check mark, Delete, Yes.
    tap(browser->btnSelect());
    ASSERT_TRUE(browser->selectionMode());
    auto *cell = static_cast<GxGridCell *>(browser->cells().front());
    tap(cell);
    ASSERT_TRUE(cell->isSelected());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !cell->image().isNull(); }, 10s));
    wqtest::saveScreenPicture(delegate->window(), "journey-album-edit-" + language + "-selected");
    tap(browser->btnDelete());
    TwoButtonAlertView *confirm = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] {
        return (confirm = shownCard(QStringLiteral("AlbumDeleteAlertView"))) != nullptr;
    }));
    wqtest::saveScreenPicture(delegate->window(), "journey-album-edit-" + language + "-confirm");
    tap(confirm->leftBtn());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !QFileInfo::exists(snapshot); }));
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->cells().empty(); }));
    EXPECT_TRUE(platform::PhotoAlbum::listImagesNow().empty());
    EXPECT_FALSE(browser->selectionMode());
    EXPECT_FALSE(browser->btnSelect()->isEnabled());

    // Done on the grid: back on the More tab.
    QPointer<GxPhotoBrowser> shown(browser);
    tap(browser->findChild<UIButton *>(QStringLiteral("btnBack")));
    ASSERT_TRUE(wqtest::waitUntil([&] { return !shown || Presenter::topmost() != shown; }));
}

TEST_P(JourneyAlbumEdit, OneOfTwoDeletedFromItsPageLeavesTheOtherWithItsButtons)
{
    const std::string language = GetParam();
    MainTabViewController *tabs = startAndTryOut(QString::fromStdString(language));
    ASSERT_NE(tabs, nullptr);

    // Two snapshots of the front door camera.
    PlayViewController *live = openFrontDoorLiveView(tabs);
    ASSERT_NE(live, nullptr);
    for (size_t shots = 1; shots <= 2; ++shots) {
        ASSERT_TRUE(wqtest::waitUntil([&] { return live->btnScreenShot()->isEnabled(); }));
        tap(live->btnScreenShot());
        ASSERT_TRUE(wqtest::waitUntil([&] { return platform::PhotoAlbum::listImagesNow().size() == shots; }, 30s));
    }
    ASSERT_TRUE(leaveLiveViewForTheList(live, tabs));
    GxPhotoBrowser *browser
        = openAlbumFromMore(tabs, [](HelpViewController *more) { return more->loadedPhotoAssets().size() == 2; });
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->cells().size() == 2; }));

    // What a page shows for the photo it opened on: its title and buttons.
    struct PageLook {
        QString title;
        bool canDelete, canShare;
        bool operator==(const PageLook &) const = default;
    };
    const auto look = [&] {
        return PageLook { browser->titleLabel()->text(), browser->btnDelete()->isEnabled(),
            browser->btnAction()->isVisible() && browser->btnAction()->isEnabled() };
    };
    const auto showBars = [&](GxZoomingScrollView *page) {
        if (browser->toolbar()->isVisible() && !browser->areControlsHidden())
            return;
        tap(page);
        ASSERT_TRUE(wqtest::waitUntil([&] { return browser->toolbar()->isVisible() && !browser->areControlsHidden(); }));
    };

    // The newest photo's page, Delete, Yes: the other photo shows, and its
    // page looks as it does when the grid opens it.
    tap(browser->cells()[0]);
    ASSERT_FALSE(browser->showingGrid());
    GxZoomingScrollView *page = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] { return (page = browser->pageDisplayedAtIndex(0)) != nullptr; }, 10s));
    ASSERT_NO_FATAL_FAILURE(showBars(page));
    const QString deleted = platform::PhotoAlbum::listImagesNow().back();
    tap(browser->btnDelete());
    TwoButtonAlertView *confirm = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] {
        return (confirm = shownCard(QStringLiteral("AlbumDeleteAlertView"))) != nullptr;
    }));
    tap(confirm->leftBtn());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !QFileInfo::exists(deleted); }));
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->numberOfPhotos() == 1; }));
    ASSERT_FALSE(browser->showingGrid());
    ASSERT_TRUE(wqtest::waitUntil([&] {
        page = browser->pageDisplayedAtIndex(0);
        return page && !page->imageView()->image().isNull();
    }, 10s));
    ASSERT_NO_FATAL_FAILURE(showBars(page));
    const PageLook afterDeletion = look();
    EXPECT_TRUE(afterDeletion.canDelete) << "Delete greyed with a photo shown";
    EXPECT_TRUE(afterDeletion.canShare) << "no Share with a photo shown";
    wqtest::saveScreenPicture(delegate->window(), "journey-album-edit-" + language + "-after-deletion");

    // The same photo opened from the grid looks the same.
    tap(browser->findChild<UIButton *>(QStringLiteral("btnBack")));
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->showingGrid() && browser->cells().size() == 1; }));
    tap(browser->cells()[0]);
    ASSERT_TRUE(wqtest::waitUntil([&] { return (page = browser->pageDisplayedAtIndex(0)) != nullptr; }, 10s));
    ASSERT_NO_FATAL_FAILURE(showBars(page));
    EXPECT_EQ(look(), afterDeletion);
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneyAlbumEdit, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
