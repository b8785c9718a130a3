/*
 * Connects the player hooks of PlaybackScreen to a WQMediaPlayer: the base class decides when to
 * stop, start, seek or mute, and the hooks here pass that on. The constructor makes the player and
 * then has the base build the screen around it. A new login replaces the kept handle and goes to
 * the player too. layoutScreen places the parts for the current size and leaves the landscape bars
 * to the base.
 */
#include "app/playback/FilePlaybackViewController.h"

#include "WQSDK/player/WQMediaPlayer.h"
#include "app/playback/PlaybackSlider.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <QString>

#include <algorithm>

namespace {

void setFrame(QWidget *w, double x, double y, double width, double height)
{
    w->setGeometry(QRectF(x, y, width, height).toRect());
}

} // namespace

FilePlaybackViewController::FilePlaybackViewController(QWidget *parent)
    : PlaybackScreen(QStringLiteral("FilePlaybackViewController"), parent)
{
    // viewDidLoad puts player() into the picture view and switches its sound on, so the player has
    // to exist first. The call cannot move into the base constructor, where the overrides here are
    // not yet reachable.
    mediaPlayer_ = new WQMediaPlayer(this);
    mediaPlayer_->setObjectName(QStringLiteral("mediaPlayer"));
    viewDidLoad();
}

FilePlaybackViewController::~FilePlaybackViewController()
{
    // The player is a child widget and is destroyed after this destructor has run, so its link to
    // the delegate is cut first.
    mediaPlayer_->playbackDelegate = nullptr;
}

void FilePlaybackViewController::ReSetHandle(const std::shared_ptr<LoginHandle> &handle)
{
    if (!handle)
        return;
    lLoginHandel = handle;
    mediaPlayer_->ReSetPlaybackHandle(*handle);
}

QWidget *FilePlaybackViewController::player() const
{
    return mediaPlayer_;
}

void FilePlaybackViewController::playerSetDelegate(PlaybackDelegate *delegate)
{
    mediaPlayer_->playbackDelegate = delegate;
}

void FilePlaybackViewController::playerSetAudio(bool on)
{
    mediaPlayer_->SetAudioParam(on);
}

void FilePlaybackViewController::playerStopPlayBack()
{
    mediaPlayer_->StopPlayBack();
}

void FilePlaybackViewController::playerStartDevice(const std::shared_ptr<LoginHandle> &handle, const RecFileInfo &file)
{
    // beginStart(false) has already refused a null handle, so it can be dereferenced here.
    mediaPlayer_->StartPlayBack(*handle, &file);
}

void FilePlaybackViewController::playerBeforeCloudStart()
{
    mediaPlayer_->StopCloudPlayBack();
}

void FilePlaybackViewController::playerStartCloud(const CLDUser &user, const WQDevice &device, const RecFileInfo &file)
{
    // The account's access token is both the private and the server token.
    mediaPlayer_->StartCloudPlayBack(int32_t(user.userID), device.NDevID(), user.accessToken, user.accessToken,
                                     user.ecsIP, QString::fromStdString(user.ecsPort).toInt(), &file);
}

int FilePlaybackViewController::playerSeek(int percent)
{
    return mediaPlayer_->SetPlayIndex(percent);
}

std::shared_ptr<MediaPlayerCore> FilePlaybackViewController::playerCore()
{
    return mediaPlayer_->core();
}

void FilePlaybackViewController::afterStepStart()
{
    mediaPlayer_->resize(imagePlayView_->size());
}

void FilePlaybackViewController::layoutScreen()
{
    const double w = width(), h = height();
    const double s = (std::min(w, h) - 60) / 5;
    layoutTopBar(w);
    if (isLandscape()) {
        layoutLandscapeBars(w, h);
    } else {
        setFrame(topView_, 0, 0, w, kTopBar);
        m_rectNormal = QRectF(0, kTopBar, w, 0.82 * w);
        imagePlayView_->setGeometry(m_rectNormal.toRect());
        mediaPlayer_->setGeometry(imagePlayView_->rect());
        const double pb = m_rectNormal.bottom();
        setFrame(vSliderContainer_, 0, pb + 40, w, kSliderRow);
        // The bar sits 0.6 of the way down the spare height: with 200 points to spare, 120 stay
        // above it and 80 below.
        setFrame(bottomView_, 0, pb + 0.6 * (h - pb - kBottomBar), w, kBottomBar);
        barsShown_ = true;
    }
    const QRect picture = imagePlayView_->geometry();
    const double pb = picture.y() + picture.height();
    // In landscape the picture reaches the bottom edge, so this row and the name lie just outside
    // the view.
    setFrame(vRecFileNameView_, 0, pb, picture.width(), 40);
    setFrame(imgRecFileIconView_, 0, 0, 40, 40);
    // Between the record icon and as much room on the right: a long name
    // stays centred and never runs under the icon.
    setFrame(lblRceFileName_, 40, pb, std::max(0, picture.width() - 80), 40);
    playSlider_->setGeometry(vSliderContainer_->rect());
    layoutButtons(w, kBottomBar, s);
    for (QWidget *bar : {static_cast<QWidget *>(topView_), vSliderContainer_, bottomView_})
        bar->raise();
}
