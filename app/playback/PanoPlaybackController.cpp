/*
 * Drives a WQPanoPlayer through the hooks of PlaybackScreen and adds the choice of a fisheye
 * display mode. The mode button opens the pop-up; an item tapped there goes to the renderer, the
 * button's logo and the pop-up's selection, and the pop-up closes. The login handle supplies the
 * camera type, which decides the items offered and whether landscape overrides the chosen mode.
 * layoutScreen brings pop-up, time label and mode up to date on each pass.
 */
#include "app/playback/PanoPlaybackController.h"

#include "WQSDK/pano/WQPanoPlayer.h"
#include "app/playback/PanoPlaybackPopView.h"
#include "app/playback/PlaybackSlider.h"
#include "app/screenkit/PlayerScreenParts.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <QFontMetrics>
#include <QLabel>
#include <QShowEvent>

#include <algorithm>

namespace {

void setFrame(QWidget *w, double x, double y, double width, double height)
{
    w->setGeometry(QRectF(x, y, width, height).toRect());
}

// The picture is square on the tallest phones and a little taller elsewhere.
constexpr double kTallScreen = 736;
constexpr double kShortScreen = 568;

} // namespace

PanoPlaybackController::PanoPlaybackController(QWidget *parent)
    : PlaybackScreen(QStringLiteral("PanoPlaybackController"), parent)
{
    mediaPlayer_ = new WQPanoPlayer(this);
    mediaPlayer_->setObjectName(QStringLiteral("mediaPlayer"));
    viewDidLoad();

    _currentMode = 0;
    btnSetMode_ = new UIButton(this);
    btnSetMode_->setObjectName(QStringLiteral("btnSetMode"));
    setImageNamed(btnSetMode_, QStringLiteral("fisheye_0_logo"));
    connect(btnSetMode_, &QAbstractButton::clicked, this, [this] { onBtnSetmodeClick(); });

    // The picture's time: the player writes it and shows the label with the
    // first stamped picture of a playback.
    PanoTimeLabel_ = PlayerScreen::pictureTimeLabel(mediaPlayer_);
    // layoutScreen gives up while btnSetMode_ is null, so a pass before this point does nothing.
    // This one runs with the button and the label in place.
    layoutScreen();
}

PanoPlaybackController::~PanoPlaybackController()
{
    // The player outlives this destructor as a child widget, so both links are cut before the
    // screen and the label go.
    mediaPlayer_->playbackDelegate = nullptr;
    mediaPlayer_->lblTimeOSD = nullptr;
}

void PanoPlaybackController::setList(const RecFileList &list, int index, const CLDUser &user,
                                     const std::shared_ptr<WQDevice> &device,
                                     const std::shared_ptr<LoginHandle> &loginhandle)
{
    // The base overload leaves lLoginHandel alone, so it is kept here; a null handle replaces the
    // old one and makes camType return 0.
    PlaybackScreen::setList(list, index, user, device);
    lLoginHandel = loginhandle;
}

int PanoPlaybackController::camType() const
{
    return lLoginHandel ? lLoginHandel->nCamType : 0;
}

// --- the player ---

QWidget *PanoPlaybackController::player() const
{
    return mediaPlayer_;
}

void PanoPlaybackController::playerSetDelegate(PlaybackDelegate *delegate)
{
    mediaPlayer_->playbackDelegate = delegate;
}

void PanoPlaybackController::playerSetAudio(bool on)
{
    mediaPlayer_->SetAudioParam(on);
}

void PanoPlaybackController::playerStopPlayBack()
{
    mediaPlayer_->StopPlayBack();
}

void PanoPlaybackController::playerStartDevice(const std::shared_ptr<LoginHandle> &handle, const RecFileInfo &file)
{
    mediaPlayer_->StartPlayBack(handle, &file);
    mediaPlayer_->lblTimeOSD = PanoTimeLabel_;
}

// beginStart(true) asks for a file, a user and a device but not for a login handle, so
// lLoginHandel may be null in this call.
void PanoPlaybackController::playerStartCloud(const CLDUser &user, const WQDevice &device, const RecFileInfo &file)
{
    // The player's cloud start ends a cloud playback in progress itself; the
    // login handle gives the camera type and the fisheye circle.
    mediaPlayer_->StartCloudPlayBack(int32_t(user.userID), device.NDevID(), user.accessToken, user.accessToken,
                                     user.ecsIP, QString::fromStdString(user.ecsPort).toInt(), &file, lLoginHandel);
    mediaPlayer_->lblTimeOSD = PanoTimeLabel_;
}

int PanoPlaybackController::playerSeek(int percent)
{
    return mediaPlayer_->SetPlayIndex(percent);
}

std::shared_ptr<MediaPlayerCore> PanoPlaybackController::playerCore()
{
    // Its picture is the fisheye picture as received, whatever the display mode.
    return mediaPlayer_->core();
}

std::pair<const char *, const char *> PanoPlaybackController::portraitSoundImages(bool on) const
{
    return on ? std::pair{"pano_sound_on_normal", "pano_sound_on_pressed"}
              : std::pair{"pano_sound_off_normal", "pano_sound_off_pressed"};
}

// --- display modes ---

PanoPlaybackPopView *PanoPlaybackController::panoModeView()
{
    if (!_panoModeView) {
        _panoModeView = PanoPlaybackPopView::panoModeViewWithType(camType(), this);
        _panoModeView->hide();
        _panoModeView->addTarget([this](UIButton *item) { panoModeButtonPressed(item); });
    } else {
        // A later hand-over may have brought a login of another camera type, so the type is passed
        // again before the pop-up is placed.
        _panoModeView->setFixType(camType());
    }
    const QRect picture = imagePlayView_->geometry();
    // Both widths give slots of 50 points: 100 for the two items of type 1, 250 for the five of
    // type 2. With a height of 50, a 40-point item keeps 5 points around it.
    const double w = camType() == 1 ? 100 : 250;
    setFrame(_panoModeView, picture.x() + picture.width() - w, picture.y() + picture.height() - 60, w, 50);
    return _panoModeView;
}

bool PanoPlaybackController::isModeViewShown() const
{
    return _panoModeView && _panoModeView->isVisible();
}

void PanoPlaybackController::removeModeView()
{
    if (_panoModeView)
        _panoModeView->hide();
}

void PanoPlaybackController::onBtnSetmodeClick()
{
    if (isModeViewShown()) {
        removeModeView();
        return;
    }
    PanoPlaybackPopView *view = panoModeView();
    view->show();
    // layoutScreen raises the bars, so the pop-up has to be raised again to lie above them.
    view->raise();
}

void PanoPlaybackController::panoModeButtonPressed(UIButton *item)
{
    const int tag = PanoPickerStrip::tagOf(item);
    if (tag < 0)
        return;
    // _currentMode remembers the choice across turns, while the landscape override goes to
    // rendererMode_ alone. Choosing mode 7 selects item 7 and shows fisheye_7_logo on the button.
    _currentMode = tag;
    setMode(tag);
    panoModeView()->selecteItemAtIndex(_currentMode);
    setImageNamed(btnSetMode_, QStringLiteral("fisheye_%1_logo").arg(_currentMode));
    removeModeView();
}

void PanoPlaybackController::setMode(int mode)
{
    mediaPlayer_->SetMode(mode);
    rendererMode_ = mode;
}

void PanoPlaybackController::onConfirmedBack()
{
    removeModeView();
}

// --- appearing and layout ---

void PanoPlaybackController::showEvent(QShowEvent *event)
{
    PlaybackScreen::showEvent(event);
    // A spontaneous show, such as a restored window, leaves the time of a running playback
    // visible.
    if (!event->spontaneous())
        PanoTimeLabel_->hide();
}

void PanoPlaybackController::layoutScreen()
{
    if (!btnSetMode_)
        return; // still loading
    const double w = width(), h = height();
    const bool landscape = isLandscape();
    const double s = (std::min(w, h) - 60) / 5;
    layoutTopBar(w);
    bool buttonsDone = false;
    if (landscape) {
        layoutLandscapeBars(w, h);
        removeModeView();
    } else {
        // In portrait the window is the whole phone screen.
        const double ws = w, hs = h;
        setFrame(topView_, 0, 0, w, kTopBar);
        m_rectNormal = QRectF(0, kTopBar, ws, hs > kTallScreen ? ws : 1.1 * ws);
        imagePlayView_->setGeometry(m_rectNormal.toRect());
        mediaPlayer_->setGeometry(imagePlayView_->rect());
        const double pb = m_rectNormal.bottom();
        // Normally the slider starts 45 points under the picture, clear of the name and the mode
        // button, which end at 40.
        setFrame(vSliderContainer_, 0, hs < kShortScreen ? pb - kSliderRow : pb + 45, ws, kSliderRow);
        if (hs < kShortScreen) {
            // Short screens: the bar fills what is left, five squares as high as it.
            const double top = pb + 40;
            const double g = std::max(0.0, h - top);
            setFrame(bottomView_, 0, top, w, g);
            setFrame(vButtonsContainer_, 0, 0, w, g);
            // e is the gap that centres the five squares: for w = 320 and g = 40 it is about 18.3,
            // so they start at 23.3, 81.7, 140, 198.3 and 256.7, with the play button (k = 2) in
            // the middle.
            const double e = (w - 5 * g - 10) / 6;
            UIButton *order[] = {btnScreenShot_, btnPlayPrev_, btnStopAndPlay_, btnPlayNext_, btnSoundEnable_};
            for (int k = 0; k < 5; ++k)
                setFrame(order[k], (w - g) / 2 + (k - 2) * (g + e), 0, g, g);
            buttonsDone = true;
        } else {
            setFrame(bottomView_, 0, h - kBottomBar, w, kBottomBar);
        }
        barsShown_ = true;
    }
    const QRect picture = imagePlayView_->geometry();
    const double pb = picture.y() + picture.height();
    setFrame(vRecFileNameView_, 0, pb, w, 30);
    setFrame(imgRecFileIconView_, 0, 0, 30, 30);
    // Between the record icon and the mode button: a long name stays
    // centred and never runs under either.
    setFrame(lblRceFileName_, 40, pb, std::max(0.0, w - 80), 40);
    // In landscape pb is the full height of the screen, so the name row and this button lie below
    // the visible area.
    setFrame(btnSetMode_, w - 40, pb + 5, 35, 35);
    playSlider_->setGeometry(vSliderContainer_->rect());
    // On short screens the buttons already have their frames, and layoutButtons would overwrite
    // them.
    if (!buttonsDone)
        layoutButtons(w, bottomView_->height(), s);

    // The time keeps 5 points from the picture's top right corner; turned,
    // where the title bar lies over the picture, from the bar's bottom (it
    // ran into the bar's title).
    const QSize text = QFontMetrics(PanoTimeLabel_->font()).size(0, PanoTimeLabel_->text());
    setFrame(PanoTimeLabel_, mediaPlayer_->width() - text.width() - 5, landscape ? kTopBar + 5 : 5, text.width(),
        text.height());
    PanoTimeLabel_->raise();
    // Type 2 gets its mode on each pass, so a turn back to portrait restores _currentMode; other
    // types keep what the renderer was last given.
    if (camType() == 2)
        setMode(landscape ? kLandscapeMode : _currentMode);
    for (QWidget *bar : {static_cast<QWidget *>(topView_), vSliderContainer_, bottomView_})
        bar->raise();
    // Comes after the picture has its frame, since the pop-up is placed by it. This also passes on
    // a changed camera type.
    panoModeView();
}
