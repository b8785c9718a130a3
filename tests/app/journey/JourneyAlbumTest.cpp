// The album as a user meets it, in English and in Chinese: "try out", two
// snapshots of the front door camera's live view, then the More tab's album:
// the grid of the album's pictures, the first one's page zoomed in and out
// with double taps and shared through the folder dialog (which starts
// outside the album and refuses the album's own folder), a drag to the next
// page, Escape with the bars hidden, and back to the grid and the More tab.
// Driven only through the widgets.
#include "tests/app/journey/JourneyAlbumSteps.h"

#include "app/devices/DeviceInfoTableViewCell_2.h"
#include "app/devices/ServerListViewController.h"
#include "app/live/LivePlayLauncher.h"
#include "app/live/PlayViewController.h"
#include "app/more/HelpViewController.h"
#include "app/more/UIHelpItemView.h"
#include "app/playback/album/GxPhotoBrowser.h"
#include "app/playback/album/GxZoomingScrollView.h"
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
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

using journey::tap;

class JourneyAlbum : public journey::JourneyAlbumTestBase { };

// A user's double tap where the widget shows: press and release twice, the
// second press also as a double click, as the window system sends them.
// Whether a toast with the text shows in the window.
bool toastShown(QWidget *window, const QString &text)
{
    for (ToastView *toast : window->findChildren<ToastView *>())
        if (toast->isVisible() && toast->text() == text)
            return true;
    return false;
}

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

    // A double tap zooms in, the next one back out.
    const double fitted = page->zoomScale();
    doubleTap(page, page->rect().center());
    EXPECT_GT(page->zoomScale(), fitted);
    doubleTap(page, page->rect().center());
    EXPECT_DOUBLE_EQ(page->zoomScale(), fitted);
    // The bars go after a while; a tap brings them back.
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->areControlsHidden() && !browser->toolbar()->isVisible(); }, 20s));
    tap(page);
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->btnAction()->isVisible(); }));

    // Share: the folder dialog opens outside the album, refuses the album's
    // own folder (the album would show the photo twice) and stays open,
    // then copies the photo into the folder named and says where.
    const QString album = QFileInfo(platform::PhotoAlbum::folder()).canonicalFilePath();
    QTemporaryDir shareTo(platform::PhotoAlbum::picturesFolder() + QStringLiteral("/shared-XXXXXX"));
    ASSERT_TRUE(shareTo.isValid());
    tap(browser->btnAction());
    QFileDialog *dialog = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] {
        dialog = window->findChild<QFileDialog *>(QStringLiteral("ShareFolderDialog"));
        return dialog && dialog->isVisible();
    }));
    const QString start = QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
    EXPECT_NE(start, album);
    EXPECT_FALSE(start.startsWith(album + QLatin1Char('/'))) << start.toStdString();
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // The folder's path put into the name field (as pasted: typing it
    // letter by letter opens the field's completion list, which takes the
    // keys), then Return. The field has the keyboard first (a key to it),
    // as it has when a user writes in it: the dialog then lets go of the
    // folder chosen in its list before.
    const auto answer = [&](const QString &folder) {
        tap(name);
        // What the click gives on a desktop: the window active and the
        // keyboard in the field (the test display has no window manager).
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window, 2000))
            QApplication::setActiveWindow(window);
        name->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(name->hasFocus());
        name->setText(folder);
        journey::press(window, Qt::Key_Return);
    };
    answer(album);
    EXPECT_TRUE(wqtest::waitUntil([&] { return toastShown(window, L("noticeShareNotIntoAlbum")); }));
    QPointer<QFileDialog> asking(dialog);
    ASSERT_TRUE(asking && asking->isVisible()) << "the dialog did not stay for another folder";
    EXPECT_EQ(platform::PhotoAlbum::listImagesNow().size(), 2u);
    wqtest::saveScreenPicture(window, pictures + "share-refused");
    answer(shareTo.path());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !asking || !asking->isVisible(); }));
    EXPECT_TRUE(wqtest::waitUntil([&] { return QDir(shareTo.path()).entryList(QDir::Files).size() == 1; }, 10s));
    EXPECT_TRUE(wqtest::waitUntil([&] {
        return toastShown(window, L("noticeShareCopied").arg(1).arg(QDir::toNativeSeparators(shareTo.path())));
    }));
    EXPECT_EQ(platform::PhotoAlbum::listImagesNow().size(), 2u);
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

    // The drag hid the bars, arrow included: Escape still goes back, to
    // the grid.
    EXPECT_TRUE(browser->areControlsHidden());
    ASSERT_FALSE(browser->titleBar()->isVisible());
    journey::press(window, Qt::Key_Escape);
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->showingGrid(); }));
    EXPECT_EQ(Presenter::topmost(), browser);

    // The page again, its bars hidden by a tap; a tap brings them back.
    // Back: the grid, then the More tab.
    tap(browser->cells()[1]);
    ASSERT_TRUE(wqtest::waitUntil([&] {
        page = browser->pageDisplayedAtIndex(1);
        return page && !page->imageView()->image().isNull() && !browser->areControlsFading();
    }, 10s));
    if (!browser->areControlsHidden()) {
        tap(page);
        ASSERT_TRUE(wqtest::waitUntil([&] { return browser->areControlsHidden() && !browser->areControlsFading(); }));
    }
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
