// Deleting from the album as a user does it, in English and in Chinese:
// "try out", a snapshot of the front door camera's live view, then the More
// tab's album: Select, the snapshot's check mark, Delete and Yes on the
// album's question; the snapshot's file is gone and the grid is empty.
// Driven only through the widgets.
#include "tests/app/journey/JourneyAlbumSteps.h"

#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/ServerListViewController.h"
#include "app/live/LivePlayLauncher.h"
#include "app/live/PlayViewController.h"
#include "app/more/HelpViewController.h"
#include "app/more/UIHelpItemView.h"
#include "app/playback/album/GxGridViewController.h"
#include "app/playback/album/GxPhotoBrowser.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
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

INSTANTIATE_TEST_SUITE_P(Languages, JourneyAlbumEdit, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
