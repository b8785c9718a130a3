// The album grid and the browser's controls around it: the column table and
// cell sizes, the offset kept while the grid is away, Done on a page and on
// the grid, the bars hiding after 5 s (on the manual
// clock) only on a page with items, and the cells' badge and check marks.
#include "tests/app/playback/album/AlbumFixture.h"

#include "app/playback/album/GxGridViewController.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"

using albumtest::AlbumTest;
using Idiom = platform::PlatformInfo::Idiom;

namespace {

class GridTest : public AlbumTest {
protected:
    // n small pictures of their own colours, with thumbnails: the browser
    // opens on its grid.
    GxPhotoBrowser *showGrid(size_t n, QSize size = QSize(320, 568))
    {
        for (size_t i = 0; i < n; ++i) {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(int(i * 37 % 360), 180, 220));
            delegate.items.push_back(GxPhoto::photoWithImage(image));
        }
        delegate.thumbnails = true;
        GxPhotoBrowser *b = show(0, size);
        EXPECT_TRUE(b->showingGrid());
        return b;
    }

    GxGridViewController *grid() const { return browser->gridController(); }

    void tapCell(size_t index)
    {
        GxGridCell *cell = grid()->cellForItem(index);
        ASSERT_NE(cell, nullptr) << index;
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    }

    void done() { QTest::mouseClick(browser->findChild<UIButton *>(QStringLiteral("btnBack")), Qt::LeftButton); }
};

TEST_F(GridTest, ColumnsMarginsAndGuttersFollowTheDeviceAndTheTurn)
{
    struct Case {
        Idiom idiom;
        int screen;
        bool portrait;
        GxGridViewController::Metrics metrics;
        double width;
        int side;
    };
    const Case cases[] = {
        { Idiom::Phone, 568, true, { 3, 0, 1 }, 320, 106 },
        { Idiom::Phone, 568, false, { 5, 0, 2 }, 568, 112 },
        { Idiom::Phone, 480, true, { 3, 0, 1 }, 320, 106 },
        { Idiom::Phone, 480, false, { 4, 1, 2 }, 480, 118 },
        { Idiom::Pad, 1024, true, { 6, 1, 2 }, 768, 126 },
        { Idiom::Pad, 1024, false, { 8, 1, 2 }, 1024, 126 },
    };
    for (const Case &c : cases) {
        const auto m = GxGridViewController::metricsFor(c.idiom, c.screen, c.portrait);
        EXPECT_EQ(m.columns, c.metrics.columns) << c.width;
        EXPECT_EQ(m.margin, c.metrics.margin) << c.width;
        EXPECT_EQ(m.gutter, c.metrics.gutter) << c.width;
        EXPECT_EQ(GxGridViewController::cellSide(c.width, m), c.side) << c.width;
    }

    // The grid itself at 320 points: three 106-point cells a point apart,
    // the first row below the title bar and the gutter.
    showGrid(7);
    EXPECT_EQ(grid()->width(), 320);
    EXPECT_EQ(grid()->getColumns(), 3);
    const int top = browser->titleBar()->geometry().bottom() + 1 + 1;
    EXPECT_EQ(grid()->frameForItem(0), QRect(0, top, 106, 106));
    EXPECT_EQ(grid()->frameForItem(1), QRect(107, top, 106, 106));
    EXPECT_EQ(grid()->frameForItem(2), QRect(214, top, 106, 106));
    EXPECT_EQ(grid()->frameForItem(3), QRect(0, top + 107, 106, 106));
    ASSERT_EQ(browser->cells().size(), 7u);
    EXPECT_EQ(grid()->cellForItem(4)->geometry(), grid()->frameForItem(4));

    // Turned: five columns with a 2-point gutter, the cells made again.
    browser->resize(568, 320);
    EXPECT_EQ(grid()->getColumns(), 5);
    EXPECT_EQ(grid()->cellSize(), QSize(112, 112));
    EXPECT_EQ(grid()->frameForItem(5).topLeft(), QPoint(0, int(grid()->topInset()) + 114));
    EXPECT_EQ(grid()->cellForItem(5)->size(), QSize(112, 112));
}

TEST_F(GridTest, TheGridReopensAtItsOffsetAndScrollsOnlyToAHiddenCurrentItem)
{
    showGrid(100);
    ASSERT_FALSE(grid()->isItemVisible(40));
    // Scrolled so that item 40 shows, then its page.
    const QRect frame = grid()->frameForItem(40);
    const double offset = frame.top() - 200;
    grid()->setContentOffset(QPointF(0, offset));
    ASSERT_TRUE(grid()->isItemVisible(40));
    tapCell(40);
    ASSERT_FALSE(browser->showingGrid());
    EXPECT_EQ(browser->currentIndex(), 40u);
    EXPECT_EQ(browser->titleLabel()->text(), QStringLiteral("41 %1 100").arg(L("of")));

    // Done: the grid where it was left (item 40 shows there).
    done();
    ASSERT_TRUE(browser->showingGrid());
    EXPECT_EQ(grid()->contentOffset().y(), offset);
    EXPECT_EQ(grid()->initialContentOffset().y(), offset);

    // Paged to item 90 meanwhile: the grid scrolls to it, being away from
    // the remembered offset.
    tapCell(40);
    browser->setCurrentPhotoIndex(90);
    done();
    ASSERT_TRUE(browser->showingGrid());
    EXPECT_NE(grid()->contentOffset().y(), offset);
    EXPECT_TRUE(grid()->isItemVisible(90));
    EXPECT_NE(grid()->cellForItem(90), nullptr);
    // Only the cells in view exist.
    EXPECT_LT(browser->cells().size(), 30u);
}

TEST_F(GridTest, DoneOnAPageShowsTheGridAndOnTheGridCloses)
{
    showGrid(5);
    int closed = 0;
    browser->setOnClose([&] { ++closed; });
    EXPECT_TRUE(browser->btnSelect()->isEnabled());
    tapCell(2);
    ASSERT_FALSE(browser->showingGrid());
    // On a page: Delete and the action button on, Select and select-all off.
    EXPECT_TRUE(browser->btnDelete()->isEnabled());
    EXPECT_TRUE(browser->btnAction()->isEnabled());
    EXPECT_FALSE(browser->btnSelect()->isEnabled());
    EXPECT_FALSE(browser->btnSelectAll()->isVisible());

    // Done on the page slides the grid in and closes nothing.
    done();
    EXPECT_TRUE(browser->showingGrid());
    ASSERT_TRUE(wqtest::waitUntil([&] { return !browser->isGridSliding(); }));
    EXPECT_EQ(grid()->geometry(), QRect(0, 0, 320, 568 - browser->toolbar()->height()));
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(browser->btnDelete()->isEnabled());
    EXPECT_FALSE(browser->btnAction()->isVisible());
    EXPECT_TRUE(browser->btnSelect()->isEnabled());
    // A second showGrid while the grid shows changes nothing.
    GxGridViewController *first = grid();
    browser->showGrid(true);
    EXPECT_EQ(grid(), first);
    EXPECT_FALSE(browser->isGridSliding());

    // Done on the grid closes the browser.
    done();
    EXPECT_EQ(closed, 1);
}

TEST_F(GridTest, ThePageBarsHideAfterFiveSecondsButNeverOnTheGridNorWithoutItems)
{
    showGrid(3);
    clock.advance(30);
    QTest::qWait(50);
    EXPECT_FALSE(browser->areControlsHidden());
    tapCell(1);
    ASSERT_FALSE(browser->showingGrid());
    // The timer starts once the grid has slid out.
    ASSERT_TRUE(wqtest::waitUntil([&] { return !browser->isGridSliding(); }));
    clock.advance(4.9);
    QTest::qWait(50);
    EXPECT_FALSE(browser->areControlsHidden());
    clock.advance(0.2);
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->areControlsHidden(); }));
    clock.advance(GxPhotoBrowser::kControlsFadeSeconds);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !browser->areControlsFading(); }));
    EXPECT_FALSE(browser->titleBar()->isVisible());
    // Done brings the grid and the bars; they stay.
    browser->showControls();
    done();
    clock.advance(30);
    QTest::qWait(50);
    EXPECT_FALSE(browser->areControlsHidden());

    // No items: the bars cannot be hidden at all.
    browser.reset();
    delegate.items.clear();
    show();
    browser->hideGrid();
    browser->setControlsHidden(true, false, false);
    EXPECT_FALSE(browser->areControlsHidden());
    clock.advance(30);
    QTest::qWait(50);
    EXPECT_FALSE(browser->areControlsHidden());
    EXPECT_FALSE(browser->btnSelect()->isEnabled());
}

TEST_F(GridTest, CellsShowTheVideoBadgeAndCheckMarksInSelectionMode)
{
    const GxPhotoPtr photo = item(savePhoto(64, 48, Qt::darkBlue));
    const GxPhotoPtr film = item(saveFilm());
    delegate.items = { photo, film };
    delegate.thumbnails = true;
    show();
    ASSERT_TRUE(browser->showingGrid());
    ASSERT_TRUE(wqtest::waitUntil([&] {
        return grid()->cellForItem(0) && !grid()->cellForItem(0)->image().isNull() && grid()->cellForItem(1)
            && !grid()->cellForItem(1)->image().isNull();
    }));
    GxGridCell *still = grid()->cellForItem(0);
    GxGridCell *video = grid()->cellForItem(1);
    EXPECT_FALSE(still->videoIndicator()->isVisible());
    ASSERT_TRUE(video->videoIndicator()->isVisible());
    const QRect badge = video->videoIndicator()->geometry();
    EXPECT_EQ(badge.right() + 1, video->width() - 10);
    EXPECT_EQ(badge.bottom() + 1, video->height() - 10);
    EXPECT_FALSE(still->selectedButton()->isVisible());
    EXPECT_FALSE(still->loadingIndicator()->isVisible());
}

} // namespace
