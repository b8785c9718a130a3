// The live-view screen's life: set-up, the device handed over, start and
// stop of the stream, the face picture, closing through the back button and
// the application leaving and re-entering the foreground.
#include "app/live/PlayViewController.h"

#include "WQSDK/connect/LibContext.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "app/live/LiveScreen.h"
#include "app/screenkit/PlayDelegate.h"
#include "app/live/UIPTZLocationNote.h"
#include "app/live/UIWQMicPhoneView.h"
#include "app/screenkit/PlayerScreenParts.h"
#include "app/settings/UserSettings.h"
#include "app/shell/AppDelegate.h"
#include "app/stores/DataBaseManager.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/widgets/ClockTimer.h"
#include "app/widgets/GestureRecognizer.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/Localization.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QResizeEvent>
#include <QThread>

#include <cmath>
#include <thread>

using platform::Dispatch;

namespace {

constexpr int kAddTypeRelayEntry = 13; // reached only through a given relay: no face picture

} // namespace

// Everything is built here once. Later openings reuse the same views and player, and only
// SetLoginParam and StartPlay run again.
PlayViewController::PlayViewController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlayViewController"));
    viewDidLoad();
}

PlayViewController::~PlayViewController()
{
    // Ends the two notices before the members go. A block already queued on the main thread may
    // still run after this, and finds its guarded pointer null.
    becomeToken_.remove();
    resignToken_.remove();
}

// Runs once, from the constructor. The order matters: the views come first, then the player and
// the tools placed among them, then the stored settings, the notice observers and last the layout,
// which needs all of them.
void PlayViewController::viewDidLoad()
{
    isRecording_ = false;
    // SavePlayScreenShot dereferences this without a check, so it has to exist before the first
    // StopPlay that keeps a face picture.
    databaseManager = std::make_unique<DataBaseManager>();

    // The views; initInferface places them.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    vScreenShotView_ = new QWidget(this);
    imagePlayView_ = new QWidget(this);
    imagePlayView_->setObjectName(QStringLiteral("imagePlayView"));
    ivImagePlayViewBg_ = new UIImageView(imagePlayView_);
    ivImagePlayViewBg_->setAutoFillBackground(true);
    ivImagePlayViewBg_->setPalette(pal);

    topView_ = new QWidget(this);
    topView_->setObjectName(QStringLiteral("topView"));
    ivTopViewBg_ = new UIImageView(topView_);
    ivTopViewBg_->setAutoFillBackground(true);
    QPalette accent = palette();
    accent.setColor(QPalette::Window, QColor(0, 129, 226));
    ivTopViewBg_->setPalette(accent);
    headerNote_ = new UILabel(topView_);
    headerNote_->setObjectName(QStringLiteral("headerNote"));
    styleBarTitle(headerNote_);
    btnBackToList_ = new UIButton(topView_);
    btnBackToList_->setObjectName(QStringLiteral("btnBackToList"));
    setImageNamed(btnBackToList_, QStringLiteral("btnBackNormal"));
    setImageNamed(btnBackToList_, QStringLiteral("btnBackPressed"), UIButton::State::Highlighted);
    connect(btnBackToList_, &QAbstractButton::clicked, this, [this] { onBackAnStopClick(); });

    bottomView_ = new QWidget(this);
    bottomView_->setObjectName(QStringLiteral("bottomView"));
    ivBottomViewBg_ = new QWidget(bottomView_);
    ivBottomViewBg_->setObjectName(QStringLiteral("ivBottomViewBg"));
    PlayBottomView_ = new QWidget(bottomView_);
    PlayBottomView_->setObjectName(QStringLiteral("PlayBottomView"));
    btnSoundEnable_ = new UIButton(PlayBottomView_);
    btnSoundEnable_->setObjectName(QStringLiteral("btnSoundEnable"));
    connect(btnSoundEnable_, &QAbstractButton::clicked, this, [this] { SoundEnableClick(); });
    btnPreviousCam_ = new UIButton(PlayBottomView_);
    btnNextCam_ = new UIButton(PlayBottomView_);
    setImageNamed(btnPreviousCam_, QStringLiteral("btn_play_prev_normal"));
    setImageNamed(btnNextCam_, QStringLiteral("btn_play_next_normal"));
    btnImgQL_ = new UIButton(PlayBottomView_);
    btnImgQL_->setObjectName(QStringLiteral("btnImgQL"));
    btnImgQL_->setTitleColor(QColor(0, 129, 226));
    btnImgQL_->setBorder(1, QColor(0, 129, 226));
    btnImgQL_->setCornerRadius(3);
    btnImgQL_->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    connect(btnImgQL_, &QAbstractButton::clicked, this, [this] { onImageQLClick(); });

    auto tool = [this](const char *name) {
        auto *b = new UIWQMiniImageButton(bottomView_);
        b->setObjectName(QLatin1String(name));
        b->setTitleColor(QColor(170, 170, 170));
        return b;
    };
    btnShowMore_ = tool("btnShowMore");
    btnShowPTZ_ = tool("btnShowPTZ");
    btnScreenShot_ = tool("btnScreenShot");
    btnReverseImage_ = tool("btnReverseImage");
    btnStartRecord_ = tool("btnStartRecord");
    btnBack_ = tool("btnBack");
    setImageNamed(btnStartRecord_, QStringLiteral("btn_recording.png"));
    connect(btnStartRecord_, &QAbstractButton::clicked, this, [this] { onRecordingClick(); });
    btnBack_->hide();
    connect(btnReverseImage_, &QAbstractButton::clicked, this, [this] { onReverseImageClick(); });
    // The casts give the list a single element type, since it mixes UIButton and
    // UIWQMiniImageButton pointers. btnBack_ is left out because it stays hidden.
    for (QWidget *w : {static_cast<QWidget *>(btnShowMore_), static_cast<QWidget *>(btnShowPTZ_),
                       static_cast<QWidget *>(btnScreenShot_), static_cast<QWidget *>(btnReverseImage_),
                       static_cast<QWidget *>(btnStartRecord_), static_cast<QWidget *>(btnSoundEnable_),
                       static_cast<QWidget *>(btnImgQL_)})
        PlayerScreen::dimWhenDisabled(w);

    vQLPanel_ = new QWidget(this);
    vQLPanel_->setObjectName(QStringLiteral("vQLPanel"));
    vQLPanel_->setAttribute(Qt::WA_StyledBackground);
    vQLPanel_->setStyleSheet(QStringLiteral("#vQLPanel { background: rgba(0,0,0,128); border-radius: 2px; }"));
    ivQLPanelSpiter_ = new QWidget(vQLPanel_);
    ivQLPanelSpiter_->setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    ivQLPanelSpiter_->setPalette(grey);
    btnQualityHD_ = new UIButton(vQLPanel_);
    btnQualityHD_->setObjectName(QStringLiteral("btnQualityHD"));
    btnQualitySmooth_ = new UIButton(vQLPanel_);
    btnQualitySmooth_->setObjectName(QStringLiteral("btnQualitySmooth"));
    connect(btnQualityHD_, &QAbstractButton::clicked, this, [this] { onImageQLSelectClick(btnQualityHD_); });
    connect(btnQualitySmooth_, &QAbstractButton::clicked, this, [this] { onImageQLSelectClick(btnQualitySmooth_); });
    vQLPanel_->hide();

    lblPTZNotice_ = new UILabel(this);
    lblPTZNotice_->setObjectName(QStringLiteral("lblPTZNotice"));
    lblPTZNotice_->setTextAlignment(Qt::AlignCenter);
    lblPTZNotice_->setTextColor(Qt::white);
    lblPTZNotice_->setAdjustsFontSizeToFitWidth(true);
    lblPTZNotice_->setFont(systemFontOfSize(12));
    lblPTZNotice_->hide();
    // StartPlay starts this clock and endPtzHint stops it; the hint can also end earlier, through
    // a stop or a toast.
    ptzHintTimer_ = new ClockTimer(this);
    connect(ptzHintTimer_, &ClockTimer::timeout, this, [this] { endPtzHint(); });

    vPTZXLanBtnContanner_ = new QWidget(this);
    vPTZXLanBtnContanner_->setObjectName(QStringLiteral("vPTZXLanBtnContanner"));
    btnPTZXLan_ = new UIButton(vPTZXLanBtnContanner_);
    btnPTZXLan_->setObjectName(QStringLiteral("btnPTZXLan"));
    setImageNamed(btnPTZXLan_, QStringLiteral("ptzx_picture"));
    vPTZXLanBtnContanner_->hide();
    connect(btnScreenShot_, &QAbstractButton::clicked, this, [this] { onScreenShotClick(); });

    // The tool-bar count steps once a second while the screen shows (it is
    // kept for the whole run: a timer left going when it closed would wake
    // the program every second on every other screen).
    nToolViewShowTickCount = 8;
    // Only the interval and the handler are set here; the timer is not started in this set-up.
    toolViewShowTickCountTimmer.setInterval(1000);
    connect(&toolViewShowTickCountTimmer, &QTimer::timeout, this, [this] { onTickCountTimer(); });
    isBackAlertShow_ = false;
    nStreamType = kStreamSmooth;

    // The player is a child of imagePlayView_, so the rectangles given to it later are in that
    // view's coordinates, not the screen's.
    mediaPlayer_ = new WQMediaPlayer(imagePlayView_);
    mediaPlayer_->setObjectName(QStringLiteral("mediaPlayer"));
    mediaPlayer_->SetAudioParam(true);
    // SetLoginParam, StartPlay and StopPlay use presetPanel_ or ptzPad_ without a null check, so
    // both must exist by the end of this set-up.
    buildTools();
    // Taps (and, for steering, swipes) on the picture.
    auto *touches = new GestureRecognizer(mediaPlayer_);
    // The start is kept in global coordinates, so the distance moved stays right even if the
    // player's geometry changes under the finger. An empty touch list counts as a start at (0, 0).
    touches->setTouchesBeganCallback([this](const QList<QEventPoint> &t, QPointerEvent *) {
        topMoreStatChange();
        touchStart_ = t.isEmpty() ? QPointF() : t.first().globalPosition();
        touchMoved_ = false;
    });
    touches->setTouchesMovedCallback([this](const QList<QEventPoint> &t, QPointerEvent *) {
        if (t.isEmpty())
            return;
        const QPointF d = t.first().globalPosition() - touchStart_;
        // The longer axis decides between tap and swipe: with a slop of 10, a move of (6, -9) is
        // still a tap and (6, -10) starts a swipe. Once touchMoved_ is set the slop no longer
        // applies, so coming back near the start does not turn the swipe into a tap.
        if (!touchMoved_ && std::max(std::abs(d.x()), std::abs(d.y())) < kTapSlop)
            return;
        // The first move past the slop sends Began and then Changed with the same translation, so
        // handlePan gets its start before any change and loses none of the distance.
        if (!touchMoved_)
            handlePan(PanState::Began, d);
        touchMoved_ = true;
        handlePan(PanState::Changed, d);
    });
    touches->setTouchesEndedCallback([this](const QList<QEventPoint> &t, QPointerEvent *) {
        // Each touch ends as exactly one of the two: a tap if it never left the slop, otherwise
        // the end of the swipe. An empty touch list ends the swipe with a zero translation.
        if (!touchMoved_) {
            handelTap();
            return;
        }
        touchMoved_ = false;
        handlePan(PanState::Ended, t.isEmpty() ? QPointF() : t.first().globalPosition() - touchStart_);
    });

    m_bSoundEnable = true;
    // Replaces the default just set with the stored choice and updates the button images, so the
    // sound button must already exist.
    GetSettings();
    m_rectNormal = m_rectFull = QRectF(0, 0, 320, 240);
    // Comes from the window's portrait constant, not from this widget's size, so turning the
    // screen does not change it. A shorter side of 320 gives about 106.7 points.
    fStepDistance = std::min(MainWindow::kPortrait.width(), MainWindow::kPortrait.height()) / 3.0;
    LibContext::InitResuorce();

    headerNote_->setText(QString());
    // The notices arrive on the posting thread; the screen acts on the main one.
    QPointer<PlayViewController> self(this);
    auto &center = platform::NotificationCenter::defaultCenter();
    // The observer itself does nothing but queue a block. Whether the screen still exists is
    // tested inside that block, on the main thread, where the screen is used.
    becomeToken_ = center.addObserver(AppDelegate::kBecomeActive, [self](const platform::Notification &) {
        Dispatch::mainAsync([self] {
            if (self)
                self->onApplicationDidBecomeActiveHandle();
        });
    });
    resignToken_ = center.addObserver(AppDelegate::kResignActive, [self](const platform::Notification &) {
        Dispatch::mainAsync([self] {
            if (self)
                self->onApplicationWillResignActiveHandle();
        });
    });
    btnReverseImage_->setTitle(L("btnRotate"));
    // Last, because it lays out the views made above.
    initInferface();
}

// Prepares the screen for a device but starts nothing. A null handle keeps the previous login,
// quality and title, and only the preset state and the layout are refreshed.
void PlayViewController::SetLoginParam(const std::shared_ptr<LoginHandle> &handle)
{
    if (handle) {
        nStreamType = kStreamSmooth; // every device opens in smooth quality
        _loginParam = handle;
        presetPanel_->takeLogin(handle);
        ptzPad_->setTakesTouches(true);
        // A device without a name shows its number. With an empty name, number 42 and four
        // channels, the title is filled with "42" and "1". Both values go into one arg call, so a
        // name that happens to contain "%2" is not itself replaced.
        const QString name
            = handle->strName.empty() ? QString::number(handle->nDevID) : QString::fromStdString(handle->strName);
        // A device of several channels (a recorder) says which one plays:
        // always the first.
        headerNote_->setText(handle->nMaxChn > 1 ? L("lblLiveChannelTitle").arg(name, QString::number(1)) : name);
        // The screen outlives the device, so the flip state of the last one must not carry over to
        // this one.
        isReverse_ = false;
    }
    initPTZXUI();
    initInferface();
}

// Also undoes the slightly different rectangles that StartPlay and the return to the foreground
// give the player.
void PlayViewController::placePlayerInRect()
{
    // The player view back to the rectangle of the orientation.
    const QRectF r = isLandscape() ? m_rectFull : m_rectNormal;
    mediaPlayer_->setGeometry(r.toRect());
}

// Needs SetLoginParam first for a handle. The quality and the sound switch are read here, so the
// stream opens with whatever they hold at this moment.
void PlayViewController::StartPlay(int, int)
{
    startPtzCtrlThread();
    if (isLandscape())
        mediaPlayer_->setGeometry(m_rectFull.adjusted(-0.1, -0.1, 0.1, 0.1).toRect());
    else
        mediaPlayer_->setGeometry(m_rectNormal.toRect());
    // Always the first channel. The player raises its loading wheel before
    // it looks at the handle; a start it refuses must not leave it turning.
    if (!mediaPlayer_->StartPlay(0, nStreamType, m_bSoundEnable, _loginParam))
        mediaPlayer_->hideAcitvityView();
    // Set even when the player refused the start. The back button then still goes through
    // StopPlay, which ends the PTZ loop started above; the path for a screen that is not playing
    // would leave it running.
    isPlaying_ = true;
    ptzHintUp_ = true;
    ptzHintTimer_->start(kPtzHintSeconds, false);
    // The label shows only in portrait and only for a login with bPTZ_PRI, while the flag and the
    // clock above run in every case.
    lblPTZNotice_->setVisible(!isLandscape() && _loginParam && _loginParam->bPTZ_PRI);
    // isVisibleTo asks whether the label would show once this screen does, so it is also raised
    // when the start comes before the screen is on display.
    if (lblPTZNotice_->isVisibleTo(this))
        lblPTZNotice_->raise();
}

// Called by the clock, by StopPlay and by showToast. It can run repeatedly, or with no hint
// showing, without further effect.
void PlayViewController::endPtzHint()
{
    ptzHintUp_ = false;
    if (ptzHintTimer_)
        ptzHintTimer_->stop();
    if (lblPTZNotice_)
        lblPTZNotice_->hide();
}

void PlayViewController::StopPlay(bool saveFace)
{
    // The picture has to be taken before the player stops, as it comes from the running player. It
    // is skipped when the player has none to give, without a login, and for kAddTypeRelayEntry
    // devices.
    if (saveFace && mediaPlayer_->isShotcutEnable() && _loginParam && _loginParam->nAddType != kAddTypeRelayEntry)
        SavePlayScreenShot();
    placePlayerInRect();
    mediaPlayer_->StopPlay(); // also ends a running recording
    isPlaying_ = false;
    ptzPad_->stopLoop();
    // Cleared only after the player has stopped, so code that must treat a running recording
    // specially has to look at this flag before calling StopPlay.
    isRecording_ = false;
    endPtzHint();
}

void PlayViewController::SavePlayScreenShot()
{
    // Public and callable without StopPlay, so it tests the login again before dereferencing it.
    if (_loginParam)
        LiveScreen::saveFacePicture(*_loginParam, mediaPlayer_->screenShot(), *databaseManager);
}

void PlayViewController::SaveSettings()
{
    UserSettings::setSoundEnable(m_bSoundEnable);
}

void PlayViewController::GetSettings()
{
    // Changes the field and the button only. A stream already playing is not told; StartPlay
    // passes the value on at the next start.
    m_bSoundEnable = UserSettings::soundEnable();
    setSoundImages();
}

// Does not stop the stream. Callers either run StopPlay first or have checked that nothing plays.
void PlayViewController::closeScreen()
{
    LiveScreen::close(this, playDelegate_);
}

TwoButtonAlertView *PlayViewController::backAlert() const
{
    // Null before the first question, and again once the alert has been deleted, because the
    // member is a QPointer.
    return backAlert_;
}

// Asks before stopping and closing. The earlier alert is handed to the helper and the one it
// returns is kept. Both answers may come after the screen is gone, so they go through a guarded
// pointer.
void PlayViewController::showStopAlert(bool afterRotation)
{
    QPointer<PlayViewController> self(this);
    backAlert_ = PlayerScreen::askStopAndBack(
        this, backAlert_,
        [self, afterRotation] {
            if (!self)
                return;
            // Must come before StopPlay, which ends the recording in the player and clears
            // isRecording_. The back button asks this question only while nothing records, so on
            // that path the flag means a recording begun since.
            if (!afterRotation && self->isRecording_)
                self->stopRecordingForClose();
            self->StopPlay(true);
            self->isBackAlertShow_ = false;
            self->placePlayerInRect();
            self->closeScreen();
        },
        [self] {
            // Refusing only clears the flag; the stream plays on.
            if (self)
                self->isBackAlertShow_ = false;
        });
}

void PlayViewController::onBackAnStopClick()
{
    // A running recording is dealt with first, even without a delegate. Answering yes ends the
    // recording but leaves the screen open, so closing takes another press of the back button.
    if (isRecording_) {
        auto *alert = new TwoButtonAlertView(QString(), L("noticeMsgIsRecording"), L("btnYES"), L("btnNO"));
        alert->setObjectName(QStringLiteral("recordingAlert"));
        QPointer<PlayViewController> self(this);
        alert->setLeftBlock([self] {
            // The flag is tested again because the recording may have ended while the alert was
            // up. onRecordingClick is a toggle and would then start a new one.
            if (self && self->isRecording_)
                self->onRecordingClick();
        });
        alert->show(this);
        return;
    }
    if (!playDelegate_)
        return;
    // With nothing playing there is nothing to confirm: the screen closes at once, without a
    // question and without a new face picture.
    if (!isPlaying_) {
        placePlayerInRect();
        closeScreen();
        return;
    }
    isBackAlertShow_ = true;
    showStopAlert(false);
}

// isPlaying_ is left as it is, which is how the return to the foreground knows whether to start
// the PTZ loop again.
void PlayViewController::onApplicationWillResignActiveHandle()
{
    ptzPad_->stopLoop();
    if (isRecording_)
        onRecordingClick();
    // The player follows the notice itself (it observes it), so the screen
    // does not stop it a second time.
    placePlayerInRect();
}

void PlayViewController::onApplicationDidBecomeActiveHandle()
{
    const QRectF r = isLandscape() ? m_rectFull : m_rectNormal;
    // One point wider on each side: a rectangle of (0, 0, 320, 240) becomes (-1, 0, 322, 240). The
    // size thus differs from the one set on leaving the foreground, and Qt treats it as a real
    // resize.
    mediaPlayer_->setGeometry(r.adjusted(-1, 0, 1, 0).toRect());
    if (isPlaying_)
        startPtzCtrlThread();
}

void PlayViewController::showToast(const char *key)
{
    // A notice takes the hint's place over the picture.
    endPtzHint();
    // Shown over the whole window, not just the picture. The hint ended above does not come back
    // when the toast goes, since its clock is stopped too.
    ToastView::showToast(window(), L(key), ToastView::Center, 1000);
}
