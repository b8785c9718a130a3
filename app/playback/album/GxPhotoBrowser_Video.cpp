// The album browser's video playback: a page's play button asks the item
// for its file and presents the movie player over the browser; the browser,
// not the player, closes the player a moment after the movie finished.
#include "app/playback/album/GxMoviePlayer.h"
#include "app/playback/album/GxPhotoBrowser.h"

#include "app/widgets/ActivityIndicatorView.h"
#include "app/widgets/ClockTimer.h"
#include "platform/Dispatch.h"

#include <QAbstractButton>
#include <QPointer>

GxMoviePlayer *GxPhotoBrowser::currentVideoPlayer() const
{
    return currentVideoPlayer_.data();
}

QWidget *GxPhotoBrowser::videoLoadingIndicator() const
{
    return currentVideoLoadingIndicator_.data();
}

void GxPhotoBrowser::playButtonTapped(QAbstractButton *button)
{
    size_t index = kNoIndex;
    for (GxZoomingScrollView *page : visiblePages())
        if (page->playButton && page->playButton == button)
            index = page->index();
    if (index != kNoIndex && !currentVideoPlayer_)
        playVideoAtIndex(index);
}

void GxPhotoBrowser::playVideoAtIndex(size_t index)
{
    GxPhotoPtr item = photoAtIndex(index);
    if (!item)
        return;
    clearCurrentVideo();
    currentVideoIndex_ = index;
    setVideoLoadingIndicatorVisible(true, index);
    // Only the latest request may play: an answer that comes after another
    // tap, a page change or the movie's end is dropped.
    const uint64_t request = ++videoRequest_;
    QPointer<GxPhotoBrowser> self(this);
    item->getVideoURL([self, request, index](const QUrl &url) {
        platform::Dispatch::mainAsync([self, request, index, url] {
            if (!self || self->videoRequest_ != request)
                return;
            if (url.isEmpty() || self->currentVideoPlayer_)
                self->setVideoLoadingIndicatorVisible(false, index);
            else
                self->playVideo(url, index);
        });
    });
}

void GxPhotoBrowser::playVideo(const QUrl &url, size_t index)
{
    auto *player = new GxMoviePlayer(url, this);
    currentVideoPlayer_ = player;
    currentVideoIndex_ = index;
    // The browser closes the player itself, after its own delay.
    player->setClosesWhenFinished(false);
    connect(player, &GxMoviePlayer::playbackDidFinish, this,
            [this, player](int reason) { videoFinishedCallback(player, reason); });
    player->present(true);
    player->play();
}

void GxPhotoBrowser::videoFinishedCallback(GxMoviePlayer *player, int reason)
{
    if (!player)
        return;
    disconnect(player, &GxMoviePlayer::playbackDidFinish, this, nullptr);
    if (player == currentVideoPlayer_)
        clearCurrentVideo();
    const double delay = reason == GxMoviePlayer::PlaybackError ? kVideoErrorDismissDelay : kVideoDismissDelay;
    QPointer<GxMoviePlayer> finished(player);
    const auto dismiss = [finished] {
        if (finished)
            finished->dismiss(true);
    };
    if (videoDismissDelay_)
        videoDismissDelay_(delay, dismiss);
    else
        ClockTimer::singleShot(delay, player, dismiss);
}

void GxPhotoBrowser::clearCurrentVideo()
{
    // A file still being looked up is dropped too: its answer must not
    // start a movie over a page the user has left.
    ++videoRequest_;
    if (!currentVideoPlayer_ && currentVideoIndex_ == kNoIndex)
        return;
    setVideoLoadingIndicatorVisible(false, currentVideoIndex_);
    currentVideoPlayer_ = nullptr;
    currentVideoIndex_ = kNoIndex;
}

void GxPhotoBrowser::setVideoLoadingIndicatorVisible(bool visible, size_t)
{
    if (!visible) {
        delete currentVideoLoadingIndicator_.data();
        return;
    }
    if (!currentVideoLoadingIndicator_) {
        auto *indicator = new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge, pagingScrollView());
        indicator->setObjectName(QStringLiteral("albumVideoLoadingIndicator"));
        indicator->resize(indicator->sizeHint());
        currentVideoLoadingIndicator_ = indicator;
    }
    currentVideoLoadingIndicator_->startAnimating();
    currentVideoLoadingIndicator_->show();
    currentVideoLoadingIndicator_->raise();
    positionVideoLoadingIndicator();
}

void GxPhotoBrowser::positionVideoLoadingIndicator()
{
    if (!currentVideoLoadingIndicator_ || currentVideoIndex_ == kNoIndex)
        return;
    QRect frame(QPoint(), currentVideoLoadingIndicator_->size());
    frame.moveCenter(frameForPageAtIndex(currentVideoIndex_).center());
    // In the paging view's strip, so it moves with the page.
    currentVideoLoadingIndicator_->setProperty("contentFrame", frame);
    currentVideoLoadingIndicator_->setGeometry(frame.translated(-pagingContentOffset().toPoint()));
}
