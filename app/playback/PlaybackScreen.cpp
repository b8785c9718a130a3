/*
 * Runs playback of a list of recordings on a player that a subclass supplies through virtual
 * hooks. A hand-over stores the list and its login or account; a start checks these, sets delegate
 * and sound and opens the entry, and the player answers through onProgressChange or
 * onPlaybackUnreachable. The end, a failure and a stop meet in enterStopped. The subclass
 * constructor must create its player before it calls viewDidLoad; resize and show events then redo
 * layout and look.
 */
#include "app/playback/PlaybackScreen.h"

#include "WQSDK/connect/LibContext.h"
#include "app/playback/PlaybackSlider.h"
#include "app/screenkit/PlayerScreenParts.h"
#include "app/screenkit/Presenter.h"
#include "app/settings/UserSettings.h"
#include "app/shell/AppDelegate.h"
#include "app/widgets/GestureRecognizer.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <QLabel>
#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kTapSlop = 10; // points a press may move and still be a tap
const QColor kScreenGrey(240, 240, 240);
const QColor kTopBlue(0, 129, 226);

void setFrame(QWidget *w, double x, double y, double width, double height)
{
    w->setGeometry(QRectF(x, y, width, height).toRect());
}

void paint(QWidget *w, const QColor &colour)
{
    // A plain child widget does not fill its own background unless told to; a colour with alpha
    // lets what lies under it show through.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}

void setImages(UIButton *button, const char *normal, const char *highlighted)
{
    setImageNamed(button, QLatin1String(normal));
    setImageNamed(button, QLatin1String(highlighted), UIButton::State::Highlighted);
}

} // namespace

PlaybackScreen::PlaybackScreen(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    // Nothing is built here, because player() and the other hooks are not yet those of the
    // subclass; viewDidLoad does that work later.
    setObjectName(objectName);
}

PlaybackScreen::~PlaybackScreen() = default;

void PlaybackScreen::viewDidLoad()
{
    paint(this, kScreenGrey);

    imagePlayView_ = new QWidget(this);
    imagePlayView_->setObjectName(QStringLiteral("imagePlayView"));
    paint(imagePlayView_, Qt::black);
    // setParent hides a widget, so the player has to be shown again.
    player()->setParent(imagePlayView_);
    player()->show();

    topView_ = new QWidget(this);
    topView_->setObjectName(QStringLiteral("topView"));
    btnBackToList_ = new UIButton(topView_);
    btnBackToList_->setObjectName(QStringLiteral("btnBackToList"));
    setImages(btnBackToList_, "btnBackNormal", "btnBackPressed");
    headerNote_ = new UILabel(topView_);
    headerNote_->setObjectName(QStringLiteral("headerNote"));
    headerNote_->setTextAlignment(Qt::AlignCenter);
    headerNote_->setTextColor(Qt::white);
    headerNote_->setAdjustsFontSizeToFitWidth(true);

    vRecFileNameView_ = new QWidget(this);
    vRecFileNameView_->setObjectName(QStringLiteral("vRecFileNameView"));
    imgRecFileIconView_ = new UIImageView(vRecFileNameView_);
    setImageNamed(imgRecFileIconView_, QStringLiteral("icon_record.png"));
    imgRecFileIconView_->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
    lblRceFileName_ = new UILabel(this);
    lblRceFileName_->setObjectName(QStringLiteral("lblRceFileName"));
    lblRceFileName_->setTextAlignment(Qt::AlignCenter);
    lblRceFileName_->setTextColor(QColor(76, 76, 76));
    lblRceFileName_->setAdjustsFontSizeToFitWidth(true);

    vSliderContainer_ = new QWidget(this);
    vSliderContainer_->setObjectName(QStringLiteral("vSliderContainer"));
    playSlider_ = new PlaybackSlider(vSliderContainer_);

    bottomView_ = new QWidget(this);
    bottomView_->setObjectName(QStringLiteral("bottomView"));
    vButtonsContainer_ = new QWidget(bottomView_);
    vButtonsContainer_->setObjectName(QStringLiteral("vButtonsContainer"));
    auto button = [this](const char *name) {
        auto *b = new UIButton(vButtonsContainer_);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    btnScreenShot_ = button("btnScreenShot");
    btnPlayPrev_ = button("btnPlayPrev");
    btnStopAndPlay_ = button("btnStopAndPlay");
    btnPlayNext_ = button("btnPlayNext");
    btnSoundEnable_ = button("btnSoundEnable");
    PlayerScreen::dimWhenDisabled(btnScreenShot_);

    // The in-screen confirmation: its texts and buttons are set up, but the
    // back button asks through the shared alert card.
    vPlayBackAlertView_ = new QWidget(this);
    vPlayBackAlertView_->setObjectName(QStringLiteral("vPlayBackAlertView"));
    paint(vPlayBackAlertView_, Qt::white);
    lnlAlertNotice_ = new QLabel(vPlayBackAlertView_);
    lnlAlertNotice_->setAlignment(Qt::AlignCenter);
    btnAlertOK_ = new UIButton(vPlayBackAlertView_);
    btnAlertOK_->setObjectName(QStringLiteral("btnAlertOK"));
    btnAlertCancel_ = new UIButton(vPlayBackAlertView_);
    btnAlertCancel_->setObjectName(QStringLiteral("btnAlertCancel"));
    for (UIButton *b : {btnAlertOK_, btnAlertCancel_})
        b->setTitleColor(kTopBlue);
    setFrame(vPlayBackAlertView_, 35, 200, 250, 120);
    setFrame(lnlAlertNotice_, 10, 10, 230, 60);
    setFrame(btnAlertOK_, 10, 75, 110, 35);
    setFrame(btnAlertCancel_, 130, 75, 110, 35);
    vPlayBackAlertView_->hide();

    connect(btnBackToList_, &QAbstractButton::clicked, this, [this] { onBackAnStopClick(); });
    connect(btnStopAndPlay_, &QAbstractButton::clicked, this, [this] { onPlayAndStopClick(); });
    connect(btnPlayPrev_, &QAbstractButton::clicked, this, [this] { onPlayPrevClick(); });
    connect(btnPlayNext_, &QAbstractButton::clicked, this, [this] { onPlayNextClick(); });
    connect(btnSoundEnable_, &QAbstractButton::clicked, this, [this] { onSoundEnableClick(); });
    connect(btnScreenShot_, &QAbstractButton::clicked, this, [this] { onScreenShotClick(); });
    connect(playSlider_, &PlaybackSlider::touchDown, this, [this] { onSliderTouchDown(); });
    connect(playSlider_, &PlaybackSlider::touchUpInside, this, [this] { TouchUpInside(); });
    connect(playSlider_, &PlaybackSlider::touchUpOutside, this, [this] { TouchUpOutside(); });
    connect(playSlider_, &PlaybackSlider::touchCancel, this, [this] { TouchCancel(); });
    connect(btnAlertOK_, &QAbstractButton::clicked, this, [this] { onAlertButtonClick(btnAlertOK_); });
    connect(btnAlertCancel_, &QAbstractButton::clicked, this, [this] { onAlertButtonClick(btnAlertCancel_); });

    // The timer ticks each second until tearDown; taps and landscape layouts set the count anew
    // and do not restart the timer.
    toolViewShowTickCountTimmer.setInterval(1000);
    connect(&toolViewShowTickCountTimmer, &QTimer::timeout, this, [this] { onTickCountTimer(); });
    toolViewShowTickCountTimmer.start();
    nToolViewShowTickCount = kTicksAtLoad;
    isEditingSlider_ = false;
    isBackAlertShow_ = false;

    playerSetAudio(true);
    // A press that hardly moves is a tap; drags stay with the player (the
    // fisheye view turns its picture with them).
    gesture_ = new GestureRecognizer(player());
    gesture_->setTouchesBeganCallback([this](const QList<QEventPoint> &t, QPointerEvent *) {
        touchStart_ = t.isEmpty() ? QPointF() : t.first().globalPosition();
        touchMoved_ = false;
    });
    gesture_->setTouchesMovedCallback([this](const QList<QEventPoint> &t, QPointerEvent *) {
        if (t.isEmpty())
            return;
        const QPointF d = t.first().globalPosition() - touchStart_;
        // touchMoved_ stays true once set, so a drag out and back is no tap. The larger axis
        // counts: a move of 6 across and 8 down is still a tap, 10 across is not.
        touchMoved_ = touchMoved_ || std::max(std::abs(d.x()), std::abs(d.y())) >= kTapSlop;
    });
    gesture_->setTouchesEndedCallback([this](const QList<QEventPoint> &, QPointerEvent *) {
        if (!touchMoved_)
            onPlayAreaClick();
    });

    m_bSoundEnable = UserSettings::soundEnable();
    m_rectNormal = QRectF(0, 0, 320, 240);
    playSlider_->setValue(0);
    // The slider stays off until enterPlaying, so there is no seek without a playback.
    playSlider_->setEnabled(false);
    LibContext::InitResuorce();
    resize(320, 568);
    applyLook(false);
}

// --- hand-over ---

void PlaybackScreen::SetPlayList(const RecFileList *list, const std::shared_ptr<LoginHandle> &handle, int index)
{
    // A null list leaves list, handle and index as they were. Null entries are dropped, so the
    // index counts in the shortened list; nothing starts playing here.
    if (!list)
        return;
    lLoginHandel = handle;
    recFileList_.clear();
    for (const auto &entry : *list)
        if (entry)
            recFileList_.push_back(entry);
    nFileSelectedIndex = index;
    showFileName();
}

void PlaybackScreen::setList(const RecFileList &list, int index, const CLDUser &user,
                             const std::shared_ptr<WQDevice> &device)
{
    recFileList_.clear();
    for (const auto &entry : list)
        if (entry)
            recFileList_.push_back(entry);
    nFileSelectedIndex = index;
    user_ = user;
    device_ = device;
    showFileName();
}

const RecFileInfo *PlaybackScreen::currentFile() const
{
    // The sign is tested before the cast, because -1 would become a huge size_t. An empty list, a
    // negative index or one past the end gives null, which beginStart treats as nothing to play.
    if (nFileSelectedIndex < 0 || size_t(nFileSelectedIndex) >= recFileList_.size())
        return nullptr;
    return recFileList_[size_t(nFileSelectedIndex)].get();
}

void PlaybackScreen::showFileName()
{
    if (const RecFileInfo *file = currentFile())
        lblRceFileName_->setText(QString::fromStdString(file->strFileName));
}

// --- starting and stopping ---

bool PlaybackScreen::beginStart(bool cloud)
{
    // The source is kept even when the start is refused, so the play button tries the same source
    // again. A new start also forgets the id of the last seek.
    isPlayingClouldFile = cloud;
    nPlayIndexId = 0;
    playSlider_->setValue(0);
    // Both sources need a current entry; a cloud start also needs user and device, a device start
    // the login handle. The start functions dereference these without another check.
    const bool playable = currentFile() && (cloud ? user_.has_value() && device_ : lLoginHandel != nullptr);
    if (!playable) {
        // Nothing to play: the player is stopped and the screen says so
        // rather than showing a playback that never comes.
        playerSetDelegate(nullptr);
        playerStopPlayBack();
        enterStopped();
        showToast(kNothingToPlay);
        return false;
    }
    // A stop or the end of a recording leaves this set; closeScreen clears it.
    AppDelegate::setAppPlaying(true);
    return true;
}

void PlaybackScreen::enterPlaying()
{
    playSlider_->setEnabled(true);
    isPlaying_ = true;
    showFileName();
}

void PlaybackScreen::StartPlayInArea(int)
{
    if (!beginStart(false))
        return;
    // The running playback is ended first; delegate and sound are then in place before the player
    // opens the file, so its first report is not lost.
    playerStopPlayBack();
    playerSetDelegate(this);
    playerSetAudio(m_bSoundEnable);
    // Entered before the player starts: should it report a failure during the call, enterStopped
    // has the last word, and setPlayImages below then shows the play image.
    enterPlaying();
    playerStartDevice(lLoginHandel, *currentFile());
    setPlayImages();
}

void PlaybackScreen::startPlayCloudFileInArea(int)
{
    if (!beginStart(true))
        return;
    // The subclass ends what is running in its own way here, in place of the general stop of a
    // device start. The remaining steps keep the order of StartPlayInArea.
    playerBeforeCloudStart();
    playerSetDelegate(this);
    playerSetAudio(m_bSoundEnable);
    enterPlaying();
    playerStartCloud(*user_, *device_, *currentFile());
    setPlayImages();
}

void PlaybackScreen::enterStopped()
{
    // Callers detach and stop the player first; this brings the controls in line. The seek id and
    // the file name stay.
    isPlaying_ = false;
    playSlider_->setValue(0);
    playSlider_->setEnabled(false);
    setPlayImages();
}

void PlaybackScreen::StopPlay()
{
    // The player does not hold its delegate: it goes before every stop.
    playerSetDelegate(nullptr);
    playerStopPlayBack();
    nPlayIndexId = 0;
    enterStopped();
}

void PlaybackScreen::onFinish()
{
    // The seek id stays: a late report of the same seek is ignored anyway,
    // as the slider is off. Nothing moves on to the next entry.
    playerSetDelegate(nullptr);
    playerStopPlayBack();
    enterStopped();
}

void PlaybackScreen::startCurrent()
{
    if (isPlayingClouldFile)
        startPlayCloudFileInArea(0);
    else
        StartPlayInArea(0);
}

void PlaybackScreen::onPlayAndStopClick()
{
    // There is no pause that keeps the position: play starts the entry again.
    if (isPlaying_)
        StopPlay();
    else
        startCurrent();
}

void PlaybackScreen::stepTo(int index)
{
    // The index must lie within the list, which both callers check. The name changes before the
    // start, so it is right even when the start is refused.
    nFileSelectedIndex = index;
    showFileName();
    startCurrent();
    afterStepStart();
}

void PlaybackScreen::onPlayNextClick()
{
    // The size is cast to int before 1 is taken off: for an empty list the limit is -1 and not a
    // huge number, so index 0 leads to the toast.
    if (nFileSelectedIndex < int(recFileList_.size()) - 1)
        stepTo(nFileSelectedIndex + 1);
    else
        showToast("noticeTheLastOne");
}

void PlaybackScreen::onPlayPrevClick()
{
    if (nFileSelectedIndex >= 1)
        stepTo(nFileSelectedIndex - 1);
    else
        showToast("noticeTheFirstOne");
}

// --- seek and progress ---

void PlaybackScreen::onSliderTouchDown()
{
    // From here to the release onProgressChange leaves the slider alone, so reports do not pull
    // the thumb away from the finger.
    isEditingSlider_ = true;
}

void PlaybackScreen::TouchUpInside()
{
    // The returned id becomes the one that reports are compared with, so those of an earlier seek
    // no longer move the thumb.
    if (isEditingSlider_)
        nPlayIndexId = playerSeek(playSlider_->value()); // the player seeks only for 1 to 99
    isEditingSlider_ = false;
}

void PlaybackScreen::TouchUpOutside()
{
    // No seek; the thumb stays where the finger left it until the next report.
    isEditingSlider_ = false;
}

void PlaybackScreen::TouchCancel()
{
    isEditingSlider_ = false;
}

void PlaybackScreen::onProgressChange(int percent, int timeIndexID)
{
    // The finger owns the slider; a report of another seek is stale.
    if (!playSlider_ || isEditingSlider_)
        return;
    // With nPlayIndexId at 3, a report carrying 2 is dropped, one carrying 3 moves the slider, and
    // one carrying 0 resets the id and moves it too.
    if (timeIndexID != nPlayIndexId) {
        if (timeIndexID != 0)
            return;
        // Id 0 after a seek: a device that plays on credits has taken the
        // seek's last credit and the player has put its id back to 0. The
        // player drops reports of positions before a seek itself, so this
        // one is current; ignoring it would freeze the slider and never see
        // the end.
        nPlayIndexId = 0;
    }
    playSlider_->setValue(percent);
    if (percent >= 100)
        onFinish();
}

void PlaybackScreen::onPlaybackUnreachable()
{
    // The entry and its source stay selected, so the play button tries the same one again.
    playerSetDelegate(nullptr);
    playerStopPlayBack();
    enterStopped();
    showToast(kUnreachable);
}

// --- sound and snapshot ---

std::pair<const char *, const char *> PlaybackScreen::portraitSoundImages(bool on) const
{
    return on ? std::pair{"btn_playback_sound_on_normal", "btn_playback_sound_on_pressed.png"}
              : std::pair{"btn_playback_sound_off_normal", "btn_playback_sound_off_pressed.png"};
}

void PlaybackScreen::setSoundImages()
{
    if (isLandscape()) {
        if (m_bSoundEnable)
            setImages(btnSoundEnable_, "btn_playback_sound_on_cs_normal.png", "btn_playback_sound_on_pressed.png");
        else
            setImages(btnSoundEnable_, "btn_playback_sound_off_csnormal.png", "btn_playback_sound_off_pressed.png");
        return;
    }
    const auto [normal, pressed] = portraitSoundImages(m_bSoundEnable);
    setImages(btnSoundEnable_, normal, pressed);
}

void PlaybackScreen::onSoundEnableClick()
{
    m_bSoundEnable = !m_bSoundEnable;
    setSoundImages();
    playerSetAudio(m_bSoundEnable);
    UserSettings::setSoundEnable(m_bSoundEnable);
}

void PlaybackScreen::onScreenShotClick()
{
    // The button stays off until the result arrives, so one snapshot runs at a time. The result
    // may come after the screen is gone, hence the QPointer in the callback.
    btnScreenShot_->setEnabled(false);
    QPointer<PlaybackScreen> self(this);
    PlayerScreen::snapshotToAlbum(
        this, playerCore(),
        [self](const char *key) {
            if (!self)
                return;
            // An album that refuses the picture is a failed snapshot here.
            self->showToast(std::strcmp(key, "noticeFileSaveToAlbums") == 0 ? key : "noticeScreenshotFail");
            self->btnScreenShot_->setEnabled(true);
        });
}

void PlaybackScreen::showToast(const char *key)
{
    ToastView::showToast(window(), L(key), ToastView::Center, 1000);
}

// --- back ---

void PlaybackScreen::closeScreen()
{
    // StopPlay detaches the delegate before the screen goes. onClosed_ runs after the dismissal,
    // provided the screen still exists then.
    StopPlay();
    AppDelegate::setAppPlaying(false);
    QPointer<PlaybackScreen> self(this);
    Presenter::dismiss(this, false, [self] {
        if (self && self->onClosed_)
            self->onClosed_();
    });
}

void PlaybackScreen::onBackAnStopClick()
{
    if (!isPlaying_) {
        closeScreen();
        return;
    }
    // The flag tells resizeEvent that the question is open, so that it can ask again after a turn.
    isBackAlertShow_ = true;
    showStopAlert(false);
}

void PlaybackScreen::showStopAlert(bool afterRotation)
{
    QPointer<PlaybackScreen> self(this);
    // Both answers clear isBackAlertShow_, or a later turn would bring the question back.
    // onConfirmedBack is left out when the question was asked again after a turn.
    backAlert_ = PlayerScreen::askStopAndBack(
        this, backAlert_,
        [self, afterRotation] {
            if (!self)
                return;
            self->isBackAlertShow_ = false;
            if (!afterRotation)
                self->onConfirmedBack();
            self->closeScreen();
        },
        [self] {
            if (self)
                self->isBackAlertShow_ = false;
        });
}

TwoButtonAlertView *PlaybackScreen::backAlert() const
{
    return backAlert_;
}

void PlaybackScreen::onAlertButtonClick(QWidget *sender)
{
    vPlayBackAlertView_->hide();
    isBackAlertShow_ = false;
    if (sender == btnAlertOK_)
        closeScreen();
}

void PlaybackScreen::tearDown()
{
    // Deleting the recognizer ends its callbacks, which hold a plain this. A second call changes
    // nothing more, as gesture_ is null by then.
    toolViewShowTickCountTimmer.stop();
    delete gesture_;
    gesture_ = nullptr;
}

// --- bars in landscape ---

void PlaybackScreen::setBarsShown(bool shown)
{
    barsShown_ = shown;
    const double w = width(), h = height();
    setFrame(topView_, 0, shown ? 0 : -kTopBar, w, kTopBar);
    // When hidden, slider and bottom bar both move down by kSliderRow + kBottomBar, so they keep
    // their order below the screen edge; the top bar moves up by its own height.
    setFrame(vSliderContainer_, 0, shown ? h - kBottomBar - kSliderRow : h, w, kSliderRow);
    setFrame(bottomView_, 0, shown ? h - kBottomBar : h + kSliderRow, w, kBottomBar);
    for (QWidget *bar : {topView_, vSliderContainer_, bottomView_})
        bar->raise();
}

void PlaybackScreen::onPlayAreaClick()
{
    if (!isLandscape())
        return;
    // The tap sets the count whether it shows or hides the bars. With a count of n they go at the
    // nth tick, between n - 1 and n seconds later, as the timer itself keeps running.
    nToolViewShowTickCount = kTicksAfterTap;
    setBarsShown(!barsShown_);
}

void PlaybackScreen::onTickCountTimer()
{
    // The count may run below zero in portrait or with hidden bars; this has no effect, since a
    // tap or a layout in landscape sets it anew.
    --nToolViewShowTickCount;
    if (nToolViewShowTickCount > 0)
        return;
    if (isLandscape() && barsShown_)
        setBarsShown(false);
}

// --- layout ---

void PlaybackScreen::layoutTopBar(double w)
{
    setFrame(btnBackToList_, 0, 0, kTopBar, kTopBar);
    setFrame(headerNote_, kTopBar, 0, w - 2 * kTopBar, kTopBar);
    headerNote_->setText(L("tabPlayback"));
}

void PlaybackScreen::layoutButtons(double w, double h, double s)
{
    setFrame(vButtonsContainer_, 0, 0, w, h);
    // The play button is centred and the others are placed outwards from it. For w = 320 and s =
    // 52 the sizes are 67.6 and 46.8; the snapshot button starts at 12.6 and the sound button ends
    // at 307.4, the same margin on both sides.
    const double big = 1.3 * s, small = 0.9 * s, gap = 10;
    const double playX = (w - big) / 2;
    setFrame(btnStopAndPlay_, playX, (h - big) / 2, big, big);
    const double y = (h - small) / 2;
    setFrame(btnPlayPrev_, playX - gap - small, y, small, small);
    setFrame(btnScreenShot_, playX - 2 * (gap + small), y, small, small);
    setFrame(btnPlayNext_, playX + big + gap, y, small, small);
    setFrame(btnSoundEnable_, playX + big + 2 * gap + small, y, small, small);
}

void PlaybackScreen::layoutLandscapeBars(double w, double h)
{
    imagePlayView_->setGeometry(0, 0, int(w), int(h));
    player()->setGeometry(imagePlayView_->rect());
    // Turning to landscape starts with the bars hidden; a later pass in
    // landscape keeps them where they stand.
    const bool turned = !laidOut_ || !lastLandscape_;
    // laidOut_ and lastLandscape_ still describe the previous pass, because viewWillLayoutSubviews
    // updates them after layoutScreen.
    setBarsShown(turned ? false : barsShown_);
    vSliderContainer_->show();
    nToolViewShowTickCount = kTicksAfterTap;
}

void PlaybackScreen::applyLook(bool landscape)
{
    // In landscape the bars lie over the picture, so their colours are half transparent.
    paint(topView_, landscape ? QColor(0, 129, 226, 128) : kTopBlue);
    paint(bottomView_, landscape ? QColor(0, 0, 0, 128) : kScreenGrey);
    if (landscape) {
        setImages(btnPlayPrev_, "btn_playback_last", "btn_playback_last_click");
        setImages(btnPlayNext_, "btn_playback_next", "btn_playback_next_click");
        setImageNamed(btnScreenShot_, QStringLiteral("btn_screenshot_cs_normal"));
    } else {
        setImages(btnPlayPrev_, "btn_play_prev_normal", "btn_play_prev_pressed");
        setImages(btnPlayNext_, "btn_play_next_normal", "btn_play_next_pressed");
        setImageNamed(btnScreenShot_, QStringLiteral("btn_playback_screenshot_normal"));
    }
    setPlayImages();
    setSoundImages();
    lnlAlertNotice_->setText(L("noticeMsgStopAndback"));
    btnAlertOK_->setTitle(L("btnYES"));
    btnAlertCancel_->setTitle(L("btnNO"));
}

void PlaybackScreen::setPlayImages()
{
    // The image shows what a tap will do: pause while playing, play while stopped. The orientation
    // changes the normal image; the pressed one is shared.
    const bool landscape = isLandscape();
    if (isPlaying_)
        setImages(btnStopAndPlay_, landscape ? "btn_pause_cs_normal.png" : "btn_pause_normal.png",
                  "btn_pause_pressed.png");
    else
        setImages(btnStopAndPlay_, landscape ? "btn_play_cs_normal.png" : "btn_play_normal.png",
                  "btn_play_pressed.png");
}

void PlaybackScreen::viewWillLayoutSubviews()
{
    layoutScreen();
    applyLook(isLandscape());
    topView_->show();
    bottomView_->show();
    laidOut_ = true;
    lastLandscape_ = isLandscape();
}

void PlaybackScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Compared before the layout pass overwrites lastLandscape_. The first resize does not count
    // as a turn.
    const bool turned = laidOut_ && isLandscape() != lastLandscape_;
    viewWillLayoutSubviews();
    // The question follows the screen to its new orientation.
    if (turned && isBackAlertShow_)
        showStopAlert(true);
}

void PlaybackScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // The live views may have changed the shared switch meanwhile; a new
    // list may bring another camera type.
    m_bSoundEnable = UserSettings::soundEnable();
    // The pass also sets the sound image for the switch just read; the player gets that value with
    // the next start.
    viewWillLayoutSubviews();
}
