// The album page over real files in the album folder: the lists newest
// first, selection, the share set of at most nine (the shown photo keeps its
// picture and is shared), the share sheet's copies,
// deletes that remove exactly the chosen files, a failed delete that leaves
// everything, and a reload while the browser is open.
#include "tests/app/more/MoreFixture.h"

#include "app/more/AlbumDeleteCard.h"
#include "app/screenkit/ShareSheet.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIImageView.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include <future>
#include <optional>

#include <chrono>
#include <filesystem>

using namespace std::chrono_literals;
using moretest::MoreTest;

namespace {

class AlbumTest : public MoreTest {
protected:
    void TearDown() override
    {
        ShareSheet::setFolderChooser({});
        HelpViewController::setAlbumLister({});
        AlbumDeleteCard::install();
        MoreTest::TearDown();
    }

    // A file in the album whose time is age seconds before now (older
    // files have larger ages); pictures are small PNGs of one colour.
    static QString addFile(const QString &name, int age)
    {
        const QString path = platform::PhotoAlbum::folder() + QLatin1Char('/') + name;
        if (name.endsWith(QStringLiteral(".png"))) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv((age * 37) % 360, 200, 220));
            EXPECT_TRUE(picture.save(path, "PNG"));
        } else {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not really a film");
        }
        std::filesystem::last_write_time(path.toStdString(),
            std::filesystem::file_time_type::clock::now() - std::chrono::seconds(age));
        return path;
    }

    // Three photos and two videos; loaded, then the album opened.
    HelpViewController *openAlbum()
    {
        photoOld = addFile(QStringLiteral("p_old.png"), 300);
        photoMid = addFile(QStringLiteral("p_mid.png"), 200);
        photoNew = addFile(QStringLiteral("p_new.png"), 100);
        videoOld = addFile(QStringLiteral("v_old.mp4"), 250);
        videoNew = addFile(QStringLiteral("v_new.mp4"), 150);
        return openLoaded();
    }

    HelpViewController *openLoaded()
    {
        HelpViewController *more = openMore();
        reload(more);
        click(more->btnAlbumManager());
        EXPECT_NE(moretest::albumBrowser(more), nullptr);
        return more;
    }

    static void reload(HelpViewController *more)
    {
        const int before = more->finishedLoads();
        more->loadAssets();
        EXPECT_TRUE(wqtest::waitUntil([&] { return more->finishedLoads() > before; }));
    }

    // The browser's delete button, answered on the album's confirmation
    // card, which names the count.
    void pressDelete(GxPhotoBrowser *browser, bool yes, size_t count, const char *picture = nullptr)
    {
        pressAlbumDelete(browser, yes, [&](TwoButtonAlertView *alert) {
            EXPECT_EQ(alert->alertContentLabel()->text(), L("noticeAlbumDeleteConfirm").arg(count));
            if (picture)
                saveScreen(picture);
        });
    }

    static std::vector<QString> paths(HelpViewController *more, int segment)
    {
        std::vector<QString> out;
        const size_t count = segment == 0 ? more->numberOfPhotosInPhotoBrowser(nullptr)
                                          : more->numberOfVideosInPhotoBrowser(nullptr);
        for (size_t i = 0; i < count; ++i)
            out.push_back((segment == 0 ? more->photoAtIndex(nullptr, i) : more->VideoAtIndex(nullptr, i))->path());
        return out;
    }

    QString photoOld, photoMid, photoNew, videoOld, videoNew;
};

} // namespace

TEST_F(AlbumTest, ListsNewestFirstSelectsAllAndDeletesTheChosenFiles)
{
    HelpViewController *more = openAlbum();
    GxPhotoBrowser *browser = moretest::albumBrowser(more);
    EXPECT_EQ(paths(more, 0), (std::vector<QString> { photoNew, photoMid, photoOld }));
    EXPECT_EQ(paths(more, 1), (std::vector<QString> { videoNew, videoOld }));
    EXPECT_TRUE(more->VideoThumbAtIndex(nullptr, 0)->isVideo());
    EXPECT_EQ(more->photoAtIndex(nullptr, 3), nullptr);
    EXPECT_FALSE(more->isPhotoSelectedAtIndex(nullptr, 7));

    // Select-all: all on and YES; again: all off and NO.
    QTest::mouseClick(browser->btnSelect(), Qt::LeftButton);
    EXPECT_TRUE(browser->selectionMode());
    EXPECT_FALSE(more->shouldShowDeleteButton());
    EXPECT_TRUE(more->SelectAllphotosOfBrowser());
    EXPECT_TRUE(more->isSelectAllphotos());
    EXPECT_EQ(more->selectedAssets(), (std::vector<QString> { photoOld, photoMid, photoNew }));
    EXPECT_FALSE(more->SelectAllphotosOfBrowser());
    EXPECT_FALSE(more->shouldShowDeleteButton());
    more->photoAtIndexSelectedChanged(browser, 1, true);
    EXPECT_TRUE(more->SelectAllphotosOfBrowser()); // one was off: all on
    EXPECT_FALSE(more->SelectAllphotosOfBrowser());

    // Two photos chosen by tapping, then the browser's delete button.
    for (size_t i : { size_t(0), size_t(2) }) {
        QWidget *cell = browser->cells()[i];
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    }
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->cells().size() == 3 && browser->cells()[2]->property("selected").toBool(); }));
    EXPECT_TRUE(browser->btnDelete()->isVisible());
    ASSERT_TRUE(wqtest::waitUntil([&] {
        for (size_t i = 0; i < 3; ++i)
            if (more->thumbPhotoAtIndex(nullptr, i)->underlyingImage().isNull())
                return false;
        return true;
    }));
    // Each cell shows its thumbnail once the load's notice is in.
    const auto thumbnailsShown = [&] {
        for (QWidget *cell : browser->cells())
            if (static_cast<GxGridCell *>(cell)->image().isNull())
                return false;
        return !browser->cells().empty();
    };
    ASSERT_TRUE(wqtest::waitUntil(thumbnailsShown));
    saveScreen("album-en");
    // The files go only once the user confirms.
    pressDelete(browser, false, 2, "album-delete-en");
    EXPECT_TRUE(QFileInfo::exists(photoNew));
    EXPECT_TRUE(QFileInfo::exists(photoOld));
    EXPECT_EQ(more->selectedAssets(), (std::vector<QString> { photoOld, photoNew }));
    pressDelete(browser, true, 2);
    EXPECT_FALSE(QFileInfo::exists(photoNew));
    EXPECT_FALSE(QFileInfo::exists(photoOld));
    EXPECT_TRUE(QFileInfo::exists(photoMid));
    EXPECT_EQ(paths(more, 0), (std::vector<QString> { photoMid }));
    EXPECT_EQ(more->thumbPhotoAtIndex(nullptr, 0)->path(), photoMid);
    EXPECT_EQ(more->thumbPhotoAtIndex(nullptr, 1), nullptr);
    EXPECT_EQ(browser->cells().size(), 1u);

    // Videos, nothing selected: the page shown goes.
    QTest::mouseClick(browser->btnSelect(), Qt::LeftButton); // out of selection mode
    QTest::mouseClick(browser->btnVideos(), Qt::LeftButton);
    ASSERT_EQ(browser->cells().size(), 2u);
    QWidget *second = browser->cells().at(1);
    QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
    ASSERT_FALSE(browser->showingGrid());
    EXPECT_EQ(browser->currentIndex(), 1u);
    pressDelete(browser, true, 1);
    EXPECT_FALSE(QFileInfo::exists(videoOld));
    EXPECT_TRUE(QFileInfo::exists(videoNew));
    EXPECT_EQ(paths(more, 1), (std::vector<QString> { videoNew }));
}

TEST_F(AlbumTest, AFailedLibraryChangeLeavesEveryList)
{
    HelpViewController *more = openAlbum();
    more->resetSelections();
    more->photoAtIndexSelectedChanged(moretest::albumBrowser(more), 0, true);
    more->photoAtIndexSelectedChanged(moretest::albumBrowser(more), 2, true);
    // One of the chosen files goes behind the album's back: the change
    // fails as a whole and deletes nothing.
    ASSERT_TRUE(QFile::remove(photoOld));
    platform::PhotoAlbum::setDeleteConfirmation([](const std::vector<QString> &, std::function<void(bool)> yes) { yes(true); });
    std::optional<bool> changed;
    more->deleteSelectedPhotos(0, [&](bool c) { changed = c; });
    ASSERT_TRUE(wqtest::waitUntil([&] { return changed.has_value(); }));
    EXPECT_FALSE(*changed);
    EXPECT_EQ(lastToast(), L("noticeAlbumDeleteFailed"));
    EXPECT_TRUE(QFileInfo::exists(photoNew));
    EXPECT_EQ(paths(more, 0), (std::vector<QString> { photoNew, photoMid, photoOld }));
    EXPECT_EQ(more->thumbPhotoAtIndex(nullptr, 2)->path(), photoOld);
    EXPECT_TRUE(more->isPhotoSelectedAtIndex(nullptr, 2));
    // A page outside the list deletes nothing and is no failure.
    const qsizetype toasts = delegate->window()->findChildren<ToastView *>().size();
    more->resetVideoSelections();
    changed.reset();
    more->deleteSelectedVideos(5, [&](bool c) { changed = c; });
    ASSERT_TRUE(changed.has_value());
    EXPECT_FALSE(*changed);
    EXPECT_EQ(paths(more, 1).size(), 2u);
    EXPECT_EQ(delegate->window()->findChildren<ToastView *>().size(), toasts);
}

TEST_F(AlbumTest, AReloadWhileTheBrowserIsOpenNeverDeletesAnotherFile)
{
    HelpViewController *more = openAlbum();
    // A download lands in the album while the browser is open.
    const QString download = addFile(QStringLiteral("p_download.png"), 10);
    const int before = more->finishedLoads();
    platform::NotificationCenter::defaultCenter().post(HelpViewController::kReloadAlbum);
    ASSERT_TRUE(wqtest::waitUntil([&] { return more->finishedLoads() > before; }));
    EXPECT_EQ(more->loadedPhotoAssets().front(), download);

    // The open browser still shows and deletes what it was built from.
    EXPECT_EQ(paths(more, 0), (std::vector<QString> { photoNew, photoMid, photoOld }));
    more->resetSelections();
    more->photoAtIndexSelectedChanged(moretest::albumBrowser(more), 0, true);
    EXPECT_EQ(more->selectedAssets(), (std::vector<QString> { photoNew }));
    platform::PhotoAlbum::setDeleteConfirmation([](const std::vector<QString> &, std::function<void(bool)> yes) { yes(true); });
    bool changed = false;
    more->deleteSelectedPhotos(0, [&](bool c) { changed = c; });
    ASSERT_TRUE(wqtest::waitUntil([&] { return changed; }));
    EXPECT_TRUE(QFileInfo::exists(download));
    EXPECT_FALSE(QFileInfo::exists(photoNew));

    // Closing the browser reloads; the next opening shows the download.
    QTest::mouseClick(moretest::albumBrowser(more)->findChild<UIButton *>(QStringLiteral("btnBack")), Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] { return more->loadedPhotoAssets().size() == 3; }));
    click(more->btnAlbumManager());
    EXPECT_EQ(paths(more, 0), (std::vector<QString> { download, photoMid, photoOld }));
    // The flag set before would name the download now: a new opening
    // starts with nothing selected.
    EXPECT_FALSE(more->isPhotoSelectedAtIndex(nullptr, 0));
    EXPECT_TRUE(more->selectedAssets().empty());
}

TEST_F(AlbumTest, ShareCopiesTheFirstNineLoadedPhotosWithoutOverwriting)
{
    std::vector<QString> files; // newest first
    for (int i = 0; i < 12; ++i)
        files.push_back(addFile(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')), 100 + 10 * i));
    addFile(QStringLiteral("v.mp4"), 50);
    HelpViewController *more = openLoaded();
    ASSERT_EQ(paths(more, 0), files);

    QTemporaryDir target;
    ASSERT_TRUE(target.isValid());
    // A file of the same name is already there and must stay as it is.
    QFile existing(target.filePath(QStringLiteral("p00.png")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();
    int asked = 0;
    ShareSheet::setFolderChooser([&](QWidget *, std::function<void(const QString &)> chosen) {
        ++asked;
        chosen(target.path());
    });

    // Nothing loaded and nothing selected: nothing to share, and the user
    // is told so.
    more->resetSelections();
    more->actionButtonPressedForPhotoAtIndex(moretest::albumBrowser(more), 0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(lastToast(), L("noticeShareNothing"));

    EXPECT_TRUE(more->SelectAllphotosOfBrowser());
    ASSERT_EQ(more->actionSet().size(), 9u);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(more->actionSet()[i]->path(), files[i]);
    ASSERT_TRUE(wqtest::waitUntil([&] {
        for (const GxPhotoPtr &p : more->actionSet())
            if (p->underlyingImage().isNull())
                return false;
        return true;
    }));
    // Photos outside the share set keep no picture.
    EXPECT_TRUE(more->photoAtIndex(nullptr, 10)->underlyingImage().isNull());

    // One photo's picture released again: only the eight loaded ones go.
    more->actionSet()[4]->unloadUnderlyingImage();
    moretest::albumBrowser(more)->actionButtonPressed(); // the delegate chose the set itself
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(wqtest::waitUntil([&] { return QDir(target.path()).entryList(QDir::Files).size() == 9; }));
    platform::Dispatch::waitForIdle(5s);
    QFile kept(target.filePath(QStringLiteral("p00.png")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("mine"));
    EXPECT_TRUE(QFileInfo::exists(target.filePath(QStringLiteral("p00_1.png"))));
    EXPECT_FALSE(QFileInfo::exists(target.filePath(QStringLiteral("p04.png"))));
    EXPECT_TRUE(QFileInfo::exists(target.filePath(QStringLiteral("p08.png"))));
    EXPECT_FALSE(QFileInfo::exists(target.filePath(QStringLiteral("p09.png"))));
    EXPECT_EQ(QImage(target.filePath(QStringLiteral("p08.png"))), QImage(files[8]));
    EXPECT_TRUE(wqtest::waitUntil([&] { return lastToast() == L("noticeShareCopied").arg(8).arg(QDir::toNativeSeparators(target.path())); }));

    // A folder that is gone by the time of the copy: the user is told.
    const QString gone = target.filePath(QStringLiteral("gone"));
    ShareSheet::setFolderChooser([&](QWidget *, std::function<void(const QString &)> chosen) { chosen(gone); });
    moretest::albumBrowser(more)->actionButtonPressed(); // the delegate chose the set itself
    EXPECT_TRUE(wqtest::waitUntil([&] { return lastToast() == L("noticeShareFailed").arg(8).arg(8).arg(QDir::toNativeSeparators(gone)); }));
}

TEST_F(AlbumTest, AnOlderLoadThatEndsLastKeepsNothing)
{
    // The first load lists the album as it was and is held until the
    // second, which sees a new file, has finished.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls { 0 };
    HelpViewController::setAlbumLister([&calls, released] {
        if (++calls == 1) {
            released.wait();
            return HelpViewController::AlbumListing { { QStringLiteral("/old.png") }, {} };
        }
        return HelpViewController::AlbumListing { { QStringLiteral("/old.png"), QStringLiteral("/new.png") },
            { QStringLiteral("/new.mp4") } };
    });
    HelpViewController *more = openMore();
    more->loadAssets();
    ASSERT_TRUE(wqtest::waitUntil([&] { return calls.load() == 1; }));
    more->loadAssets();
    ASSERT_TRUE(wqtest::waitUntil([&] { return more->finishedLoads() == 1; }));
    release.set_value();
    ASSERT_TRUE(platform::Dispatch::waitForIdle(5s));
    EXPECT_EQ(more->finishedLoads(), 1);
    EXPECT_EQ(more->loadedPhotoAssets(), (std::vector<QString> { QStringLiteral("/new.png"), QStringLiteral("/old.png") }));
    EXPECT_EQ(more->loadedVideoAssets(), (std::vector<QString> { QStringLiteral("/new.mp4") }));
}

TEST_F(AlbumTest, TheShownPhotoKeepsItsPictureWhileTheShareSetChangesAndIsShared)
{
    HelpViewController *more = openAlbum();
    GxPhotoBrowser *browser = moretest::albumBrowser(more);
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->cells().size() == 3; }));
    QTest::mouseClick(browser->cells()[0], Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] {
        GxZoomingScrollView *page = browser->pageDisplayedAtIndex(0);
        return page && !page->imageView()->image().isNull();
    }, 10s));
    const GxPhotoPtr shown = more->photoAtIndex(browser, 0);
    ASSERT_FALSE(shown->underlyingImage().isNull());

    // Another photo chosen and given up again: the share set is empty, the
    // photos outside it release their pictures, but not the one shown.
    more->photoAtIndexSelectedChanged(browser, 2, true);
    more->photoAtIndexSelectedChanged(browser, 2, false);
    EXPECT_TRUE(more->actionSet().empty());
    EXPECT_FALSE(shown->underlyingImage().isNull());

    // Share takes the shown photo.
    QTemporaryDir target;
    ASSERT_TRUE(target.isValid());
    int asked = 0;
    ShareSheet::setFolderChooser([&](QWidget *, std::function<void(const QString &)> chosen) {
        ++asked;
        chosen(target.path());
    });
    browser->actionButtonPressed();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(wqtest::waitUntil([&] { return QDir(target.path()).entryList(QDir::Files).size() == 1; }));
    EXPECT_TRUE(wqtest::waitUntil([&] { return lastToast() == L("noticeShareCopied").arg(1).arg(QDir::toNativeSeparators(target.path())); }));
    EXPECT_TRUE(QFileInfo::exists(target.filePath(QStringLiteral("p_new.png"))));

    // A shown photo whose picture is gone all the same: said, and asked for
    // again, so that the next press shares it.
    shown->unloadUnderlyingImage();
    browser->actionButtonPressed();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(lastToast(), L("noticeShareNothing"));
    ASSERT_TRUE(wqtest::waitUntil([&] { return !shown->underlyingImage().isNull(); }));
    browser->actionButtonPressed();
    EXPECT_EQ(asked, 2);
}
