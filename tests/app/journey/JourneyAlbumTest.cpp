// The album as a user meets it, in English and in Chinese: "try out", two
// snapshots of the front door camera's live view, then the More tab's album:
// the grid of the album's pictures, the first one's page zoomed in and out
// with double taps and shared, a drag to the next page, and back to the grid
// and the More tab. Driven only through the widgets.
#include "tests/app/journey/JourneyAlbumSteps.h"

#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/ServerListViewController.h"
#include "app/live/LivePlayLauncher.h"
#include "app/live/PlayViewController.h"
#include "app/more/HelpViewController.h"
#include "app/more/UIHelpItemView.h"
#include "app/playback/album/GxPhotoBrowser.h"
#include "app/playback/album/GxZoomingScrollView.h"
#include "app/screenkit/ShareSheet.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "platform/PhotoAlbum.h"

#include "WQSDK/player/WQMediaPlayer.h"

#include <QDir>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

using journey::tap;

class JourneyAlbum : public journey::JourneyAlbumTestBase { };

// A user's double tap where the widget shows: press and release twice, the
// second press also as a double click, as the window system sends them.
void doubleTap(QWidget *widget, QPoint at)
{
    QPoint local;
    QPointer<QWidget> hit = journey::under(widget, at, &local);
    ASSERT_FALSE(hit.isNull());
    widgetstest::mousePress(hit, local);
    widgetstest::mouseRelease(hit, local);
    widgetstest::mousePress(hit, local);
    widgetstest::sendMouse(hit, QEvent::MouseButtonDblClick, local, Qt::LeftButton, Qt::LeftButton);
    widgetstest::mouseRelease(hit, local);
}

TEST_P(JourneyAlbum, TwoSnapshotsPagedInTheAlbum)
{
    const std::string language = GetParam();
    const std::string pictures = "journey-album-" + language + "-";
    MainTabViewController *tabs = startAndTryOut(QString::fromStdString(language));
    ASSERT_NE(tabs, nullptr);
    MainWindow *window = delegate->window();

    // The front door camera's live view: two snapshots into the album.
    PlayViewController *live = openFrontDoorLiveView(tabs);
    ASSERT_NE(live, nullptr);
    for (size_t shots = 1; shots <= 2; ++shots) {
        ASSERT_TRUE(wqtest::waitUntil([&] { return live->btnScreenShot()->isEnabled(); }));
        tap(live->btnScreenShot());
        ASSERT_TRUE(wqtest::waitUntil([&] { return platform::PhotoAlbum::listImagesNow().size() == shots; }, 30s))
            << "snapshot " << shots << " toasts: " << [&] {
                   std::string t;
                   for (ToastView *v : window->findChildren<ToastView *>())
                       t += v->text().toStdString() + "; ";
                   return t;
               }();
    }
    ASSERT_TRUE(leaveLiveViewForTheList(live, tabs));

    // The More tab's album: the browser opens on its grid.
    GxPhotoBrowser *browser
        = openAlbumFromMore(tabs, [](HelpViewController *more) { return more->loadedPhotoAssets().size() == 2; });
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->cells().size() == 2; }));

    // The newest snapshot's page, then a drag to the older one.
    tap(browser->cells()[0]);
    ASSERT_FALSE(browser->showingGrid());
    GxZoomingScrollView *page = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] {
        page = browser->pageDisplayedAtIndex(0);
        return page && !page->imageView()->image().isNull();
    }, 10s));
    EXPECT_EQ(browser->titleLabel()->text(), QStringLiteral("1 %1 2").arg(L("of")));
    wqtest::saveScreenPicture(window, pictures + "page");

    // A double tap zooms in, the next one back out; Share then saves the
    // shown photo into the folder the user picks.
    const double fitted = page->zoomScale();
    doubleTap(page, page->rect().center());
    EXPECT_GT(page->zoomScale(), fitted);
    doubleTap(page, page->rect().center());
    EXPECT_DOUBLE_EQ(page->zoomScale(), fitted);
    QTemporaryDir shareTo;
    ASSERT_TRUE(shareTo.isValid());
    ShareSheet::setFolderChooser([&](QWidget *, std::function<void(const QString &)> chosen) { chosen(shareTo.path()); });
    // The bars go after a while; a tap brings them back.
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->areControlsHidden() && !browser->toolbar()->isVisible(); }, 20s));
    tap(page);
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->btnAction()->isVisible(); }));
    tap(browser->btnAction());
    ShareSheet::setFolderChooser({});
    EXPECT_TRUE(wqtest::waitUntil([&] { return QDir(shareTo.path()).entryList(QDir::Files).size() == 1; }, 10s));
    EXPECT_TRUE(wqtest::waitUntil([&] {
        for (ToastView *toast : window->findChildren<ToastView *>())
            if (toast->isVisible() && toast->text() == L("noticeShareCopied").arg(1))
                return true;
        return false;
    }));
    wqtest::saveScreenPicture(window, pictures + "shared");
    widgetstest::mousePress(page, QPoint(260, 300));
    for (int x = 240; x >= 60; x -= 20)
        widgetstest::mouseMove(page, QPoint(x, 300));
    widgetstest::mouseRelease(page, QPoint(60, 300));
    EXPECT_EQ(browser->currentIndex(), 1u);
    ASSERT_TRUE(wqtest::waitUntil([&] {
        page = browser->pageDisplayedAtIndex(1);
        return page && !page->imageView()->image().isNull();
    }, 10s));
    EXPECT_EQ(browser->titleLabel()->text(), QStringLiteral("2 %1 2").arg(L("of")));
    wqtest::saveScreenPicture(window, pictures + "paged");

    // The drag hid the bars; a tap brings them back. Back: the grid, then
    // the More tab.
    EXPECT_TRUE(browser->areControlsHidden());
    tap(page);
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->titleBar()->isVisible(); }));
    tap(browser->findChild<UIButton *>(QStringLiteral("btnBack")));
    EXPECT_TRUE(browser->showingGrid());
    QPointer<GxPhotoBrowser> shown(browser);
    tap(browser->findChild<UIButton *>(QStringLiteral("btnBack")));
    ASSERT_TRUE(wqtest::waitUntil([&] { return !shown || Presenter::topmost() != shown; }));
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneyAlbum, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
