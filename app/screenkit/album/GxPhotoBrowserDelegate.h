// What the album browser asks of its data side: counts, items, thumbnails,
// selection flags, deleting and sharing. The browser itself lives with the
// local media screens (app/playback/album); its data side may be any screen,
// which opens the browser through the album hand-off (app/screenkit/Handoffs.h)
// and so never includes it. The browser passes itself to every question;
// the data side treats it as an opaque pointer.
#pragma once

#include "app/screenkit/album/GxPhoto.h"

#include <QString>

#include <cstddef>
#include <functional>

class GxCaptionView;
class GxPhotoBrowser;

// What the browser asks of its data side. The count and the item of the
// photo set are required; every other question has an answer for a
// delegate that does not take it up (none, nothing, no).
class GxPhotoBrowserDelegate {
public:
    virtual ~GxPhotoBrowserDelegate() = default;
    virtual size_t numberOfPhotosInPhotoBrowser(GxPhotoBrowser *browser) = 0;
    virtual GxPhotoPtr photoAtIndex(GxPhotoBrowser *browser, size_t index) = 0;
    // Whether the delegate gives thumbnails (thumbPhotoAtIndex); without
    // them the browser has no grid.
    virtual bool providesThumbnails() const { return false; }
    virtual GxPhotoPtr thumbPhotoAtIndex(GxPhotoBrowser *, size_t) { return nullptr; }
    // A caption bar for a photo page; null for none (the item's caption then).
    virtual GxCaptionView *captionViewForPhotoAtIndex(GxPhotoBrowser *, size_t) { return nullptr; }
    // A page's title; a null string for the browser's own "n of m".
    virtual QString titleForPhotoAtIndex(GxPhotoBrowser *, size_t) { return QString(); }
    virtual void didDisplayPhotoAtIndex(GxPhotoBrowser *, size_t) { }
    virtual size_t numberOfVideosInPhotoBrowser(GxPhotoBrowser *) { return 0; }
    virtual GxPhotoPtr VideoAtIndex(GxPhotoBrowser *, size_t) { return nullptr; }
    virtual GxPhotoPtr VideoThumbAtIndex(GxPhotoBrowser *, size_t) { return nullptr; }
    virtual bool isPhotoSelectedAtIndex(GxPhotoBrowser *, size_t) { return false; }
    virtual bool isVideoSelectedAtIndex(GxPhotoBrowser *, size_t) { return false; }
    virtual void photoAtIndexSelectedChanged(GxPhotoBrowser *, size_t, bool) { }
    virtual void VideoAtIndexSelectedChanged(GxPhotoBrowser *, size_t, bool) { }
    virtual bool SelectAllphotosOfBrowser() { return false; }
    virtual bool SelectAllVideosOfBrowser() { return false; }
    virtual bool isSelectAllphotos() { return false; }
    virtual bool isSelectAllVideos() { return false; }
    virtual void resetSelections() { }
    virtual void resetVideoSelections() { }
    virtual bool shouldShowDeleteButton() { return false; }
    virtual bool shouldShowVideoDeleteButton() { return false; }
    // Deletes the checked items of the set, or the item at currentIndex
    // when none is checked; done(true) once the album changed, done(false)
    // when it refused or failed (nothing changed then). Main thread.
    using DeleteDone = std::function<void(bool changed)>;
    virtual void deleteSelectedPhotos(size_t, DeleteDone done) { done(false); }
    virtual void deleteSelectedVideos(size_t, DeleteDone done) { done(false); }
    // Whether the delegate shares through actionButtonPressedForPhotoAtIndex;
    // without it the browser shares the current item itself (its loaded
    // picture and its caption).
    virtual bool sharesFromActionButton() const { return false; }
    virtual void actionButtonPressedForPhotoAtIndex(GxPhotoBrowser *, size_t) { }
};
