// An album item: one picture (a photo, or the poster of a video) that is
// loaded on demand from an image given at creation, a picture file, or an
// album asset (a file of the platform's photo album, read at a target
// size; a video asset's poster is its first picture, decoded with FFmpeg).
//
// Loading runs on a global block; its end is announced on the main thread,
// one turn of the main queue after the item has its result, by
// "GXPHOTO_LOADING_DID_END_NOTIFICATION" with the item (a GxPhotoPtr) as the
// object, with or without a picture. An asset load also reports its progress
// by "GXPHOTO_PROGRESS_NOTIFICATION" (a GxPhotoProgress) on the loading
// thread; observers apply it on the main queue. Pages and grid cells match
// the item a notification names against the one they show, so a load that
// ends after its page moved on to another item changes nothing there.
//
// Owned through GxPhotoPtr by whoever lists it (the album page, a browser's
// caches). Main thread only, apart from the static constructors.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class GxPhoto;
using GxPhotoPtr = std::shared_ptr<GxPhoto>;

// The object of "GXPHOTO_PROGRESS_NOTIFICATION".
struct GxPhotoProgress {
    double progress = 0; // 0 ... 1
    GxPhotoPtr photo;
};

class GxPhoto : public std::enable_shared_from_this<GxPhoto> {
public:
    static constexpr const char *kLoadingDidEndNotification = "GXPHOTO_LOADING_DID_END_NOTIFICATION";
    static constexpr const char *kProgressNotification = "GXPHOTO_PROGRESS_NOTIFICATION";
    using VideoURLDone = std::function<void(const QUrl &url)>;

    // An item with nothing to load: emptyImage is set, so a page shows no
    // failure picture for it.
    static GxPhotoPtr photo();
    static GxPhotoPtr photoWithImage(const QImage &image);
    // A picture file (a local-file URL); other URLs load nothing and end
    // without a picture.
    static GxPhotoPtr photoWithURL(const QUrl &url);
    // An album file, read at about targetSize (shape kept); an ".mp4" is a
    // video, whose picture is its first one.
    static GxPhotoPtr photoWithAsset(const QString &asset, QSize targetSize);
    // A video played from url, with no picture of its own (emptyImage set).
    static GxPhotoPtr videoWithURL(const QUrl &url);

    QImage image() const { return image_; }
    QUrl photoURL() const { return photoURL_; }
    QString asset() const { return asset_; }
    // The album file the item stands for (the asset), empty for others.
    QString path() const { return asset_; }
    QSize assetTargetSize() const { return assetTargetSize_; }
    QSize targetSize() const { return assetTargetSize_; }
    // Null when the item has no caption.
    QString caption() const { return caption_; }
    void setCaption(const QString &caption) { caption_ = caption; }
    QUrl videoURL() const { return videoURL_; }
    // Setting a video URL also marks the item as a video.
    void setVideoURL(const QUrl &url);
    bool emptyImage() const { return emptyImage_; }
    void setEmptyImage(bool empty) { emptyImage_ = empty; }
    bool isVideo() const { return isVideo_; }
    void setIsVideo(bool video) { isVideo_ = video; }

    // The loaded picture; null while not loaded.
    QImage underlyingImage() const { return underlyingImage_; }
    void setUnderlyingImage(const QImage &image) { underlyingImage_ = image; }
    // Returns at once while a load runs; ends at once (with the notice)
    // when the picture is there; else starts the load.
    void loadUnderlyingImageAndNotify();
    void performLoadUnderlyingImageAndNotify();
    // Drops the picture; a load on its way is dropped when it ends.
    void unloadUnderlyingImage();
    // Ends the load: clears the loading mark and posts the notice one
    // main-queue turn later.
    void imageLoadingComplete();
    void postCompleteNotification();
    // Drops a load on its way and clears the loading mark, so the next
    // loadUnderlyingImageAndNotify starts again.
    void cancelAnyLoading();
    // Calls done once: the video URL, the asset's file for a video asset,
    // else an empty URL.
    void getVideoURL(const VideoURLDone &done) const;

    bool isLoading() const { return loadingInProgress_; }
    // The running asset request (0 when none).
    int assetRequestID() const { return assetRequestID_; }

private:
    GxPhoto() = default;
    // Reads the picture on a global block and hands it to finishLoad.
    void startWorkerLoad(bool asAsset);
    void finishLoad(int request, const QImage &image);

    QImage image_;
    QUrl photoURL_;
    QString asset_;
    QSize assetTargetSize_;
    QString caption_;
    QUrl videoURL_;
    bool emptyImage_ = false;
    bool isVideo_ = false;
    QImage underlyingImage_;
    bool loadingInProgress_ = false;
    int assetRequestID_ = 0; // the worker load on its way, 0 when none
};
