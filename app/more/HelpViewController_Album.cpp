// The album page: the browser's data side over the platform's photo album.
#include "app/more/HelpViewController.h"

#include "app/screenkit/Handoffs.h"
#include "app/screenkit/ShareSheet.h"
#include "app/screenkit/Presenter.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ToastView.h"
#include "platform/Dispatch.h"
#include "platform/PhotoAlbum.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <mutex>

// The loaded lists, written by the load blocks and read when the album opens.
struct HelpViewController::AlbumLoad {
    std::mutex lock;
    // guarded by lock
    std::vector<QString> assets; // newest first
    std::vector<QString> videoAssets; // newest first
    int generation = 0; // the newest load; older loads drop their lists
    int finished = 0; // loads whose lists were applied
};

namespace {

std::mutex g_listerLock;
HelpViewController::AlbumLister g_lister; // guarded by g_listerLock

HelpViewController::AlbumListing listAlbum()
{
    HelpViewController::AlbumLister lister;
    {
        std::lock_guard<std::mutex> guard(g_listerLock);
        lister = g_lister;
    }
    if (lister)
        return lister();
    return { platform::PhotoAlbum::listImagesNow(), platform::PhotoAlbum::listVideosNow() };
}

std::vector<QString> newestFirst(std::vector<QString> oldestFirst)
{
    std::reverse(oldestFirst.begin(), oldestFirst.end());
    return oldestFirst;
}

} // namespace

void HelpViewController::setAlbumLister(AlbumLister lister)
{
    std::lock_guard<std::mutex> guard(g_listerLock);
    g_lister = std::move(lister);
}

void HelpViewController::loadAssets()
{
    if (!load_)
        load_ = std::make_shared<AlbumLoad>();
    std::shared_ptr<AlbumLoad> load = load_;
    int mine = 0;
    {
        std::lock_guard<std::mutex> guard(load->lock);
        mine = ++load->generation;
    }
    // The lists of the last finished load stay until this one is done, so
    // an album opened meanwhile shows them.
    platform::Dispatch::globalAsync([load, mine] {
        AlbumListing listing = listAlbum();
        std::vector<QString> photos = newestFirst(std::move(listing.photos));
        std::vector<QString> videos = newestFirst(std::move(listing.videos));
        std::lock_guard<std::mutex> guard(load->lock);
        if (load->generation != mine)
            return; // a newer load is on its way
        load->assets = std::move(photos);
        load->videoAssets = std::move(videos);
        ++load->finished;
    });
}

std::vector<QString> HelpViewController::loadedPhotoAssets() const
{
    if (!load_)
        return {};
    std::lock_guard<std::mutex> guard(load_->lock);
    return load_->assets;
}

std::vector<QString> HelpViewController::loadedVideoAssets() const
{
    if (!load_)
        return {};
    std::lock_guard<std::mutex> guard(load_->lock);
    return load_->videoAssets;
}

int HelpViewController::finishedLoads() const
{
    if (!load_)
        return 0;
    std::lock_guard<std::mutex> guard(load_->lock);
    return load_->finished;
}

void HelpViewController::onAlbumClick()
{
    // The browser's own snapshot: a reload while it is open changes the
    // loaded lists, never the items the user is choosing among.
    shownAssets_ = loadedPhotoAssets();
    shownVideoAssets_ = loadedVideoAssets();
    QScreen *screen = QGuiApplication::primaryScreen();
    const QSize window = this->window() ? this->window()->size() : QSize(320, 568);
    const double s = 1.5 * std::max(window.width(), window.height());
    const double scale = screen ? screen->devicePixelRatio() : 1.0;
    const QSize page(int(scale * s), int(scale * s));
    const QSize thumb(int(scale * s / 3), int(scale * s / 3));
    photos_.clear();
    thumbs_.clear();
    Videos_.clear();
    VideoThumbs_.clear();
    for (const QString &asset : shownAssets_) {
        photos_.push_back(GxPhoto::photoWithAsset(asset, page));
        thumbs_.push_back(GxPhoto::photoWithAsset(asset, thumb));
    }
    for (const QString &asset : shownVideoAssets_) {
        Videos_.push_back(GxPhoto::photoWithAsset(asset, page));
        VideoThumbs_.push_back(GxPhoto::photoWithAsset(asset, thumb));
    }
    // Flags of an earlier opening would name other items now.
    resetSelections();
    resetVideoSelections();

    if (browser_) {
        if (Presenter::isPresented(browser_))
            Presenter::dismiss(browser_, false);
        else
            browser_->deleteLater();
    }
    handoff::AlbumScreens *album = handoff::album();
    if (!album)
        return;
    QPointer<HelpViewController> self(this);
    auto shown = std::make_shared<QPointer<QWidget>>();
    QWidget *browser = album->makeAlbumBrowser(this, [self, shown] {
        if (!*shown)
            return;
        // Back on the More tab: the lists follow what changed meanwhile.
        Presenter::dismiss(*shown, true, [self] {
            if (self)
                self->loadAssets();
        });
    });
    *shown = browser;
    browser_ = browser;
    Presenter::present(browser, true);
}

HelpViewController::Segment HelpViewController::photoSegment()
{
    return { shownAssets_, photos_, thumbs_, selections_ };
}

HelpViewController::Segment HelpViewController::videoSegment()
{
    return { shownVideoAssets_, Videos_, VideoThumbs_, VideoSelections_ };
}

namespace {

GxPhotoPtr itemAt(const std::vector<GxPhotoPtr> &items, size_t index)
{
    return index < items.size() ? items[index] : nullptr;
}

bool flagAt(const std::vector<bool> &flags, size_t index)
{
    return index < flags.size() && flags[index];
}

void setFlag(std::vector<bool> &flags, size_t index, bool selected)
{
    if (index < flags.size())
        flags[index] = selected;
}

} // namespace

size_t HelpViewController::numberOfPhotosInPhotoBrowser(GxPhotoBrowser *)
{
    return photos_.size();
}

size_t HelpViewController::numberOfVideosInPhotoBrowser(GxPhotoBrowser *)
{
    return Videos_.size();
}

GxPhotoPtr HelpViewController::photoAtIndex(GxPhotoBrowser *, size_t index)
{
    return itemAt(photos_, index);
}

GxPhotoPtr HelpViewController::VideoAtIndex(GxPhotoBrowser *, size_t index)
{
    return itemAt(Videos_, index);
}

GxPhotoPtr HelpViewController::thumbPhotoAtIndex(GxPhotoBrowser *, size_t index)
{
    return itemAt(thumbs_, index);
}

GxPhotoPtr HelpViewController::VideoThumbAtIndex(GxPhotoBrowser *, size_t index)
{
    return itemAt(VideoThumbs_, index);
}

bool HelpViewController::isPhotoSelectedAtIndex(GxPhotoBrowser *, size_t index)
{
    return flagAt(selections_, index);
}

bool HelpViewController::isVideoSelectedAtIndex(GxPhotoBrowser *, size_t index)
{
    return flagAt(VideoSelections_, index);
}

void HelpViewController::photoAtIndexSelectedChanged(GxPhotoBrowser *, size_t index, bool selected)
{
    setFlag(selections_, index, selected);
    setSharePhotos();
}

void HelpViewController::VideoAtIndexSelectedChanged(GxPhotoBrowser *, size_t index, bool selected)
{
    setFlag(VideoSelections_, index, selected);
}

bool HelpViewController::selectAll(Segment s)
{
    if (s.flags.empty())
        return false;
    const bool all = !allSelected(s);
    std::fill(s.flags.begin(), s.flags.end(), all);
    return all;
}

bool HelpViewController::allSelected(const Segment &s)
{
    return std::all_of(s.flags.begin(), s.flags.end(), [](bool f) { return f; });
}

bool HelpViewController::anySelected(const Segment &s)
{
    return std::any_of(s.flags.begin(), s.flags.end(), [](bool f) { return f; });
}

bool HelpViewController::SelectAllphotosOfBrowser()
{
    const bool all = selectAll(photoSegment());
    setSharePhotos();
    return all;
}

bool HelpViewController::SelectAllVideosOfBrowser()
{
    return selectAll(videoSegment());
}

bool HelpViewController::isSelectAllphotos()
{
    return allSelected(photoSegment());
}

bool HelpViewController::isSelectAllVideos()
{
    return allSelected(videoSegment());
}

void HelpViewController::resetSelections()
{
    selections_.assign(photos_.size(), false);
    actionSet_.clear();
}

void HelpViewController::resetVideoSelections()
{
    VideoSelections_.assign(Videos_.size(), false);
}

bool HelpViewController::shouldShowDeleteButton()
{
    return anySelected(photoSegment());
}

bool HelpViewController::shouldShowVideoDeleteButton()
{
    return anySelected(videoSegment());
}

std::vector<QString> HelpViewController::selected(const Segment &s)
{
    std::vector<QString> out;
    if (s.assets.empty() || s.flags.empty())
        return out;
    for (size_t i = s.flags.size(); i-- > 0;)
        if (s.flags[i] && i < s.assets.size())
            out.push_back(s.assets[i]);
    return out;
}

std::vector<QString> HelpViewController::selectedAssets()
{
    return selected(photoSegment());
}

std::vector<QString> HelpViewController::selectedVideoAssets()
{
    return selected(videoSegment());
}

void HelpViewController::removeAssets(Segment s, const std::vector<QString> &paths)
{
    for (size_t i = s.assets.size(); i-- > 0;) {
        if (std::find(paths.begin(), paths.end(), s.assets[i]) == paths.end())
            continue;
        const auto at = std::ptrdiff_t(i);
        s.assets.erase(s.assets.begin() + at);
        if (i < s.pages.size())
            s.pages.erase(s.pages.begin() + at);
        if (i < s.thumbs.size())
            s.thumbs.erase(s.thumbs.begin() + at);
        if (i < s.flags.size())
            s.flags.erase(s.flags.begin() + at);
    }
}

void HelpViewController::deleteFrom(bool videos, size_t currentIndex, DeleteDone done)
{
    const Segment s = videos ? videoSegment() : photoSegment();
    std::vector<QString> paths;
    if (anySelected(s))
        paths = selected(s);
    else if (currentIndex < s.assets.size())
        paths.push_back(s.assets[currentIndex]); // nothing checked: the page shown
    if (paths.empty()) {
        // Outside the list: nothing to delete, and no failure either.
        done(false);
        return;
    }
    QPointer<HelpViewController> self(this);
    platform::PhotoAlbum::deleteAssets(paths, [self, videos, paths, done](platform::PhotoAlbum::DeleteOutcome outcome) {
        if (!self) {
            done(false);
            return;
        }
        if (outcome == platform::PhotoAlbum::DeleteOutcome::Failed)
            self->toast("noticeAlbumDeleteFailed");
        if (outcome != platform::PhotoAlbum::DeleteOutcome::Deleted) {
            done(false);
            return;
        }
        // One change: every path went, and exactly those leave the lists.
        removeAssets(videos ? self->videoSegment() : self->photoSegment(), paths);
        if (!videos)
            self->setSharePhotos();
        done(true);
    });
}

void HelpViewController::deleteSelectedPhotos(size_t currentIndex, DeleteDone done)
{
    deleteFrom(false, currentIndex, std::move(done));
}

void HelpViewController::deleteSelectedVideos(size_t currentIndex, DeleteDone done)
{
    deleteFrom(true, currentIndex, std::move(done));
}

void HelpViewController::setSharePhotos()
{
    // The photo the browser shows and its neighbours keep their pictures:
    // the browser holds them for its pages, and Share takes the shown one
    // when nothing is selected.
    size_t shown = 0;
    handoff::AlbumScreens *album = handoff::album();
    const bool paging = browser_ && album && album->showsPhotos(browser_, &shown);
    const auto kept = [&](size_t i) { return paging && i + 1 >= shown && i <= shown + 1; };
    actionSet_.clear();
    for (size_t i = 0; i < selections_.size() && i < photos_.size(); ++i) {
        const GxPhotoPtr &item = photos_[i];
        if (selections_[i] && actionSet_.size() < kMaxShare && !item->isVideo()) {
            actionSet_.push_back(item);
            item->loadUnderlyingImageAndNotify();
        } else if (!kept(i)) {
            // Outside the share set: its picture (or a load on its way) goes.
            item->unloadUnderlyingImage();
        }
    }
}

void HelpViewController::actionButtonPressedForPhotoAtIndex(GxPhotoBrowser *, size_t index)
{
    QStringList files;
    for (const GxPhotoPtr &item : actionSet_)
        if (!item->underlyingImage().isNull())
            files << item->path();
    if (actionSet_.empty()) {
        const GxPhotoPtr item = itemAt(photos_, index);
        if (item && !item->isVideo() && !item->underlyingImage().isNull())
            files << item->path();
    }
    if (files.isEmpty()) {
        // Nothing loaded to share: said, not passed over; the shown photo's
        // picture is asked for, so that the next press shares it.
        if (const GxPhotoPtr item = itemAt(photos_, index); item && actionSet_.empty() && !item->isVideo())
            item->loadUnderlyingImageAndNotify();
        toast("noticeShareNothing");
        return;
    }
    // The sheet goes over the browser that asked: the one this page opened.
    // It says itself where the files went.
    QWidget *over = browser_ ? browser_.data() : static_cast<QWidget *>(this);
    ShareSheet::present(over, files);
}
