// The album browser's pages: zoom scales of each fixture before and after a
// rotation, double tap in and out, single against double tap on the manual
// clock, video pages that do not zoom, paging with tiling and recycling,
// loading of the current page and its neighbours only, notices that reach
// only the page showing their item, an empty set, index clamping, no grid
// without thumbnails, and the refusal of a second parent. Pictures of a
// photo page, a zoomed page and a video page in English and Chinese.
#include "tests/app/playback/album/AlbumFixture.h"

#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "platform/Dispatch.h"
#include "tests/support/LogCapture.h"

#include <QWheelEvent>

#include <chrono>

using namespace std::chrono_literals;
using albumtest::AlbumTest;
using albumtest::EndRecorder;

namespace {

constexpr double kEps = 1e-3;

void doubleTap(QWidget *page, QPoint at)
{
    QTest::mouseDClick(page, Qt::LeftButton, {}, at);
}

} // namespace

TEST_F(AlbumTest, EachFixtureGetsItsScalesBeforeAndAfterARotation)
{
    const QString photo = savePhoto(640, 480, QColor(30, 140, 90));
    const QString panorama = savePhoto(4000, 1000, QColor(200, 120, 40));
    const QString small = savePhoto(100, 80, QColor(120, 60, 180), false);
    const QString film = saveFilm();
    struct Row {
        const char *name;
        QString path;
        QSize size;
        double minimum, zoom, maximum; // on 320x568
        double turnedMinimum, turnedZoom; // on 568x320
    } rows[] = {
        { "4:3 photo", photo, QSize(320, 568), 0.5, 0.5, 3, 320.0 / 480, 320.0 / 480 },
        // Nearly the page's shape (ratios 1.5 and 1.33): it fills the page.
        { "4:3 photo on a 3:2 page", photo, QSize(480, 320), 320.0 / 480, 0.75, 3, 320.0 / 480, 0.75 },
        { "panorama", panorama, QSize(320, 568), 0.08, 0.08, 3, 568.0 / 4000, 568.0 / 4000 },
        { "small picture", small, QSize(320, 568), 1, 1, 3, 1, 1 },
        // A video page stays where it starts.
        { "film", film, QSize(320, 568), 1, 1, 1, 1, 1 },
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        delegate.items = { item(r.path) };
        show(0, r.size);
        GxZoomingScrollView *page = shownPage(0);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->size(), r.size);
        EXPECT_NEAR(page->minimumZoomScale(), r.minimum, kEps);
        EXPECT_NEAR(page->zoomScale(), r.zoom, kEps);
        EXPECT_NEAR(page->maximumZoomScale(), r.maximum, kEps);
        // The picture lies centred where it is smaller than the page.
        const QRect frame = page->imageView()->geometry();
        if (frame.height() < page->height()) {
            EXPECT_NEAR(frame.center().y(), page->rect().center().y(), 1);
        }

        if (r.size == QSize(320, 568)) {
            browser->resize(568, 320);
            ASSERT_TRUE(wqtest::waitUntil([&] { return page->size() == QSize(568, 320); }));
            EXPECT_NEAR(page->minimumZoomScale(), r.turnedMinimum, kEps);
            EXPECT_NEAR(page->zoomScale(), r.turnedZoom, kEps);
            EXPECT_EQ(browser->toolbar()->height(), GxPhotoBrowser::kToolbarHeightLandscape);
        }
    }
}

TEST_F(AlbumTest, ADoubleTapZoomsInAroundThePointAndTheNextOneBackOut)
{
    delegate.items = { item(savePhoto(640, 480, QColor(30, 140, 90))) };
    show();
    GxZoomingScrollView *page = shownPage(0);
    ASSERT_NE(page, nullptr);
    ASSERT_NEAR(page->zoomScale(), 0.5, kEps);
    // The picture's right part: (480, 240) in its pixels.
    const QRect frame = page->imageView()->geometry();
    doubleTap(page, QPoint(frame.x() + 240, frame.y() + 120));
    const double mid = (3 + 0.5) / 2;
    EXPECT_NEAR(page->zoomScale(), mid, kEps);
    EXPECT_TRUE(page->isScrollEnabled());
    // The tapped point is in the middle of the page, as far as the edge allows.
    const QRect zoomed = page->imageView()->geometry();
    EXPECT_EQ(zoomed.size(), QSize(1120, 840));
    EXPECT_NEAR(page->contentOffset().x(), 480 * mid - 160, 1);
    EXPECT_NEAR(page->contentOffset().y(), 240 * mid - 284, 1);
    EXPECT_FALSE(browser->hasDelayedToggle());
    ASSERT_TRUE(Localization::load(QStringLiteral("cn")));
    browser->reloadData();
    page = shownPage(0);
    doubleTap(page, QPoint(page->imageView()->geometry().x() + 240, page->imageView()->geometry().y() + 120));
    wqtest::saveScreenPicture(browser.get(), "album-page-zoomed-cn");
    ASSERT_TRUE(Localization::load(QStringLiteral("en")));
    browser->reloadData();
    page = shownPage(0);
    doubleTap(page, QPoint(page->imageView()->geometry().x() + 240, page->imageView()->geometry().y() + 120));
    wqtest::saveScreenPicture(browser.get(), "album-page-zoomed-en");

    doubleTap(page, page->rect().center());
    EXPECT_NEAR(page->zoomScale(), 0.5, kEps);
    EXPECT_EQ(page->imageView()->geometry(), frame);
}

TEST_F(AlbumTest, ASingleTapTogglesTheBarsLaterAndADoubleTapNever)
{
    delegate.items = { item(savePhoto(640, 480, Qt::darkBlue)), item(savePhoto(640, 480, Qt::darkGreen)) };
    show();
    GxZoomingScrollView *page = shownPage(0);
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(browser->areControlsHidden());

    QTest::mouseClick(page, Qt::LeftButton, {}, page->rect().center());
    EXPECT_TRUE(browser->hasDelayedToggle());
    clock.advance(0.1);
    QTest::qWait(50);
    EXPECT_FALSE(browser->areControlsHidden());
    clock.advance(0.15);
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->areControlsHidden(); }));
    // Gone once they have faded.
    clock.advance(GxPhotoBrowser::kControlsFadeSeconds);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !browser->areControlsFading(); }));
    EXPECT_FALSE(browser->titleBar()->isVisible());
    EXPECT_FALSE(browser->toolbar()->isVisible());
    QTest::mouseClick(page, Qt::LeftButton, {}, page->rect().center());
    clock.advance(0.3);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !browser->areControlsHidden(); }));

    // A double tap: the first tap's toggle is withdrawn, and none follows.
    doubleTap(page, page->rect().center());
    EXPECT_FALSE(browser->hasDelayedToggle());
    clock.advance(1);
    QTest::qWait(50);
    EXPECT_FALSE(browser->areControlsHidden());
    // Left alone, the bars go after the delay.
    clock.advance(5);
    EXPECT_TRUE(wqtest::waitUntil([&] { return browser->areControlsHidden(); }));
}

TEST_F(AlbumTest, AVideoPageHasAPlayButtonAndDoesNotZoom)
{
    delegate.items = { item(savePhoto(640, 480, Qt::darkBlue)), item(saveFilm()) };
    show(1);
    GxZoomingScrollView *page = shownPage(1);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->displayingVideo());
    ASSERT_NE(page->playButton, nullptr);
    EXPECT_TRUE(page->playButton->isVisible());
    EXPECT_EQ(imageNameOf(page->playButton), QStringLiteral("PlayButtonOverlayLarge.png"));
    const double scale = page->zoomScale();
    doubleTap(page, page->rect().center());
    page->setZoomScale(2.5);
    QWheelEvent wheel(QPointF(page->rect().center()), page->mapToGlobal(QPointF(page->rect().center())), QPoint(),
        QPoint(0, 480), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page, &wheel);
    EXPECT_EQ(page->zoomScale(), scale);
    EXPECT_FALSE(page->isScrollEnabled());

    // A photo page takes the same pinch.
    browser->showPreviousPhotoAnimated(false);
    GxZoomingScrollView *photo = shownPage(0);
    QWheelEvent pinch(QPointF(photo->rect().center()), photo->mapToGlobal(QPointF(photo->rect().center())), QPoint(),
        QPoint(0, 240), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(photo, &pinch);
    EXPECT_NEAR(photo->zoomScale(), 0.5 * 1.44, kEps);

    browser->showNextPhotoAnimated(false);
    page = shownPage(1);
    wqtest::saveScreenPicture(browser.get(), "album-page-video-en");
    ASSERT_TRUE(Localization::load(QStringLiteral("cn")));
    browser->reloadData();
    page = shownPage(1);
    wqtest::saveScreenPicture(browser.get(), "album-page-video-cn");
}

// A photo page in each language: the browser made after the language is
// loaded, as the program makes it.
TEST_F(AlbumTest, PicturesOfAPhotoPageInBothLanguages)
{
    for (const QColor &c : { QColor(Qt::red), QColor(Qt::darkGreen), QColor(Qt::blue) })
        delegate.items.push_back(item(savePhoto(640, 480, c)));
    for (const char *language : { "en", "cn" }) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(Localization::load(QString::fromLatin1(language)));
        show(1);
        ASSERT_NE(shownPage(1), nullptr);
        wqtest::saveScreenPicture(browser.get(), std::string("album-page-photo-") + language);
    }
    ASSERT_TRUE(Localization::load(QStringLiteral("en")));
}

TEST_F(AlbumTest, OnlyTheCurrentPageAndItsNeighboursLoadAsThePagesTurn)
{
    EndRecorder ends;
    const QColor colours[] = { Qt::red, Qt::darkGreen, Qt::blue, Qt::darkYellow, Qt::darkMagenta };
    for (const QColor &c : colours)
        delegate.items.push_back(item(savePhoto(640, 480, c)));
    const auto &items = delegate.items;
    show(2);
    EXPECT_EQ(browser->currentIndex(), 2u);
    ASSERT_NE(shownPage(2), nullptr);
    ASSERT_TRUE(wqtest::waitUntil([&] { return ends.count(items[1]) == 1 && ends.count(items[3]) == 1; }));
    ASSERT_TRUE(platform::Dispatch::waitForIdle(5s));
    QTest::qWait(20);
    for (size_t i : { size_t(0), size_t(4) }) {
        EXPECT_EQ(ends.count(items[i]), 0) << i;
        EXPECT_TRUE(items[i]->underlyingImage().isNull()) << i;
    }
    // At rest exactly one page exists.
    ASSERT_EQ(browser->visiblePages().size(), 1u);
    EXPECT_EQ(delegate.displayed, (std::vector<size_t> { 2 }));
    EXPECT_EQ(browser->titleLabel()->text(), QStringLiteral("3 of 5"));

    // Halfway to the next page: both are tiled, the one under the middle
    // is current.
    const double w = browser->pagingScrollView()->width();
    EXPECT_EQ(w, 340);
    browser->setPagingContentOffset(QPointF(2.5 * w, 0));
    std::vector<GxZoomingScrollView *> pages = browser->visiblePages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]->index(), 2u);
    EXPECT_EQ(pages[1]->index(), 3u);
    EXPECT_EQ(browser->currentIndex(), 3u);
    EXPECT_EQ(pages[1]->photo(), items[3]);

    // Settled on page 3: page 2's view is recycled; 0 and 1 are let go, 4 loads.
    browser->setPagingContentOffset(QPointF(3 * w, 0));
    ASSERT_EQ(browser->visiblePages().size(), 1u);
    EXPECT_EQ(browser->recycledPageCount(), 1u);
    EXPECT_TRUE(items[0]->underlyingImage().isNull());
    EXPECT_TRUE(items[1]->underlyingImage().isNull());
    EXPECT_TRUE(wqtest::waitUntil([&] { return !items[4]->underlyingImage().isNull(); }));
    EXPECT_EQ(delegate.displayed, (std::vector<size_t> { 2, 3 }));

    // A drag on the page turns it back.
    GxZoomingScrollView *page = shownPage(3);
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(60, 300));
    for (int x = 80; x <= 260; x += 20)
        QTest::mouseMove(page, QPoint(x, 300));
    EXPECT_TRUE(browser->areControlsHidden());
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(260, 300));
    EXPECT_EQ(browser->currentIndex(), 2u);
    EXPECT_EQ(browser->pagingContentOffset(), QPointF(2 * w, 0));
}

TEST_F(AlbumTest, ALoadThatEndsAfterItsPageMovedOnChangesNothingThere)
{
    EndRecorder ends;
    GxPhotoPtr first = item(savePhoto(640, 480, Qt::darkRed));
    GxPhotoPtr second = item(savePhoto(100, 80, Qt::darkBlue, false));
    GxPhotoPtr third = item(savePhoto(4000, 1000, Qt::darkGreen));
    delegate.items = { first, second };
    show(0);
    // Halfway: pages 0 and 1 both load at once; each shows its own picture.
    const double w = browser->pagingScrollView()->width();
    browser->setPagingContentOffset(QPointF(0.5 * w, 0));
    ASSERT_EQ(browser->visiblePages().size(), 2u);
    ASSERT_TRUE(wqtest::waitUntil([&] { return ends.count(first) >= 1 && ends.count(second) >= 1; }));
    GxZoomingScrollView *a = browser->pageDisplayedAtIndex(0);
    GxZoomingScrollView *b = browser->pageDisplayedAtIndex(1);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !a->imageView()->image().isNull() && !b->imageView()->image().isNull(); }));
    EXPECT_EQ(a->imageView()->image().size(), QSize(640, 480));
    EXPECT_EQ(b->imageView()->image().size(), QSize(100, 80));

    // Page 1 moves on to the panorama while the small picture loads again:
    // the small picture's end must not reach it.
    second->unloadUnderlyingImage();
    b->prepareForReuse();
    second->loadUnderlyingImageAndNotify();
    b->setIndex(1);
    b->setPhoto(third);
    const int before = ends.count(second);
    ASSERT_TRUE(wqtest::waitUntil([&] { return ends.count(second) > before && ends.count(third) >= 1; }));
    ASSERT_TRUE(wqtest::waitUntil([&] { return !b->imageView()->image().isNull(); }));
    EXPECT_EQ(b->imageView()->image().size(), QSize(4000, 1000));
    EXPECT_EQ(a->imageView()->image().size(), QSize(640, 480));
}

TEST_F(AlbumTest, AnEmptySetTilesOnePageAndKeepsTheBars)
{
    show();
    const std::vector<GxZoomingScrollView *> pages = browser->visiblePages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->index(), 0u);
    EXPECT_EQ(pages[0]->photo(), nullptr);
    EXPECT_TRUE(pages[0]->loadingIndicator()->isVisible());
    EXPECT_EQ(browser->currentIndex(), 0u);
    EXPECT_TRUE(browser->titleLabel()->text().isEmpty());
    browser->setCurrentPhotoIndex(4);
    EXPECT_EQ(browser->currentIndex(), 0u);
    clock.advance(30);
    QTest::qWait(50);
    EXPECT_FALSE(browser->areControlsHidden());
    EXPECT_TRUE(browser->titleBar()->isVisible());
    EXPECT_TRUE(browser->toolbar()->isVisible());
}

TEST_F(AlbumTest, AnIndexPastTheEndShowsTheLastItem)
{
    delegate.items = { item(savePhoto(64, 48, Qt::red)), item(savePhoto(64, 48, Qt::green)),
        item(savePhoto(64, 48, Qt::blue)) };
    show(9);
    EXPECT_EQ(browser->currentIndex(), 2u);
    ASSERT_NE(shownPage(2), nullptr);
    EXPECT_EQ(browser->pageDisplayedAtIndex(2)->photo(), delegate.items[2]);
    browser->setCurrentPhotoIndex(100);
    EXPECT_EQ(browser->currentIndex(), 2u);
    EXPECT_EQ(browser->photoAtIndex(3), nullptr);
    // Past the last page the arrows' steps do not move.
    browser->showNextPhotoAnimated(false);
    EXPECT_EQ(browser->currentIndex(), 2u);
    browser->setCurrentPhotoIndex(0);
    browser->showPreviousPhotoAnimated(false);
    EXPECT_EQ(browser->currentIndex(), 0u);
}

TEST_F(AlbumTest, TheGridNeedsThumbnails)
{
    delegate.items = { item(savePhoto(64, 48, Qt::red)) };
    for (bool thumbnails : { false, true }) {
        SCOPED_TRACE(thumbnails);
        delegate.thumbnails = thumbnails;
        show();
        EXPECT_EQ(browser->startOnGrid(), thumbnails);
        EXPECT_EQ(browser->enableGrid(), thumbnails);
        EXPECT_EQ(browser->showingGrid(), thumbnails);
        EXPECT_EQ(browser->pagingScrollView()->isVisible(), !thumbnails);
    }
}

TEST_F(AlbumTest, ABrowserOnceRemovedFromAParentRefusesAnother)
{
    QWidget first;
    QWidget second;
    auto *b = new GxPhotoBrowser(&delegate);
    ASSERT_TRUE(b->moveToParentViewController(&first));
    EXPECT_EQ(b->parentWidget(), &first);
    ASSERT_TRUE(b->moveToParentViewController(nullptr));
    wqtest::LogCapture log(QString::fromLatin1(GxPhotoBrowser::kReuseError));
    EXPECT_FALSE(b->moveToParentViewController(&second));
    EXPECT_EQ(b->parentWidget(), nullptr);
    EXPECT_EQ(log.hits(), 1);
    delete b;
}
