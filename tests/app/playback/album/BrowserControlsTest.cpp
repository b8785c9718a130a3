// The album browser's bars and its own share, on the manual clock: the bars
// fade over 0.35 s while the tool bar and a caption sink 20 points (and rise
// back from there), the pages' check buttons follow the title bar; without
// the delegate's share the browser writes the shown picture and its caption
// through the share sheet, a sheet still open after 2 s brings the busy HUD,
// which stays at least 1 s and lets the bars hide again once the sheet
// closed; a picture not loaded shares nothing.
#include "tests/app/playback/album/AlbumFixture.h"

#include "app/playback/album/GxGridViewController.h"
#include "app/screenkit/ShareSheet.h"
#include "app/widgets/UIButton.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>

using albumtest::AlbumTest;

namespace {

class ControlsTest : public AlbumTest {
protected:
    void TearDown() override
    {
        ShareSheet::setFolderChooser({});
        AlbumTest::TearDown();
    }

    static bool near(double a, double b) { return std::abs(a - b) < 0.02; }
    static constexpr double kHUDFade = 0.3; // the HUD's own fade in and out
};

TEST_F(ControlsTest, TheBarsFadeOverAThirdOfASecondWhileTheToolBarAndCaptionSink)
{
    const GxPhotoPtr harbour = item(savePhoto(640, 480, Qt::darkCyan));
    harbour->setCaption(QStringLiteral("The harbour at dusk"));
    delegate.items = { harbour, item(savePhoto(640, 480, Qt::darkRed)) };
    show();
    browser->selectButtonPressed(); // the pages get their check buttons
    GxZoomingScrollView *page = shownPage(0);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->captionView, nullptr);
    ASSERT_NE(page->selectedButton, nullptr);
    QWidget *toolbar = browser->toolbar();
    QWidget *titleBar = browser->titleBar();
    QWidget *caption = page->captionView;
    QWidget *check = page->selectedButton;
    const QRect bar = browser->frameForToolbar();
    ASSERT_EQ(toolbar->geometry(), bar);
    const QRect captionAt = caption->geometry();
    EXPECT_EQ(captionAt.bottom() + 1, bar.top());
    EXPECT_EQ(check->y(), 20 + 44); // below the title bar

    // The hide timer: the state changes at once, the look over 0.35 s.
    clock.advance(5);
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->areControlsHidden(); }));
    EXPECT_TRUE(browser->areControlsFading());
    EXPECT_EQ(GxPhotoBrowser::alphaOf(toolbar), 1);
    clock.advance(0.175);
    ASSERT_TRUE(wqtest::waitUntil([&] { return near(GxPhotoBrowser::alphaOf(toolbar), 0.5); }));
    EXPECT_TRUE(near(GxPhotoBrowser::alphaOf(titleBar), 0.5));
    EXPECT_TRUE(near(GxPhotoBrowser::alphaOf(caption), 0.5));
    EXPECT_EQ(toolbar->geometry(), bar.translated(0, 10));
    EXPECT_EQ(caption->geometry(), captionAt.translated(0, 10));
    EXPECT_EQ(titleBar->y(), 0); // the title bar only fades
    EXPECT_EQ(check->y(), 20 + 22);
    EXPECT_TRUE(toolbar->isVisible());
    clock.advance(0.175);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !browser->areControlsFading(); }));
    EXPECT_FALSE(toolbar->isVisible());
    EXPECT_FALSE(titleBar->isVisible());
    EXPECT_FALSE(caption->isVisible());
    EXPECT_EQ(GxPhotoBrowser::alphaOf(toolbar), 0);
    EXPECT_EQ(toolbar->geometry(), bar.translated(0, GxPhotoBrowser::kControlsDrop));
    EXPECT_EQ(caption->geometry(), captionAt.translated(0, GxPhotoBrowser::kControlsDrop));
    EXPECT_EQ(check->y(), 20);

    // A tap: they rise from where they sank, fading in, and go again 5 s
    // after.
    browser->toggleControls();
    EXPECT_FALSE(browser->areControlsHidden());
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_EQ(GxPhotoBrowser::alphaOf(toolbar), 0);
    clock.advance(0.175);
    ASSERT_TRUE(wqtest::waitUntil([&] { return near(GxPhotoBrowser::alphaOf(titleBar), 0.5); }));
    EXPECT_EQ(toolbar->geometry(), bar.translated(0, 10));
    EXPECT_EQ(caption->geometry(), captionAt.translated(0, 10));
    clock.advance(0.175);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !browser->areControlsFading(); }));
    EXPECT_EQ(toolbar->geometry(), bar);
    EXPECT_EQ(caption->geometry(), captionAt);
    EXPECT_EQ(check->y(), 20 + 44);
    for (QWidget *view : { toolbar, titleBar, caption }) {
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(view->graphicsEffect(), nullptr); // drawn directly again
    }
    clock.advance(5);
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->areControlsHidden(); }));

    // Without animation it happens at once.
    browser->setControlsHidden(false, false, true);
    EXPECT_FALSE(browser->areControlsFading());
    EXPECT_EQ(GxPhotoBrowser::alphaOf(toolbar), 1);
    EXPECT_EQ(toolbar->geometry(), bar);
}

TEST_F(ControlsTest, WithoutTheDelegatesShareTheBrowserWritesThePictureAndCaptionBehindALateHUD)
{
    QTemporaryDir target;
    ASSERT_TRUE(target.isValid());
    std::function<void(const QString &)> answer;
    int asked = 0;
    ShareSheet::setFolderChooser([&](QWidget *, std::function<void(const QString &)> chosen) {
        ++asked;
        answer = std::move(chosen);
    });
    const GxPhotoPtr harbour = item(savePhoto(640, 480, Qt::darkCyan));
    harbour->setCaption(QStringLiteral("The harbour at dusk"));
    delegate.items = { harbour, GxPhoto::photoWithURL(QUrl::fromLocalFile(QStringLiteral("/nonexistent/a.jpg"))) };
    delegate.thumbnails = true;
    show();
    ASSERT_TRUE(browser->showingGrid());
    GxGridCell *cell = browser->gridController()->cellForItem(0);
    ASSERT_NE(cell, nullptr);
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    ASSERT_FALSE(browser->showingGrid());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !browser->isGridSliding(); }));
    ASSERT_NE(shownPage(0), nullptr);
    ASSERT_TRUE(browser->btnAction()->isEnabled());

    QTest::mouseClick(browser->btnAction(), Qt::LeftButton);
    ASSERT_EQ(asked, 1);
    EXPECT_TRUE(browser->isShareSheetOpen());
    EXPECT_EQ(browser->progressHUD(), nullptr);
    clock.advance(1.9);
    QTest::qWait(100);
    EXPECT_EQ(browser->progressHUD(), nullptr);
    clock.advance(0.2);
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->progressHUD() && browser->progressHUD()->isVisible(); }));
    QWidget *hud = browser->progressHUD();
    EXPECT_EQ(hud->geometry(), browser->rect());
    EXPECT_TRUE(browser->titleBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The bars stay while the sheet is open.
    clock.advance(10);
    QTest::qWait(100);
    EXPECT_FALSE(browser->areControlsHidden());

    answer(target.path());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !browser->isShareSheetOpen(); }));
    const QString picture = target.filePath(QFileInfo(harbour->path()).completeBaseName() + QStringLiteral(".png"));
    const QString text = target.filePath(QFileInfo(harbour->path()).completeBaseName() + QStringLiteral(".txt"));
    EXPECT_EQ(QImage(picture).size(), QSize(640, 480));
    QFile caption(text);
    ASSERT_TRUE(caption.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(caption.readAll()), harbour->caption());
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files).size(), 2);
    // Up for over a second already: it fades out now, and the title bar
    // takes taps again.
    clock.advance(kHUDFade);
    ASSERT_TRUE(wqtest::waitUntil([&] { return hud->isHidden(); }));
    EXPECT_FALSE(browser->titleBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The hide timer runs again.
    clock.advance(5);
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->areControlsHidden(); }));

    // A sheet cancelled before 2 s: no HUD, nothing written.
    browser->actionButtonPressed();
    ASSERT_EQ(asked, 2);
    answer(QString());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !browser->isShareSheetOpen(); }));
    clock.advance(3);
    QTest::qWait(100);
    EXPECT_TRUE(hud->isHidden());
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files).size(), 2);

    // A sheet that closes right after the HUD came: it stays its second,
    // then fades.
    browser->actionButtonPressed();
    ASSERT_EQ(asked, 3);
    clock.advance(2);
    ASSERT_TRUE(wqtest::waitUntil([&] { return hud->isVisible(); }));
    const double shownAt = clock.value();
    answer(QString());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !browser->isShareSheetOpen(); }));
    clock.advance(0.9);
    QTest::qWait(100);
    EXPECT_TRUE(hud->isVisible());
    ASSERT_TRUE(wqtest::waitUntil([&] {
        clock.advance(0.02);
        return hud->isHidden();
    }));
    EXPECT_GE(clock.value() - shownAt, GxPhotoBrowser::kHUDMinShowSeconds + kHUDFade - 1e-6);

    // An item whose picture never loads shares nothing.
    browser->setCurrentPhotoIndex(1);
    ASSERT_EQ(browser->currentIndex(), 1u);
    browser->actionButtonPressed();
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(browser->isShareSheetOpen());
}

} // namespace
