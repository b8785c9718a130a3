// Album items and their loading; see GxPhoto.h.
#include "app/screenkit/album/GxPhoto.h"

#include "app/screenkit/album/VideoPoster.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QImageReader>

#include <atomic>

namespace {

// Request ids across all items, so that an id never comes back for one item.
std::atomic<int> g_nextRequest { 1 };

// A picture file read at about target (shape kept); the file's own size when
// target is not valid.
QImage readPicture(const QString &path, QSize target)
{
    // A reader with auto-transform still reports the stored size, and scaling happens before the
    // turn. A 4000x3000 photo read for 200x200 becomes 200x150, then 150x200 if its metadata asks
    // for a quarter turn.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // One side over the target is enough to shrink; a smaller picture keeps its size and is not
    // blown up.
    if (size.isValid() && target.isValid() && (size.width() > target.width() || size.height() > target.height()))
        reader.setScaledSize(size.scaled(target, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

GxPhotoPtr GxPhoto::photo()
{
    // The constructor is private, out of reach of std::make_shared, so the object is handed to the
    // shared pointer directly. Shared ownership is required, because loading calls weak_from_this
    // and shared_from_this.
    GxPhotoPtr p(new GxPhoto);
    p->emptyImage_ = true;
    return p;
}

GxPhotoPtr GxPhoto::photoWithImage(const QImage &image)
{
    GxPhotoPtr p(new GxPhoto);
    p->image_ = image;
    return p;
}

GxPhotoPtr GxPhoto::photoWithURL(const QUrl &url)
{
    GxPhotoPtr p(new GxPhoto);
    p->photoURL_ = url;
    return p;
}

GxPhotoPtr GxPhoto::photoWithAsset(const QString &asset, QSize targetSize)
{
    GxPhotoPtr p(new GxPhoto);
    p->asset_ = asset;
    p->assetTargetSize_ = targetSize;
    // The name's ending alone decides this, in either case: "A.MP4" counts as a video.
    // startWorkerLoad later picks the poster decoder by this mark.
    p->isVideo_ = asset.endsWith(QStringLiteral(".mp4"), Qt::CaseInsensitive);
    return p;
}

GxPhotoPtr GxPhoto::videoWithURL(const QUrl &url)
{
    GxPhotoPtr p(new GxPhoto);
    p->setVideoURL(url);
    p->emptyImage_ = true;
    return p;
}

void GxPhoto::setVideoURL(const QUrl &url)
{
    videoURL_ = url;
    isVideo_ = true;
}

void GxPhoto::loadUnderlyingImageAndNotify()
{
    if (loadingInProgress_)
        return;
    loadingInProgress_ = true;
    if (!underlyingImage_.isNull())
        imageLoadingComplete();
    else
        performLoadUnderlyingImageAndNotify();
}

// The first source that is set wins: given image, then URL, then asset. An item with none of them
// still ends with the notice, so a waiting page is told.
void GxPhoto::performLoadUnderlyingImageAndNotify()
{
    if (!image_.isNull()) {
        underlyingImage_ = image_;
        imageLoadingComplete();
    } else if (!photoURL_.isEmpty()) {
        if (photoURL_.isLocalFile())
            startWorkerLoad(false);
        else
            imageLoadingComplete(); // nothing we can read: no picture
    } else if (!asset_.isEmpty()) {
        startWorkerLoad(true);
    } else {
        imageLoadingComplete();
    }
}

void GxPhoto::startWorkerLoad(bool asAsset)
{
    // Ids start at 1, which leaves 0 free to mean that no load is on its way.
    const int request = g_nextRequest.fetch_add(1);
    assetRequestID_ = request;
    // The worker gets a weak reference and copies of its inputs, so it reads no members and does
    // not prolong the item's life while it decodes. If the item is gone by the end, the picture is
    // dropped.
    std::weak_ptr<GxPhoto> weak = weak_from_this();
    const QString path = asAsset ? asset_ : photoURL_.toLocalFile();
    const QSize target = asAsset ? assetTargetSize_ : QSize();
    const bool poster = asAsset && isVideo_;
    platform::Dispatch::globalAsync([weak, request, path, target, poster, asAsset] {
        QImage picture = poster ? album::firstPicture(path, target) : readPicture(path, target);
        if (asAsset) {
            // The album's read has one step: its end.
            if (GxPhotoPtr self = weak.lock())
                platform::NotificationCenter::defaultCenter().post(kProgressNotification, GxPhotoProgress { 1.0, self });
        }
        platform::Dispatch::mainAsync([weak, request, picture] {
            if (GxPhotoPtr self = weak.lock())
                self->finishLoad(request, picture);
        });
    });
}

void GxPhoto::finishLoad(int request, const QImage &image)
{
    // If load 7 is cancelled and load 8 started, the result of 7 finds 8 here and is dropped; with
    // no new load it finds 0.
    if (request != assetRequestID_)
        return; // cancelled or unloaded meanwhile
    assetRequestID_ = 0;
    underlyingImage_ = image;
    imageLoadingComplete();
}

void GxPhoto::unloadUnderlyingImage()
{
    // Clearing the id disowns a running load, and clearing the mark lets the next one start. The
    // sources stay, so the picture can be loaded again.
    loadingInProgress_ = false;
    assetRequestID_ = 0;
    underlyingImage_ = QImage();
}

void GxPhoto::imageLoadingComplete()
{
    // Cleared before the notice goes out, so an observer may start another load from its handler.
    loadingInProgress_ = false;
    std::weak_ptr<GxPhoto> weak = weak_from_this();
    platform::Dispatch::mainAsync([weak] {
        if (GxPhotoPtr self = weak.lock())
            self->postCompleteNotification();
    });
}

void GxPhoto::postCompleteNotification()
{
    platform::NotificationCenter::defaultCenter().post(kLoadingDidEndNotification, shared_from_this());
}

void GxPhoto::cancelAnyLoading()
{
    if (assetRequestID_ == 0)
        return;
    assetRequestID_ = 0;
    // Left set, the mark would make every later load return at once and the
    // item would never get its picture.
    loadingInProgress_ = false;
}

void GxPhoto::getVideoURL(const VideoURLDone &done) const
{
    // An explicit video URL goes before the asset's file, and done runs before this returns.
    if (!done)
        return;
    if (!videoURL_.isEmpty())
        done(videoURL_);
    else if (!asset_.isEmpty() && isVideo_)
        done(QUrl::fromLocalFile(asset_));
    else
        done(QUrl());
}
