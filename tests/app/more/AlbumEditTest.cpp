// The album's editing through the browser over the album page, with five
// photos and two videos saved through the album stand-in: select-all and its
// titles, deletes that remove exactly the checked files (and none when the
// album's confirmation is refused), the last photo deleted from its page,
// the switch to videos while selecting, one set of pages after Select
// twice, videos never shared, and three photos shared as three copies; the
// bars' look through turns of the window, which stands up again as the
// album closes. Pictures of the grid (photos, videos, selection) in both
// languages, and of the grid turned.
#include "tests/app/more/MoreFixture.h"

#include "app/more/AlbumDeleteCard.h"
#include "app/screenkit/ShareSheet.h"
#include "app/playback/album/GxGridViewController.h"
#include "app/screenkit/Orientation.h"
#include "app/screenkit/Presenter.h"
#include "app/widgets/ViewFactory.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIImageView.h"
#include "platform/Dispatch.h"
#include "tests/support/TestFilm.h"

#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

using moretest::MoreTest;

namespace {

// Saves pictures and films through platform::PhotoAlbum, opens the browser from the More page and
// drives it with mouse clicks. Results are read back from the files in the album folder, the lists
// and selection held by the page, and the browser's own buttons and cells. The fixtures have to be
// saved before openAlbum, because the browser shows what the load before it found. The page
// pointer is null until openAlbumOn sets it.
class AlbumEditTest : public MoreTest {
protected:
    // The folder chooser and the delete confirmation are static and outlive a test, so both are
    // put back here, even when a failed ASSERT left the test early. The base class tears down
    // last.
    void TearDown() override
    {
        ShareSheet::setFolderChooser({});
        AlbumDeleteCard::install();
        MoreTest::TearDown();
    }

    // Saved through the album, then dated age seconds back so that the
    // album's order (newest first) is the fixtures' order.
    static QString dated(const QString &path, int age)
    {
        // An empty path is reported here without stopping. The last_write_time below has no
        // error_code argument, so it throws for a file that does not exist.
        EXPECT_FALSE(path.isEmpty());
        std::filesystem::last_write_time(path.toStdString(),
            std::filesystem::file_time_type::clock::now() - std::chrono::seconds(age));
        return path;
    }

    static QString film() { return wqtest::testFilm(QStringLiteral("edit_film.mp4"), 1); }

    // photos[0] is the newest photo, videos[0] the newest video.
    void saveFixtures(int photoCount = 5, int videoCount = 2)
    {
        for (int i = 0; i < photoCount; ++i) {
            QImage image(160, 120, QImage::Format_RGB32);
            // The hue steps by 60 degrees, so the five default photos get 0, 60, 120, 180 and 240.
            // A seventh photo would repeat the first colour.
            image.fill(QColor::fromHsv(i * 60 % 360, 200, 230));
            QPainter p(&image);
            p.setPen(QPen(Qt::white, 6));
            p.drawEllipse(QRect(50, 30, 60, 60));
            // Ended by hand, since the painter would otherwise still be active on the image while
            // it is being saved.
            p.end();
            // The default photos are dated 100, 110, 120, 130 and 140 seconds back, the videos 50
            // and 60. The clock is read anew for each file, so the order holds as long as one save
            // takes less than the ten seconds between them.
            photos.push_back(dated(platform::PhotoAlbum::saveImageNow(image), 100 + 10 * i));
        }
        // Each video is a copy under a name of its own, made in a folder of
        // this process: programs running beside it save their films too.
        QTemporaryDir copies;
        for (int i = 0; i < videoCount; ++i) {
            // The source folder is deleted when this function returns. The tests keep only the
            // path that the album gave back, never the path of this copy.
            const QString copy = copies.filePath(QStringLiteral("wq_edit_%1.mp4").arg(i));
            EXPECT_TRUE(QFile::copy(film(), copy));
            videos.push_back(dated(platform::PhotoAlbum::saveVideoNow(copy), 50 + 10 * i));
        }
    }

    GxPhotoBrowser *openAlbum() { return openAlbumOn(openMore()); }

    // Apart from openAlbum so that a test can take a picture of the More screen before the album
    // covers it.
    GxPhotoBrowser *openAlbumOn(HelpViewController *more)
    {
        // Read before the load is started. Taken afterwards, a load that had already ended would
        // be in the count and the wait would run out.
        const int before = more->finishedLoads();
        more->loadAssets();
        EXPECT_TRUE(wqtest::waitUntil([&] { return more->finishedLoads() > before; }));
        click(more->btnAlbumManager());
        page = more;
        GxPhotoBrowser *browser = moretest::albumBrowser(more);
        // ASSERT cannot be used in a function that returns a value, so a missing browser is
        // reported and null may still go back to the caller.
        EXPECT_TRUE(browser && browser->showingGrid());
        return browser;
    }

    // Compared element by element with fixtures(), so both need one order. This list is sorted by
    // name and that one by full path, which agree because the files lie in one folder.
    static std::vector<QString> albumFiles()
    {
        std::vector<QString> out;
        for (const QFileInfo &f : QDir(platform::PhotoAlbum::folder()).entryInfoList(QDir::Files, QDir::Name))
            out.push_back(f.absoluteFilePath());
        return out;
    }

    // Works on its own copy of the list and sorts it for the comparison with albumFiles(). A path
    // in gone that is not in the list is passed over silently.
    static std::vector<QString> without(std::vector<QString> all, const std::vector<QString> &gone)
    {
        std::erase_if(all, [&](const QString &p) { return std::find(gone.begin(), gone.end(), p) != gone.end(); });
        std::sort(all.begin(), all.end());
        return all;
    }

    std::vector<QString> fixtures() const
    {
        std::vector<QString> all = photos;
        all.insert(all.end(), videos.begin(), videos.end());
        std::sort(all.begin(), all.end());
        return all;
    }

    // Null when there is no grid controller. tapCell reports that case, while tests that call
    // straight on the result need the grid to be there.
    static GxGridCell *cell(GxPhotoBrowser *browser, size_t index)
    {
        return browser->gridController() ? browser->gridController()->cellForItem(index) : nullptr;
    }

    // The ASSERT leaves only this helper. The calling test goes on after a missing cell, with the
    // failure recorded.
    static void tapCell(GxPhotoBrowser *browser, size_t index)
    {
        GxGridCell *c = cell(browser, index);
        ASSERT_NE(c, nullptr) << index;
        QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
    }

    // False for a grid without cells, so that a wait on it cannot end before there is anything to
    // see.
    static bool thumbnailsShown(GxPhotoBrowser *browser)
    {
        for (QWidget *c : browser->cells())
            if (static_cast<GxGridCell *>(c)->image().isNull())
                return false;
        return !browser->cells().empty();
    }

    void pressDelete(GxPhotoBrowser *browser, bool yes) { pressAlbumDelete(browser, yes); }

    std::vector<QString> photos;
    std::vector<QString> videos;
    HelpViewController *page = nullptr;
};

TEST_F(AlbumEditTest, SelectAllIsTitledByWhetherEveryItemIsChecked)
{
    saveFixtures();
    GxPhotoBrowser *browser = openAlbum();
    ASSERT_EQ(browser->cells().size(), 5u);
    EXPECT_EQ(browser->btnSelect()->titleForState(UIButton::State::Normal), L("Select"));
    EXPECT_FALSE(browser->btnSelectAll()->isVisible());

    QTest::mouseClick(browser->btnSelect(), Qt::LeftButton);
    EXPECT_EQ(browser->btnSelect()->titleForState(UIButton::State::Normal), L("btnCancel"));
    ASSERT_TRUE(browser->btnSelectAll()->isVisible());
    EXPECT_EQ(browser->btnSelectAll()->titleForState(UIButton::State::Normal), L("pbselectall"));
    EXPECT_FALSE(browser->btnDelete()->isEnabled());
    // Four of five are checked. The title must not change for a part of the photos, though Delete
    // and the action button are already on.
    for (size_t i = 0; i < 4; ++i)
        tapCell(browser, i);
    EXPECT_EQ(browser->btnSelectAll()->titleForState(UIButton::State::Normal), L("pbselectall"));
    EXPECT_TRUE(browser->btnDelete()->isEnabled());
    EXPECT_TRUE(browser->btnAction()->isVisible());
    // The last unchecked one: all are checked now.
    tapCell(browser, 4);
    EXPECT_EQ(browser->btnSelectAll()->titleForState(UIButton::State::Normal), L("pbselectnone"));
    EXPECT_TRUE(cell(browser, 4)->isSelected());
    EXPECT_TRUE(cell(browser, 4)->selectedButton()->isVisible());
    tapCell(browser, 2);
    EXPECT_EQ(browser->btnSelectAll()->titleForState(UIButton::State::Normal), L("pbselectall"));

    // The button: all on, then (all on) all off.
    QTest::mouseClick(browser->btnSelectAll(), Qt::LeftButton);
    // The press came with four checked, so a partial selection is completed and not cleared. The
    // next press starts from all five and clears them.
    EXPECT_EQ(browser->btnSelectAll()->titleForState(UIButton::State::Normal), L("pbselectnone"));
    EXPECT_EQ(page->selectedAssets().size(), 5u);
    EXPECT_TRUE(cell(browser, 2)->isSelected());
    QTest::mouseClick(browser->btnSelectAll(), Qt::LeftButton);
    EXPECT_EQ(browser->btnSelectAll()->titleForState(UIButton::State::Normal), L("pbselectall"));
    EXPECT_TRUE(page->selectedAssets().empty());
    EXPECT_FALSE(cell(browser, 0)->isSelected());
    EXPECT_FALSE(browser->btnDelete()->isEnabled());
    EXPECT_FALSE(browser->btnAction()->isVisible());
}

TEST_F(AlbumEditTest, DeletingTwoOfFivePhotosRemovesExactlyThoseFilesAndARefusalNone)
{
    saveFixtures();
    GxPhotoBrowser *browser = openAlbum();
    // The comparisons below are for the whole folder, so it must hold the seven fixtures and
    // nothing else at the start.
    ASSERT_EQ(albumFiles(), fixtures());
    QTest::mouseClick(browser->btnSelect(), Qt::LeftButton);
    tapCell(browser, 1);
    tapCell(browser, 3);

    // Refused: files, lists, flags and buttons as they were.
    pressDelete(browser, false);
    EXPECT_EQ(albumFiles(), fixtures());
    EXPECT_EQ(page->numberOfPhotosInPhotoBrowser(browser), 5u);
    // The selection is listed oldest first: photos[3] is 130 seconds old, photos[1] only 110. The
    // order of the taps, 1 and then 3, does not show in it.
    EXPECT_EQ(page->selectedAssets(), (std::vector<QString> { photos[3], photos[1] }));
    EXPECT_TRUE(cell(browser, 1)->isSelected());
    EXPECT_TRUE(cell(browser, 3)->isSelected());
    EXPECT_TRUE(browser->btnDelete()->isEnabled());
    EXPECT_TRUE(browser->selectionMode());

    // No confirmation installed at all: the album refuses as well.
    platform::PhotoAlbum::setDeleteConfirmation({});
    // Clicked directly and not through pressDelete, as no card comes up to be answered. The
    // install below brings the card back for the next delete.
    QTest::mouseClick(browser->btnDelete(), Qt::LeftButton);
    EXPECT_EQ(albumFiles(), fixtures());
    EXPECT_EQ(page->selectedAssets().size(), 2u);
    AlbumDeleteCard::install();

    pressDelete(browser, true);
    EXPECT_EQ(albumFiles(), without(fixtures(), { photos[1], photos[3] }));
    ASSERT_EQ(browser->cells().size(), 3u);
    // The photos left, 0, 2 and 4, move up to the indexes 0, 1 and 2.
    EXPECT_EQ(page->photoAtIndex(browser, 0)->path(), photos[0]);
    EXPECT_EQ(page->photoAtIndex(browser, 1)->path(), photos[2]);
    EXPECT_EQ(page->photoAtIndex(browser, 2)->path(), photos[4]);
    // Index 1 was checked and now names photos[2]. A flag left behind there would put a photo the
    // user never chose into the next delete.
    EXPECT_TRUE(page->selectedAssets().empty());
    for (QWidget *c : browser->cells())
        EXPECT_FALSE(static_cast<GxGridCell *>(c)->isSelected());
    EXPECT_FALSE(browser->btnDelete()->isEnabled());
    EXPECT_FALSE(browser->btnAction()->isVisible());
}

TEST_F(AlbumEditTest, DeletingFromAPageClampsTheIndexAndTheLastPhotoBringsTheEmptyGrid)
{
    saveFixtures(2, 1);
    GxPhotoBrowser *browser = openAlbum();
    // The last photo's page: deleted, the index moves to the new last one.
    tapCell(browser, 1);
    ASSERT_FALSE(browser->showingGrid());
    pressDelete(browser, true);
    EXPECT_FALSE(QFileInfo::exists(photos[1]));
    EXPECT_FALSE(browser->showingGrid());
    // The page shown was index 1 of two photos. With one left the highest index is 0, so the
    // browser has to step back by one.
    EXPECT_EQ(browser->currentIndex(), 0u);
    EXPECT_NE(browser->pageDisplayedAtIndex(0), nullptr);
    EXPECT_EQ(browser->pageDisplayedAtIndex(0)->photo()->path(), photos[0]);
    // The same button has two uses: from a page it leads back to the grid, from the grid it closes
    // the album.
    QTest::mouseClick(browser->findChild<UIButton *>(QStringLiteral("btnBack")), Qt::LeftButton);
    ASSERT_TRUE(browser->showingGrid());
    ASSERT_EQ(browser->cells().size(), 1u);
    EXPECT_TRUE(browser->gridController()->isItemVisible(browser->currentIndex()));

    // The only photo left, from its page: the empty grid, editing off.
    tapCell(browser, 0);
    ASSERT_FALSE(browser->showingGrid());
    pressDelete(browser, true);
    EXPECT_FALSE(QFileInfo::exists(photos[0]));
    EXPECT_TRUE(QFileInfo::exists(videos[0]));
    ASSERT_TRUE(browser->showingGrid());
    EXPECT_TRUE(browser->cells().empty());
    EXPECT_FALSE(browser->selectionMode());
    // The buttons follow the set on show, not the whole album: one video is still there, yet
    // Select is off while the photos are empty.
    EXPECT_FALSE(browser->btnSelect()->isEnabled());
    EXPECT_FALSE(browser->btnSelect()->isVisible());
    EXPECT_FALSE(browser->btnDelete()->isEnabled());
    EXPECT_FALSE(browser->btnAction()->isVisible());
    EXPECT_FALSE(browser->btnSelectAll()->isVisible());
    EXPECT_FALSE(browser->areControlsHidden());
    // The videos still have their item.
    QTest::mouseClick(browser->btnVideos(), Qt::LeftButton);
    EXPECT_EQ(browser->cells().size(), 1u);
    EXPECT_TRUE(browser->btnSelect()->isEnabled());
}

TEST_F(AlbumEditTest, SwitchingSetsWhileSelectingClearsTheFlagsAndVideosAreNeverShared)
{
    saveFixtures();
    GxPhotoBrowser *browser = openAlbum();
    QTest::mouseClick(browser->btnSelect(), Qt::LeftButton);
    tapCell(browser, 0);
    tapCell(browser, 2);
    // Makes sure there are flags to lose, since the check for an empty selection after the switch
    // would otherwise prove nothing.
    ASSERT_EQ(page->selectedAssets().size(), 2u);

    QTest::mouseClick(browser->btnVideos(), Qt::LeftButton);
    EXPECT_EQ(browser->segmenIndex(), 1);
    EXPECT_FALSE(browser->selectionMode());
    EXPECT_EQ(browser->btnSelect()->titleForState(UIButton::State::Normal), L("Select"));
    EXPECT_TRUE(page->selectedAssets().empty());
    EXPECT_TRUE(browser->btnSelect()->isEnabled());
    EXPECT_FALSE(browser->btnAction()->isVisible());
    ASSERT_EQ(browser->cells().size(), 2u);

    // A video checked, then all: Delete on, the action button stays off.
    QTest::mouseClick(browser->btnSelect(), Qt::LeftButton);
    tapCell(browser, 1);
    EXPECT_TRUE(browser->btnDelete()->isEnabled());
    EXPECT_FALSE(browser->btnAction()->isVisible());
    // One of the two videos was checked, so this press checks the other as well.
    QTest::mouseClick(browser->btnSelectAll(), Qt::LeftButton);
    EXPECT_EQ(browser->btnSelectAll()->titleForState(UIButton::State::Normal), L("pbselectnone"));
    EXPECT_FALSE(browser->btnAction()->isEnabled());
    EXPECT_FALSE(browser->btnAction()->isVisible());
    // A video's page: Delete on, no sharing.
    QTest::mouseClick(browser->btnSelect(), Qt::LeftButton);
    tapCell(browser, 0);
    ASSERT_FALSE(browser->showingGrid());
    EXPECT_TRUE(browser->btnDelete()->isEnabled());
    EXPECT_FALSE(browser->btnAction()->isVisible());
}

TEST_F(AlbumEditTest, SelectTwiceLeavesOneSetOfPages)
{
    saveFixtures();
    GxPhotoBrowser *browser = openAlbum();
    // Counts the pages that are children of the scroll view, whether or not the browser still
    // keeps them in its own list. A page forgotten there when the set is rebuilt would show up as
    // an extra child.
    const auto pagesInView = [&] {
        return browser->pagingScrollView()->findChildren<GxZoomingScrollView *>(Qt::FindDirectChildrenOnly).size();
    };
    const qsizetype before = pagesInView();
    QTest::mouseClick(browser->btnSelect(), Qt::LeftButton);
    EXPECT_EQ(pagesInView(), before);
    // As many check buttons as pages while selecting. After the second press none may be left.
    EXPECT_EQ(browser->pagingScrollView()->findChildren<QWidget *>(QStringLiteral("albumCheckButton")).size(), before);
    QTest::mouseClick(browser->btnSelect(), Qt::LeftButton);
    EXPECT_EQ(pagesInView(), before);
    // The browser's own list agrees with the children, so no page is left in the view without
    // being in the list.
    EXPECT_EQ(browser->visiblePages().size(), size_t(before));
    EXPECT_TRUE(browser->pagingScrollView()->findChildren<QWidget *>(QStringLiteral("albumCheckButton")).isEmpty());
}

TEST_F(AlbumEditTest, SharingThreePhotosWritesThreeCopies)
{
    saveFixtures();
    GxPhotoBrowser *browser = openAlbum();
    QTemporaryDir target;
    ASSERT_TRUE(target.isValid());
    // Stands in for the folder dialog and answers at once. It refers to the local target, so
    // TearDown clears it before another test could call it.
    ShareSheet::setFolderChooser([&](QWidget *, std::function<void(const QString &)> chosen) { chosen(target.path()); });
    QTest::mouseClick(browser->btnSelect(), Qt::LeftButton);
    for (size_t i : { 0u, 2u, 4u })
        tapCell(browser, i);
    // The share set loads its pictures; only loaded ones are shared.
    ASSERT_TRUE(wqtest::waitUntil([&] {
        for (const GxPhotoPtr &p : page->actionSet())
            if (p->underlyingImage().isNull())
                return false;
        // The loop above passes for an empty set too, so the size has to be checked as well.
        return page->actionSet().size() == 3;
    }));
    ASSERT_TRUE(browser->btnAction()->isEnabled());
    QTest::mouseClick(browser->btnAction(), Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] { return QDir(target.path()).entryList(QDir::Files).size() == 3; }));
    for (size_t i : { 0u, 2u, 4u })
        EXPECT_TRUE(QFileInfo::exists(target.filePath(QFileInfo(photos[i]).fileName()))) << i;
    // Sharing copies: the originals are all still in the album.
    EXPECT_EQ(albumFiles(), fixtures());
}

TEST_F(AlbumEditTest, TheBarsKeepTheirLookThroughTurnsAndTheWindowStandsUpAsTheAlbumCloses)
{
    saveFixtures();
    HelpViewController *more = openMore();
    MainWindow *window = delegate->window();
    // Taken before the album opens, to be compared with the More screen once the album has closed.
    const QImage moreBefore = window->grab().toImage();
    GxPhotoBrowser *browser = openAlbumOn(more);
    ASSERT_TRUE(browser);
    // Becomes null if the browser is deleted, so the wait at the end can ask about it without
    // touching a dead object.
    QPointer<GxPhotoBrowser> shown(browser);
    const GxPhotoBrowser::BarAppearance look { ViewFactory::accentColor(), Qt::white, true };
    // The bar colour over the white of the grid under it.
    const auto drawn = [](QColor under) {
        // Each channel is bar * a + under * (1 - a). With an opacity of 0.8, for example, a bar
        // channel of 100 over white (255) would give 80 + 51 = 131.
        const double a = GxPhotoBrowser::kBarOpacity;
        const QColor bar = ViewFactory::accentColor();
        return QColor(int(std::lround(bar.red() * a + under.red() * (1 - a))),
            int(std::lround(bar.green() * a + under.green() * (1 - a))),
            int(std::lround(bar.blue() * a + under.blue() * (1 - a))));
    };
    // Two steps either way per channel leave room for rounding in the drawing: 129 to 133 would
    // pass for 131.
    const auto close = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
            && std::abs(a.blue() - b.blue()) <= 2;
    };
    // Run at five stages, which the trace names in a failure. Colours are sampled in the middle of
    // each bar, two pixels below its top edge, and only over the grid, because drawn() is given
    // white as the ground.
    const auto barsLook = [&](const char *when, int toolbarHeight) {
        SCOPED_TRACE(when);
        EXPECT_EQ(browser->titleBarAppearance(), look);
        EXPECT_EQ(browser->toolbarAppearance(), look);
        EXPECT_EQ(browser->toolbar()->height(), toolbarHeight);
        EXPECT_EQ(browser->titleBar()->width(), window->width());
        EXPECT_EQ(browser->toolbar()->width(), window->width());
        if (browser->showingGrid()) {
            const QImage shot = browser->grab().toImage();
            const QColor title = shot.pixelColor(browser->width() / 2, 2);
            const QColor tool = shot.pixelColor(browser->width() / 2, browser->toolbar()->y() + 2);
            EXPECT_TRUE(close(title, drawn(Qt::white))) << title.name().toStdString();
            EXPECT_TRUE(close(tool, drawn(Qt::white))) << tool.name().toStdString();
        }
    };
    barsLook("portrait grid", 44);

    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    ASSERT_EQ(browser->size(), MainWindow::kLandscape);
    EXPECT_EQ(browser->gridController()->getColumns(), 5);
    barsLook("landscape grid", 32);
    // Waits so that the saved picture has no cells without their thumbnails.
    ASSERT_TRUE(wqtest::waitUntil([&] { return thumbnailsShown(browser); }, std::chrono::seconds(20)));
    saveScreen("album-grid-landscape-en");

    // A page whose bars are hidden turns with them hidden; they come back
    // in the same look.
    tapCell(browser, 1);
    ASSERT_FALSE(browser->showingGrid());
    browser->setControlsHidden(true, true, false);
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Portrait));
    EXPECT_TRUE(browser->areControlsHidden());
    // The turn lays the bars out anew and must not bring them back, so their opacity is checked
    // besides the browser's own flag.
    EXPECT_EQ(GxPhotoBrowser::alphaOf(browser->titleBar()), 0);
    EXPECT_EQ(GxPhotoBrowser::alphaOf(browser->toolbar()), 0);
    EXPECT_EQ(browser->currentIndex(), 1u);
    browser->showControls();
    barsLook("portrait page", 44);
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    barsLook("landscape page", 32);
    QTest::mouseClick(browser->findChild<UIButton *>(QStringLiteral("btnBack")), Qt::LeftButton);
    ASSERT_TRUE(browser->showingGrid());
    barsLook("landscape grid again", 32);

    // Closed from the grid in landscape: the window stands up, the More
    // screen shows as it did.
    QTest::mouseClick(browser->findChild<UIButton *>(QStringLiteral("btnBack")), Qt::LeftButton);
    // Either end will do: the browser has been deleted, or it still exists but is no longer
    // presented.
    ASSERT_TRUE(wqtest::waitUntil([&] { return !shown || !Presenter::isPresented(shown); }));
    EXPECT_EQ(Orientation::current(), InterfaceOrientation::Portrait);
    EXPECT_EQ(window->phoneSize(), MainWindow::kPortrait);
    const QImage moreAfter = window->grab().toImage();
    ASSERT_EQ(moreAfter.size(), moreBefore.size());
    // Only the top 44 rows are compared, over the full width. A difference further down does not
    // fail the test.
    EXPECT_EQ(moreAfter.copy(0, 0, moreAfter.width(), 44), moreBefore.copy(0, 0, moreBefore.width(), 44));
}

// Runs the same fixture once for each language code, which the test reads with GetParam.
class AlbumEditPictures : public AlbumEditTest, public ::testing::WithParamInterface<const char *> { };

TEST_P(AlbumEditPictures, TheGridOfPhotosOfVideosAndInSelection)
{
    const std::string language = GetParam();
    saveFixtures();
    GxPhotoBrowser *browser = openAlbum();
    ASSERT_TRUE(Localization::load(QString::fromStdString(language)));
    // The browser was opened before the language changed, so it is reloaded before the first
    // picture is taken.
    browser->reloadData();
    ASSERT_TRUE(wqtest::waitUntil([&] { return thumbnailsShown(browser); }, std::chrono::seconds(20)));
    saveScreen("album-grid-photos-" + language);
    QTest::mouseClick(browser->btnSelect(), Qt::LeftButton);
    tapCell(browser, 1);
    tapCell(browser, 3);
    ASSERT_TRUE(wqtest::waitUntil([&] { return thumbnailsShown(browser); }, std::chrono::seconds(20)));
    saveScreen("album-grid-selection-" + language);
    // Changing the set also ends the selection, so the videos are pictured without check marks.
    QTest::mouseClick(browser->btnVideos(), Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] { return thumbnailsShown(browser); }, std::chrono::seconds(20)));
    saveScreen("album-grid-videos-" + language);
    EXPECT_TRUE(cell(browser, 0)->videoIndicator()->isVisible());
    // The language belongs to the whole process, so English is put back for the tests that run
    // after this one.
    Localization::load(QStringLiteral("en"));
}

// The lambda names the instances "en" and "cn"; without it GoogleTest would number them 0 and 1.
// Such a name must be unique and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Languages, AlbumEditPictures, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
