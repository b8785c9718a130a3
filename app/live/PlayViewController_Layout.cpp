// The live-view screen's face: the layout in portrait and landscape, the
// tool bars that hide and come back, the quality and sound switches, the
// flip, and when the screen may turn.
#include "app/live/PlayViewController.h"

#include "WQSDK/player/WQMediaPlayer.h"
#include "app/live/UIWQMicPhoneView.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "platform/Dispatch.h"

#include <QPointer>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QTimer>

#include <algorithm>

using platform::Dispatch;

namespace {

// Lays the screen out again from scratch on a resize, choosing portrait or landscape by comparing
// width with height, then reapplies texts, colours, stacking and the picture's flip. In landscape
// the bars start hidden: a tap on the picture toggles them, and a countdown run by the tick timer
// hides them again. In portrait they stay up, and the same timer puts them back if they have gone.
// The quality handlers record the chosen stream first and then restart playback, so nStreamType is
// the one value that the layout and the restart both read.
const QColor kSelectedQuality = QColor::fromRgbF(0.246, 0.467, 0.894);

// Takes fractions of a pixel so that callers can compute in doubles. The rectangle is rounded to
// whole pixels only here, so rounding errors don't build up along a row.
void setFrame(QWidget *w, double x, double y, double width, double height)
{
    w->setGeometry(QRectF(x, y, width, height).toRect());
}

void setBackground(QWidget *w, const QColor &colour, double radius)
{
    // A plain QWidget doesn't paint a style sheet background unless this attribute is set.
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4); border-radius: %5px;")
                         .arg(colour.red())
                         .arg(colour.green())
                         .arg(colour.blue())
                         .arg(colour.alpha())
                         .arg(radius));
}

} // namespace

bool PlayViewController::isLandscape() const
{
    // A square window counts as portrait, because the width must be strictly greater.
    return width() > height();
}

void PlayViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    toolViewShowTickCountTimmer.start();
}

void PlayViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    toolViewShowTickCountTimmer.stop();
}

// Must compare the orientation before initInferface, which overwrites lastLandscape_. The first
// layout doesn't count as a turn, since laidOut_ is still false then. didRotate comes last so that
// the renderer is refreshed with the new geometry already in place.
void PlayViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool landscape = isLandscape();
    const bool turned = laidOut_ && landscape != lastLandscape_;
    initInferface();
    if (turned)
        didRotate();
}

void PlayViewController::wheelEvent(QWheelEvent *event)
{
    // Ctrl+wheel stands in for a pinch on the picture.
    if (!(event->modifiers() & Qt::ControlModifier) || !mediaPlayer_->geometry().contains(event->position().toPoint())) {
        QWidget::wheelEvent(event);
        return;
    }
    handlePinch(event->angleDelta().y() < 0 ? 0.9 : 1.1);
    event->accept();
}

void PlayViewController::didRotate()
{
    mediaPlayer_->updateRender();
    mediaPlayer_->freshRender();
    if (isBackAlertShow_)
        showStopAlert(true);
}

// The target orientation plays no part: a running recording or talk-back holds the screen as it
// is, whichever way it would turn.
bool PlayViewController::mayRotateTo(InterfaceOrientation) const
{
    return !isRecording_ && !mediaPlayer_->isSpeaking();
}

// Landscape and portrait use different picture sets, so this runs after a layout as well as after
// a switch of the sound.
void PlayViewController::setSoundImages()
{
    // The layout code may ask for the pictures before the button exists.
    if (!btnSoundEnable_)
        return;
    const bool landscape = isLandscape();
    const char *normal, *pressed;
    if (landscape)
        normal = m_bSoundEnable ? "btn_sound_cs" : "btn_sound_off_normal.png",
        pressed = m_bSoundEnable ? "btn_sound_cs_click" : "btn_sound_off_pressed.png";
    else
        normal = m_bSoundEnable ? "btn_sound_on_normal.png" : "btn_mute",
        pressed = m_bSoundEnable ? "btn_sound_on_pressed.png" : "btn_mute_click";
    setImageNamed(btnSoundEnable_, QLatin1String(normal));
    setImageNamed(btnSoundEnable_, QLatin1String(pressed), UIButton::State::Highlighted);
}

// Safe to repeat: it derives the positions from the current size and sets both the shown and the
// hidden widgets for the orientation. In landscape it also hides the tool bars, so a resize there
// puts away bars that the user had opened.
void PlayViewController::initInferface()
{
    laidOut_ = true;
    lastLandscape_ = isLandscape();
    const bool landscape = lastLandscape_;
    const double w = width(), h = height();

    setFrame(vScreenShotView_, 0, 0, w, h);
    setFrame(topView_, 0, 0, w, 45);
    setFrame(ivTopViewBg_, 0, 0, w, 45);
    setFrame(btnBackToList_, 2.5, 2.5, 40, 40);
    // The device's name between the back arrow and the same room on the
    // right, never under the arrow.
    const double nameSide = 2.5 + 40 + 5;
    // The same 47.5 is left free on both sides, which keeps the name centred on the screen: at a
    // width of 400 the label is 305 wide. Below 95 the width would turn negative, so it stops at
    // 0.
    setFrame(headerNote_, nameSide, 0, std::max(0.0, w - 2 * nameSide), 45);

    setSoundImages();
    m_rectFull = QRectF(0, 0, w, h);
    // Hidden first for both orientations; only the portrait branch can bring it back, and only for
    // a device with bPTZ_PRI.
    lblPTZNotice_->hide();

    if (landscape) {
        imagePlayView_->setGeometry(m_rectFull.toRect());
        mediaPlayer_->setGeometry(m_rectFull.toRect());
        ivImagePlayViewBg_->setGeometry(m_rectFull.toRect());
    } else {
        // The portrait picture's height follows from the width alone, so a taller window gives its
        // extra height to the controls. A width of 400 gives a picture 328 high.
        const double ph = 0.82 * w;
        m_rectNormal = QRectF(0, 0, w, ph);
        setFrame(imagePlayView_, 0, 45, w, ph);
        mediaPlayer_->setGeometry(QRectF(-0.1, -0.1, w + 0.2, ph + 0.2).toRect());
        ivImagePlayViewBg_->setGeometry(m_rectNormal.toRect());
        setFrame(lblPTZNotice_, 0, ph, w, 20);
        lblPTZNotice_->raise();
        lblPTZNotice_->setVisible(ptzHintUp_ && _loginParam && _loginParam->bPTZ_PRI);
    }
    ivImagePlayViewBg_->lower();

    // Where the controls begin in portrait: the 45 of the top bar plus the picture. With a width
    // of 400 that is 45 + 328 = 373.
    const double playBottom = landscape ? h : 45 + m_rectNormal.height();
    if (!landscape) {
        // Quality bar: sound, previous, next and quality in a row.
        const double bw = w, bh = 50, half = bh / 2;
        setFrame(PlayBottomView_, 0, 0, bw, bh);
        // Four slots of 25 with five equal gaps. At a width of 400 the gap is (400 - 100) / 5 =
        // 60, which puts the sound, previous and next buttons at x = 60, 145 and 230.
        const double gap = (bw - 4 * half) / 5;
        setFrame(btnSoundEnable_, gap, (bh - half) / 2, half, half);
        setFrame(btnPreviousCam_, 2 * gap + half, (bh - half) / 2, half, half);
        setFrame(btnNextCam_, 3 * gap + 2 * half, (bh - half) / 2, half, half);
        // The quality button is as wide as the longer of its two titles
        // needs (at least the bar's height), about the same centre.
        const UILabel *quality = btnImgQL_->titleLabel();
        // Measuring both titles, not just the current one, keeps the button's width the same when
        // the quality is switched.
        const double qw = std::max({ bh, double(quality->widthFor(L("lblNormal"))), double(quality->widthFor(L("lblHD"))) });
        // Centred on 4 * gap + 3 * half + 25, but kept 5 from the right edge. At a width of 400
        // the centre is 340: a button 100 wide starts at 290, while one 120 wide would start at
        // 280 and is moved to 275.
        const double qx = std::min(4 * gap + 3 * half + (bh - qw) / 2, bw - 5 - qw);
        setFrame(btnImgQL_, qx, (bh - half) / 2, qw, half);
        PlayBottomView_->show();

        const double H = h - playBottom;
        setFrame(bottomView_, 0, playBottom, w, H);
        setFrame(ivBottomViewBg_, 0, 0, w, H);
        // Two rows have to fit under the quality bar. The space between them is H - 2M - 2 * side
        // - 50, so at H = 200 the factor 0.35 would overlap them by 10, while 0.30 leaves 10 free.
        // Hence the smaller factor on low screens.
        const double side = (h < 568 ? 0.30 : 0.35) * H, M = 0.05 * H;
        const double top = bh + M, lowTop = H - M - side;
        setFrame(btnShowMore_, M, top, side, side);
        setFrame(btnShowPTZ_, (w - side) / 2, top, side, side);
        setFrame(btnScreenShot_, w - M - side, top, side, side);
        setFrame(btnReverseImage_, M, lowTop, side, side);
        setFrame(talk_->view(), (w - side) / 2, lowTop, side, side);
        setFrame(btnStartRecord_, w - M - side, lowTop, side, side);
        // Their words one kind at one size: a title too long for one line
        // ("Hold to talk") goes on two rather than shrinking.
        for (UIWQMiniImageButton *b : { btnShowMore_, btnShowPTZ_, btnScreenShot_, btnReverseImage_, btnStartRecord_ })
            b->setTitleLines(2);
        talk_->view()->setTitleLines(2);
        btnShowMore_->setTitle(L("btnPosition"));
        btnShowPTZ_->setTitle(L("btnHolder"));
        btnScreenShot_->setTitle(L("btnScreenshot"));
        btnReverseImage_->setTitle(L("btnRotate"));
        talk_->view()->setText(L("lblHoldToTalk"));
        talk_->setImage(QStringLiteral("mic_normal.png"));
        // A layout can happen during a recording, so the title is taken from isRecording_ and not
        // reset to the idle word.
        btnStartRecord_->setTitle(L(isRecording_ ? "btnRecording" : "btnRecord"));
        setImageNamed(btnShowMore_, QStringLiteral("ptzx_picture"));
        setImageNamed(btnShowPTZ_, QStringLiteral("ptz_up_normal.png"));
        setImageNamed(btnScreenShot_, QStringLiteral("btn_screenshot_normal"));
        setImageNamed(btnScreenShot_, QStringLiteral("btn_screenshot_on"), UIButton::State::Highlighted);
        setImageNamed(btnReverseImage_, QStringLiteral("btn_rotate_180_normal"));
        setImageNamed(btnReverseImage_, QStringLiteral("btn_rotate_180_pressed"), UIButton::State::Highlighted);
        btnShowMore_->show();
        btnShowPTZ_->show();
        // Brings the button back from the landscape tool panel. Qt hides a widget that moves to a
        // new parent, so show() has to follow.
        btnSoundEnable_->setParent(PlayBottomView_);
        btnSoundEnable_->show();
    } else {
        PlayBottomView_->hide();
        setFrame(bottomView_, 0, h - 60, w, 60);
        setFrame(ivBottomViewBg_, 0, 0, w, 60);
        for (UIButton *b : {static_cast<UIButton *>(btnShowMore_), static_cast<UIButton *>(btnShowPTZ_),
                            static_cast<UIButton *>(btnScreenShot_), static_cast<UIButton *>(btnReverseImage_),
                            static_cast<UIButton *>(btnStartRecord_)})
            b->setTitle(QString());
        setImageNamed(btnScreenShot_, QStringLiteral("btn_screenshot_cs_normal"));
        setImageNamed(btnScreenShot_, QStringLiteral("btn_screenshot_cs_on"), UIButton::State::Highlighted);
        setImageNamed(btnReverseImage_, QStringLiteral("btn_rotate_180_cs_normal"));
        setImageNamed(btnReverseImage_, QStringLiteral("btn_rotate_180_cs_pressed"), UIButton::State::Highlighted);
        btnShowMore_->hide();
        btnShowPTZ_->hide();
        for (UIWQMiniImageButton *b : { btnShowMore_, btnShowPTZ_, btnScreenShot_, btnReverseImage_, btnStartRecord_ })
            b->setTitleLines(0);
        talk_->view()->setTitleLines(0);
        // The row is built outwards from the middle, with the talk button ending at cx. At a width
        // of 800 the snapshot starts at 260, talk at 340, the flip at 420 and the sound at 500.
        const double J = 60, gap = J / 3, cx = w / 2;
        setFrame(talk_->view(), cx - J, 6, J, J);
        talk_->view()->setText(QString());
        talk_->setImage(QStringLiteral("mic_cs_normal.png"));
        setFrame(btnScreenShot_, cx - J - gap - J, 6, J, J);
        setFrame(btnReverseImage_, cx + gap, 6, J, J);
        // The sound button leaves the hidden quality bar for the tool panel.
        btnSoundEnable_->setParent(bottomView_);
        setFrame(btnSoundEnable_, cx + gap + J + gap, 6, 48, 48);
        btnSoundEnable_->show();
        // The record button keeps the frame it had; it stays at the right.
        setFrame(btnStartRecord_, w - J - 10, 6, J, J);
    }

    if (landscape) {
        setBackground(topView_, QColor(0, 129, 226, 128), 0);
        ivTopViewBg_->hide();
        setBackground(ivBottomViewBg_, QColor(0, 0, 0, 128), 2);
        setFrame(vQLPanel_, w - 5 - 90, (h - 80) / 2, 90, 80);
        setFrame(ivQLPanelSpiter_, 90 * 0.075, 40, 90 * 0.85, 1);
        setFrame(btnQualityHD_, 0, 0, 90, 39);
        setFrame(btnQualitySmooth_, 0, 41, 90, 39);
        // Colours come from nStreamType, because the quality may have been changed in portrait
        // with the single button, which doesn't touch these two.
        btnQualityHD_->setTitleColor(nStreamType == kStreamHD ? kSelectedQuality : Qt::white);
        btnQualitySmooth_->setTitleColor(nStreamType == kStreamSmooth ? kSelectedQuality : Qt::white);
        btnBack_->hide();
        vQLPanel_->hide();
        bottomView_->hide();
        topView_->hide();
        vPTZXLanBtnContanner_->hide();
        // The bars have just been hidden, so no countdown is left to run; a tap starts a new one.
        nToolViewShowTickCount = 0;
    } else {
        btnImgQL_->setTitle(L(nStreamType == kStreamHD ? "lblHD" : "lblNormal"));
        bottomView_->show();
        btnImgQL_->show();
        topView_->show();
        ivTopViewBg_->show();
        // Removes the tint that landscape put on the bar; the background image shown above takes
        // its place.
        topView_->setStyleSheet(QString());
        btnBack_->hide();
        vQLPanel_->hide();
        vPTZXLanBtnContanner_->hide();
        setBackground(ivBottomViewBg_, Qt::white, 0);
    }
    // An open preset panel was sized for the old layout, so it is closed here and not moved.
    topMoreStatChange();
    // The last argument is true only when both sides are under 568, so a phone-sized window on its
    // side, with one long edge, doesn't count as small.
    ptzPad_->layoutIn(bottomView_->width(), bottomView_->height(), h < 568 && w < 568);
    setFrame(vPTZXLanBtnContanner_, w - 80, 0, 80, 80);
    setFrame(btnPTZXLan_, 15, 15, 50, 50);

    // Stacking: picture, bars, notices, panels.
    imagePlayView_->raise();
    topView_->raise();
    bottomView_->raise();
    talk_->notice()->raise();
    vQLPanel_->raise();
    vPTZXLanBtnContanner_->raise();
    // isVisibleTo tells whether the notice would show once this screen does. isVisible would be
    // false during a layout done before the window appears.
    if (!landscape && lblPTZNotice_->isVisibleTo(this))
        lblPTZNotice_->raise();

    // Without login data the old text stays. A device with an empty name is shown by its number.
    headerNote_->setText(!_loginParam ? headerNote_->text()
                         : _loginParam->strName.empty() ? QString::number(_loginParam->nDevID)
                                                        : QString::fromStdString(_loginParam->strName));
    btnQualityHD_->setTitle(L("lblHD"));
    btnQualitySmooth_->setTitle(L("lblNormal"));
    lblPTZNotice_->setText(L("lblPTZCtrlNotice"));
    talk_->refreshNotice();
    setPlayViewOrentation();
}

// Leaves topView_ alone, so callers hide it themselves. Closing the preset panel is part of this,
// since it belongs to the same set of tools.
void PlayViewController::hideLandscapeBars()
{
    topMoreStatChange();
    vPTZXLanBtnContanner_->hide();
    bottomView_->hide();
    vQLPanel_->hide();
    talk_->notice()->hide();
}

void PlayViewController::onPlayAreaClick()
{
    if (!isLandscape())
        return;
    // The countdown starts again before the talk check, so a tap while talking still gives the
    // bars their full time although it doesn't toggle them.
    nToolViewShowTickCount = kTicksAfterTap;
    if (talk_->isAudioRecording())
        return;
    topView_->hide();
    // isHidden reads the widget's own flag, so the toggle doesn't depend on whether its parents
    // are on screen. The state of the bottom bar decides for the whole group.
    if (bottomView_->isHidden()) {
        if (_loginParam && _loginParam->bPTZX_PRI)
            vPTZXLanBtnContanner_->show();
        bottomView_->show();
        vQLPanel_->show();
        bottomView_->raise();
        vQLPanel_->raise();
        vPTZXLanBtnContanner_->raise();
    } else {
        hideLandscapeBars();
    }
}

// Acts on the tick that finds the count at 1 or lower: from 3, the ticks see 3, 2 and 1, and the
// third hides the bars. The count then runs on below zero, so later ticks keep checking until a
// tap sets it again.
void PlayViewController::onTickCountTimer()
{
    const int c = nToolViewShowTickCount;
    nToolViewShowTickCount = c - 1;
    if (c > 1)
        return;
    if (isLandscape()) {
        if (!presetPanel_->isHidden()) {
            // Undoes this tick's decrement, so the count stands still while the panel is open and
            // the tools go on the first tick after it closes.
            nToolViewShowTickCount += 1; // the open preset panel keeps the tools up
            return;
        }
        // The count has already run out here, so the bars go on the first tick after the talking
        // ends.
        if (talk_->isAudioRecording())
            return;
        if (bottomView_->isHidden() && topView_->isHidden())
            return;
        hideLandscapeBars();
        // Needed as well, because hideLandscapeBars doesn't cover the top bar.
        topView_->hide();
    } else if (bottomView_->isHidden() || topView_->isHidden()) {
        // Portrait has no tap to bring the bars back, so the timer restores them if either one is
        // hidden.
        bottomView_->show();
        topView_->show();
        vQLPanel_->hide();
    }
}

void PlayViewController::SoundEnableClick()
{
    m_bSoundEnable = !m_bSoundEnable;
    setSoundImages();
    // The call runs later from the main queue, when the player may be gone; the QPointer turns
    // null in that case. The new state is copied for the same reason, so the task doesn't touch
    // this object.
    QPointer<WQMediaPlayer> player(mediaPlayer_);
    const bool on = m_bSoundEnable;
    Dispatch::mainAsync([player, on] {
        if (player)
            player->SetAudioParam(on);
    });
    SaveSettings();
}

void PlayViewController::onReverseImageClick()
{
    // isReverse_ stays unchanged for such devices, and setPlayViewOrentation skips them, so a
    // later layout doesn't send a second flip.
    if (_loginParam && _loginParam->bReverse_PRI) {
        mediaPlayer_->SetImageOrientation(1000); // the device flips
        return;
    }
    isReverse_ = !isReverse_;
    setPlayViewOrentation();
}

// Run at the end of a layout too, so a flip done in the app survives a turn of the screen.
void PlayViewController::setPlayViewOrentation()
{
    if (_loginParam && _loginParam->bReverse_PRI)
        return;
    mediaPlayer_->SetImageOrientation(isReverse_ ? 1 : 0);
}

// Callers set nStreamType beforehand. When nothing is playing, the choice is simply kept for the
// next start.
void PlayViewController::restartForQuality()
{
    if (!isPlaying_)
        return;
    StopPlay(false);
    StartPlay(1, 0);
    if (nStreamType == kStreamHD && !isLandscape())
        showToast("noticeHDTips");
}

void PlayViewController::onImageQLClick()
{
    if (isRecording_)
        return; // the stream restart would end the recording unsaved
    // Ignores further clicks so that quick taps don't pile up stream restarts. The enabled flag is
    // left alone because the recording and talk locks use it.
    btnImgQL_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    nStreamType = nStreamType == kStreamSmooth ? kStreamHD : kStreamSmooth;
    btnImgQL_->setTitle(L(nStreamType == kStreamHD ? "lblHD" : "lblNormal"));
    if (!isPlaying_) {
        // No restart follows, so the button can take the next click at once.
        btnImgQL_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        return;
    }
    restartForQuality();
    // Clicks come back after one second. The guard covers a button destroyed before then.
    QPointer<UIButton> button(btnImgQL_);
    QTimer::singleShot(1000, this, [button] {
        if (button)
            button->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    });
}

void PlayViewController::onImageQLSelectClick(UIButton *sender)
{
    if (isRecording_)
        return;
    const int chosen = sender == btnQualityHD_ ? kStreamHD : kStreamSmooth;
    // Choosing the quality already in use must not interrupt the picture with a restart.
    if (chosen == nStreamType)
        return;
    sender->setTitleColor(kSelectedQuality);
    (sender == btnQualityHD_ ? btnQualitySmooth_ : btnQualityHD_)->setTitleColor(Qt::white);
    nStreamType = chosen;
    restartForQuality();
}

void PlayViewController::showLanPTZXButton(bool show)
{
    vPTZXLanBtnContanner_->setVisible(show);
}
