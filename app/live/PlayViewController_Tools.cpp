// The live view's tools past the picture: the PTZ arrow pad, hold-to-talk,
// the snapshot into the album, and the preset panel with its nine tiles.
// The pad, the talk control and the panel are shared with the panorama
// view; here they are wired to this screen's player and controls.
#include "app/live/PlayViewController.h"

#include "WQSDK/player/WQMediaPlayer.h"
#include "app/screenkit/PlayerScreenParts.h"
#include "app/widgets/StyledButtons.h"

#include <QPointer>

// Creates the pad, the preset panel and the talk control and gives them callbacks into this
// screen, through which they ask for rights, send moves, show messages and lock buttons. The
// player, the bottom bar and the database manager must exist before this runs, and the layout
// needs the pad and the talk control, so it has to come after. The remaining methods mostly check
// the device's rights or pass the call on to one of these parts.
void PlayViewController::buildTools()
{
    // The right to steer is a callback, so the pad sees the _loginParam of the moment and not the
    // one from construction. Its moves carry step 0, whereas a swipe passes a step worked out from
    // its length.
    ptzPad_ = new PtzPad(
        bottomView_, [this] { return _loginParam && _loginParam->bPTZ_PRI; },
        [this] { showToast("noticeDeviceNoPTZ"); },
        [this](bool left, bool right, bool up, bool down) { sendPtzCommand(left, right, up, down, 0); });
    connect(btnShowPTZ_, &QAbstractButton::clicked, this, [this] { showPTZPanel(); });

    presetPanel_ = new PresetPanel(
        this, *databaseManager, PresetPanel::playerHooks(mediaPlayer_, [this](const char *key) { showToast(key); }));
    connect(btnShowMore_, &QAbstractButton::clicked, this, [this] { canShowPTZLocationSetting(); });
    connect(btnPTZXLan_, &QAbstractButton::clicked, this, [this] { canShowPTZLocationSetting(); });

    // The picture area and the microphone image are looked up when asked for, because both change
    // when the screen turns.
    talk_ = new TalkButton(this, bottomView_,
                           TalkButton::playerHooks(
                               mediaPlayer_, [this](bool talking) { setTalkLocks(talking); },
                               [this] { return imagePlayView_->geometry(); },
                               [this] {
                                   return QString::fromLatin1(isLandscape() ? "mic_cs_normal.png" : "mic_normal.png");
                               }));
}

// --- PTZ pad ----------------------------------------------------------------

UIImageView *PlayViewController::arrowView(Arrow arrow) const
{
    return ptzPad_->arrowView(arrow);
}

void PlayViewController::arrowTouch(Arrow arrow, int phase)
{
    ptzPad_->touch(arrow, phase);
}

// Checked before the pad opens, so a device that can't be steered gets a message and no arrows.
void PlayViewController::showPTZPanel()
{
    if (!_loginParam || !_loginParam->bPTZ_PRI) {
        showToast("noticeDeviceNoPTZ");
        return;
    }
    ptzPad_->show();
    ptzPad_->raise();
}

void PlayViewController::SetHiddenPTZPanel()
{
    ptzPad_->hide();
}

// --- talk-back ----------------------------------------------------------------

void PlayViewController::setTalkLocks(bool talking)
{
    if (talking) {
        vQLPanel_->hide();
    } else if (isLandscape()) {
        // In landscape the quality panel comes back only if the tool bar is still up, so the two
        // stay shown or hidden together.
        vQLPanel_->setVisible(!bottomView_->isHidden());
    }
    // The back button is locked here too, unlike during a recording.
    for (QWidget *w : {static_cast<QWidget *>(btnSoundEnable_), static_cast<QWidget *>(btnReverseImage_),
                       static_cast<QWidget *>(btnScreenShot_), static_cast<QWidget *>(btnImgQL_),
                       static_cast<QWidget *>(btnBackToList_), static_cast<QWidget *>(btnShowMore_),
                       static_cast<QWidget *>(btnStartRecord_), static_cast<QWidget *>(btnShowPTZ_),
                       static_cast<QWidget *>(btnPTZXLan_)})
        w->setEnabled(!talking);
    ptzPad_->setTakesTouches(!talking);
    // Has to come after the loop, which has just enabled the buttons that a recording keeps
    // locked. Sound, back and record stay enabled, since SetbtnEnable doesn't cover them.
    if (!talking && isRecording_)
        SetbtnEnable(false); // a running recording keeps its locks
}

void PlayViewController::micTouchBegan()
{
    talk_->began();
}

void PlayViewController::micTouchMoved()
{
    talk_->moved();
}

void PlayViewController::micTouchEnded()
{
    talk_->ended();
}

// --- snapshot ----------------------------------------------------------------

void PlayViewController::onScreenShotClick()
{
    screenShot();
}

void PlayViewController::screenShot()
{
    // Stays off until the result is reported, so a second click can't start another snapshot
    // meanwhile.
    btnScreenShot_->setEnabled(false);
    QPointer<PlayViewController> self(this);
    PlayerScreen::snapshotToAlbum(
        this, mediaPlayer_->core(),
        [self](const char *key) {
            self->showToast(key);
            // A recording may have started while the picture was being saved; the button then
            // stays locked until that ends.
            self->btnScreenShot_->setEnabled(!self->isRecording_);
        });
}

// --- presets -----------------------------------------------------------------

void PlayViewController::initPTZXUI()
{
    presetPanel_->initPTZXUI();
}

// Presets need bPTZX_PRI, a separate right from the bPTZ_PRI that the arrows and swipes need, so a
// device may have one without the other.
void PlayViewController::canShowPTZLocationSetting()
{
    if (!_loginParam || !_loginParam->bPTZX_PRI) {
        showToast("noticeDeviceNoPTZ");
        return;
    }
    onShowPTZLocationSettingView();
}

void PlayViewController::onShowPTZLocationSettingView()
{
    // Landscape: a square at the left as high as the screen; portrait: the
    // part of the screen below the picture.
    const double w = width(), h = height();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a picture at y = 45 and
    // 328 high has its bottom at 372, and the panel starts at 373.
    const double top = imagePlayView_->geometry().bottom() + 1;
    presetPanel_->open(isLandscape(), isLandscape() ? QRectF(0, 0, h, h) : QRectF(0, top, w, h - top));
}

void PlayViewController::onHidePTZLocationSettingView()
{
    presetPanel_->closeSliding();
}

// The argument is ignored. The layout and hideLandscapeBars call this to close the panel, and it
// does nothing while the panel hasn't been built.
void PlayViewController::topMoreStatChange(bool)
{
    if (presetPanel_)
        presetPanel_->closeNow();
}

void PlayViewController::onPTZXLocatingClick(int tag)
{
    presetPanel_->onPTZXLocatingClick(tag);
}

void PlayViewController::onPTZXSettingClick(int tag)
{
    presetPanel_->onPTZXSettingClick(tag);
}

void PlayViewController::ptzcxSet(int presetID)
{
    presetPanel_->ptzcxSet(presetID);
}

bool PlayViewController::updatePTZXPic(int presetID, const QImage &image)
{
    return presetPanel_->updatePTZXPic(presetID, image);
}
