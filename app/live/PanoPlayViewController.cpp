#include "app/live/PanoPlayViewController.h"

#include "WQSDK/pano/WQPanoPlayer.h"
#include "WQSDK/player/RecordingWorker.h"
#include "app/live/LiveRecording.h"
#include "app/live/LiveScreen.h"
#include "app/screenkit/PanoPickers.h"
#include "app/live/UIWQMicPhoneView.h"
#include "app/screenkit/PlayDelegate.h"
#include "app/live/PlayViewController.h"
#include "app/screenkit/PlayerScreenParts.h"
#include "app/settings/UserSettings.h"
#include "app/shell/AppDelegate.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UILabel.h"
#include "platform/Dispatch.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

using platform::Dispatch;

namespace {

constexpr double kTopBar = 45;
constexpr double kBottomBar = 80;
constexpr double kTapSlop = 10; // points a press may move and still be a tap

void setFrame(QWidget *w, double x, double y, double width, double height)
{
    w->setGeometry(QRectF(x, y, width, height).toRect());
}

QString logo(const char *kind, int value)
{
    return QStringLiteral("%1_%2_logo").arg(QLatin1String(kind)).arg(value);
}

} // namespace

PanoPlayViewController::PanoPlayViewController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PanoPlayViewController"));
    viewDidLoad();
}

PanoPlayViewController::~PanoPlayViewController()
{
    resignToken_.remove();
    becomeToken_.remove();
}

void PanoPlayViewController::buildTools()
{
    // The pad is never shown here (dragging moves the de-warped view), but
    // it keeps the held arrows the loop reads and is locked while talking.
    ptzPad_ = new PtzPad(
        this, [this] { return _loginParam && _loginParam->bPTZ_PRI; }, [this] { showToast("noticeDeviceNoPTZ"); },
        [this](bool left, bool right, bool up, bool down) {
            if (_loginParam && _loginParam->bPTZ_PRI)
                mediaPlayer_->SetPTZActionLeft(left, right, up, down, 0);
        });

    presetPanel_ = new PresetPanel(
        this, *databaseManager_, PresetPanel::playerHooks(mediaPlayer_, [this](const char *key) { showToast(key); }));
    talk_ = new TalkButton(this, bottomView_,
                           TalkButton::playerHooks(
                               mediaPlayer_, [this](bool talking) { setTalkLocks(talking); },
                               [this] { return imagePlayView_->geometry(); },
                               [] { return QStringLiteral("mic_normal.png"); }));
    talk_->view()->setTitleColor(QColor(76, 76, 76));
    // Its title hangs under its picture on the line of the others'.
    talk_->view()->lblTitle()->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    talk_->view()->setTitleLines(2);
}

void PanoPlayViewController::viewDidLoad()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    imagePlayView_ = new QWidget(this);
    imagePlayView_->setObjectName(QStringLiteral("imagePlayView"));
    mediaPlayer_ = new WQPanoPlayer(imagePlayView_);
    mediaPlayer_->installEventFilter(this);

    topView_ = new QWidget(this);
    topView_->setObjectName(QStringLiteral("topView"));
    topView_->setAutoFillBackground(true);
    QPalette accent = palette();
    accent.setColor(QPalette::Window, QColor(0, 129, 226));
    topView_->setPalette(accent);
    headerNote_ = new UILabel(topView_);
    headerNote_->setObjectName(QStringLiteral("headerNote"));
    styleBarTitle(headerNote_);
    btnBackToList_ = new UIButton(topView_);
    btnBackToList_->setObjectName(QStringLiteral("btnBackToList"));
    setImageNamed(btnBackToList_, QStringLiteral("btnBackNormal"));
    setImageNamed(btnBackToList_, QStringLiteral("btnBackPressed"), UIButton::State::Highlighted);
    connect(btnBackToList_, &QAbstractButton::clicked, this, [this] { onBackAnStopClick(); });

    PanoTimeLabel_ = PlayerScreen::pictureTimeLabel(this);

    bottomView_ = new QWidget(this);
    bottomView_->setObjectName(QStringLiteral("bottomView"));
    bottomView_->setAutoFillBackground(true);
    QPalette light = palette();
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    bottomView_->setPalette(light);
    const QColor grey(76, 76, 76);
    auto makeButton = [&](const char *name) {
        auto *b = new UIWQMiniImageButton(bottomView_);
        b->setObjectName(QLatin1String(name));
        b->setTitleColor(grey);
        // Titles hang from under the pictures, a long one on two lines.
        b->titleLabel()->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        b->setTitleLines(2);
        return b;
    };
    btnReverseImage_ = makeButton("btnCamType");
    btnImgQL_ = makeButton("btnViewMode");
    btnSoundEnable_ = makeButton("btnSoundEnable");
    btnScreenShot_ = makeButton("btnScreenShot");
    setImageNamed(btnScreenShot_, QStringLiteral("btn_screenshot_normal"));
    setImageNamed(btnScreenShot_, QStringLiteral("btn_screenshot_on"), UIButton::State::Highlighted);
    // The top bar holds the record toggle and the preset button.
    btnRecord_ = new UIWQMiniImageButton(topView_);
    btnRecord_->setObjectName(QStringLiteral("btnRecord"));
    btnRecord_->setTitleColor(Qt::white);
    btnRecord_->setTitleLines(1);
    btnShowMore_ = new UIWQMiniImageButton(topView_);
    btnShowMore_->setObjectName(QStringLiteral("btnShowMore"));
    setImageNamed(btnShowMore_, QStringLiteral("ptzx_picture"));
    connect(btnShowMore_, &QAbstractButton::clicked, this, [this] { onShowPTZLocationSettingView(); });
    setRecordToggle(false);
    setImageNamed(btnImgQL_, logo("fisheye", 0));
    for (QWidget *w : lockedWhileTalking())
        PlayerScreen::dimWhenDisabled(w);
    connect(btnRecord_, &QAbstractButton::clicked, this, [this] { onRecordingClick(); });
    connect(btnReverseImage_, &QAbstractButton::clicked, this, [this] { ShowCamtypeSettingView(); });
    connect(btnImgQL_, &QAbstractButton::clicked, this, [this] { onImageQLClick(); });
    connect(btnSoundEnable_, &QAbstractButton::clicked, this, [this] { SoundEnableClick(); });
    connect(btnScreenShot_, &QAbstractButton::clicked, this, [this] { onScreenShotClick(); });
    databaseManager_ = std::make_unique<DataBaseManager>();
    buildTools();

    m_bSoundEnable = UserSettings::soundEnable();
    setSoundImages();
    _currentMode = 0;

    // Steps while the screen shows; see showEvent.
    tickTimer_.setInterval(1000);
    connect(&tickTimer_, &QTimer::timeout, this, [this] { onTickCountTimer(); });

    // Leaving the foreground ends a running recording, so that its file is
    // finished, and the PTZ loop, which comes back with the foreground while
    // playing; the player follows the notices itself.
    QPointer<PanoPlayViewController> self(this);
    auto &center = platform::NotificationCenter::defaultCenter();
    resignToken_ = center.addObserver(AppDelegate::kResignActive, [self](const platform::Notification &) {
        Dispatch::mainAsync([self] {
            if (!self)
                return;
            self->ptzPad_->stopLoop();
            if (self->isRecording_)
                self->onRecordingClick();
        });
    });
    becomeToken_ = center.addObserver(AppDelegate::kBecomeActive, [self](const platform::Notification &) {
        Dispatch::mainAsync([self] {
            if (self && self->isPlaying_)
                self->startPtzCtrlThread();
        });
    });
    initInferface();
}

// --- opening, playing, closing ---

void PanoPlayViewController::SetLoginParam(const std::shared_ptr<LoginHandle> &handle)
{
    if (handle) {
        _loginParam = handle;
        headerNote_->setText(handle->strName.empty() ? QString::number(handle->nDevID)
                                                     : QString::fromStdString(handle->strName));
        // The mount type comes from the device each time, not from the last choice.
        _currentCamType = handle->nCamType;
        presetPanel_->takeLogin(handle);
        ptzPad_->setTakesTouches(true);
    }
    // The live view may have changed the shared sound switch meanwhile.
    m_bSoundEnable = UserSettings::soundEnable();
    setSoundImages();
    isReverse_ = false;
    PanoModeView *picker = panoModeView();
    picker->setIsRe(false);
    picker->selecteItemAtIndex(PanoModeView::kFlipTag);
    presetPanel_->initPTZXUI();
    initInferface();
}

void PanoPlayViewController::StartPlay(int, int)
{
    startPtzCtrlThread();
    mediaPlayer_->setGeometry(isLandscape() ? m_rectFull.adjusted(-0.1, -0.1, 0.1, 0.1).toRect()
                                            : m_rectNormal.toRect());
    PanoTimeLabel_->hide();
    nStreamType = kStreamType;
    mediaPlayer_->StartPlay(0, nStreamType, m_bSoundEnable, _loginParam);
    isPlaying_ = true;
    mediaPlayer_->lblTimeOSD = PanoTimeLabel_;
}

void PanoPlayViewController::StopPlay(bool saveFace)
{
    // The demonstration device keeps its own face picture.
    if (saveFace && isPlaying_ && _loginParam && _loginParam->nAddType != kAddTypeDemo &&
        mediaPlayer_->isShotcutEnable())
        LiveScreen::saveFacePicture(*_loginParam, mediaPlayer_->screenShot(), *databaseManager_);
    // The player ends a running recording first; its file then goes the way
    // of one the user stopped.
    if (isRecording_) {
        stoppedByUser_ = strurl;
        setRecordToggle(false);
        isRecording_ = false;
    }
    mediaPlayer_->StopPlay();
    isPlaying_ = false;
    ptzPad_->stopLoop();
}

void PanoPlayViewController::onBackAnStopClick()
{
    if (!playDelegate_)
        return;
    if (!isPlaying_) {
        LiveScreen::close(this, playDelegate_);
        return;
    }
    isBackAlertShow_ = true;
    showStopAlert(false);
}

void PanoPlayViewController::showStopAlert(bool afterRotation)
{
    QPointer<PanoPlayViewController> self(this);
    backAlert_ = PlayerScreen::askStopAndBack(
        this, backAlert_,
        [self, afterRotation] {
            if (!self)
                return;
            self->StopPlay(true);
            self->isBackAlertShow_ = false;
            LiveScreen::close(self, self->playDelegate_);
            // The question shown again after a turn keeps the view mode for
            // the next device.
            if (!afterRotation)
                self->ResetPopviewStatu();
        },
        [self] {
            if (self)
                self->isBackAlertShow_ = false;
        });
}

TwoButtonAlertView *PanoPlayViewController::backAlert() const
{
    return backAlert_;
}

void PanoPlayViewController::showToast(const char *key)
{
    ToastView::showToast(window(), L(key), ToastView::Center, 1000);
}

// --- view mode and mount type ---

PanoModeView *PanoPlayViewController::panoModeView()
{
    if (!_panoModeView) {
        _panoModeView = PanoModeView::panoModeViewWithType(_currentCamType, this);
        _panoModeView->hide();
        _panoModeView->addTarget([this](UIButton *item) { panoModeButtonPressed(item); });
    } else {
        _panoModeView->setFixType(_currentCamType);
    }
    const bool demo = _loginParam && _loginParam->nAddType == kAddTypeDemo;
    _panoModeView->setIsDemo(demo);
    const int length = (_currentCamType == 1 ? 150 : 300) - (demo ? 50 : 0);
    if (isLandscape()) {
        // A vertical strip at the picture's right edge, in its coordinates.
        const QSize p = mediaPlayer_->size();
        setFrame(_panoModeView, p.width() - 60, (p.height() - length) / 2.0, 50, length);
    } else {
        const QRect button = btnImgQL_->geometry().translated(bottomView_->pos());
        setFrame(_panoModeView, button.right() + 1 - length, bottomView_->y() - 60, length, 50);
    }
    return _panoModeView;
}

CamTypePopView *PanoPlayViewController::camtypePopView()
{
    if (!_camtypePopView) {
        _camtypePopView = CamTypePopView::camtypePopview(this);
        _camtypePopView->hide();
        _camtypePopView->addTarget([this](UIButton *item) { panoCamtypeModeButtonPressed(item); });
    }
    const QRect button = btnReverseImage_->geometry().translated(bottomView_->pos());
    setFrame(_camtypePopView, button.right() + 1 - 100, bottomView_->y() - 60, 100, 50);
    _camtypePopView->selecteItemAtIndex(_currentCamType);
    return _camtypePopView;
}

namespace {

bool isOn(QWidget *picker, QWidget *superview)
{
    return picker && picker->parentWidget() == superview && picker->isVisible();
}

void showOn(QWidget *picker, QWidget *superview)
{
    if (picker->parentWidget() != superview)
        picker->setParent(superview);
    picker->show();
    picker->raise();
}

} // namespace

void PanoPlayViewController::removePickers()
{
    if (_panoModeView)
        _panoModeView->hide();
    if (_camtypePopView)
        _camtypePopView->hide();
}

void PanoPlayViewController::togglePicker(QWidget *other, QWidget *shown, const std::function<QWidget *()> &laidOut)
{
    // At most one picker at a time on the screen.
    if (isOn(other, this))
        other->hide();
    if (isOn(shown, this))
        shown->hide();
    else
        showOn(laidOut(), this);
}

void PanoPlayViewController::onImageQLClick()
{
    togglePicker(_camtypePopView, _panoModeView, [this] { return panoModeView(); });
}

void PanoPlayViewController::ShowCamtypeSettingView()
{
    togglePicker(_panoModeView, _camtypePopView, [this] { return camtypePopView(); });
}

void PanoPlayViewController::panoModeButtonPressed(UIButton *sender)
{
    const int tag = PanoPickerStrip::tagOf(sender);
    PanoModeView *picker = panoModeView();
    if (tag == PanoModeView::kFlipTag) {
        // Only the flip look changes here: the selected view mode stays.
        // A device with the flip right flips its own picture (1000);
        // otherwise the flip state itself goes to the player.
        isReverse_ = !isReverse_;
        mediaPlayer_->SetImageOrientation(_loginParam && _loginParam->bReverse_PRI ? 1000 : int(isReverse_));
        picker->setIsRe(isReverse_);
        picker->selecteItemAtIndex(PanoModeView::kFlipTag);
    } else if (tag >= 0) {
        _currentMode = tag;
        setMode(tag);
        picker->selecteItemAtIndex(_currentMode);
        setImageNamed(btnImgQL_, logo("fisheye", _currentMode));
    }
    picker->hide();
}

void PanoPlayViewController::panoCamtypeModeButtonPressed(UIButton *sender)
{
    const int tag = PanoPickerStrip::tagOf(sender);
    if (tag != 1 && tag != 2)
        return;
    _currentCamType = tag;
    panoModeView()->setFixType(_currentCamType);
    camtypePopView()->selecteItemAtIndex(_currentCamType);
    mediaPlayer_->setCamType(_currentCamType);
    // A new mount type always starts from the plain view, even the same type.
    _currentMode = 0;
    setMode(0);
    panoModeView()->selecteItemAtIndex(0);
    setImageNamed(btnImgQL_, logo("fisheye", 0));
    setImageNamed(btnReverseImage_, logo("camtype", _currentCamType));
    _camtypePopView->hide();
}

void PanoPlayViewController::ResetPopviewStatu()
{
    _currentMode = 0;
    setMode(0);
    panoModeView()->selecteItemAtIndex(0);
    setImageNamed(btnImgQL_, logo("fisheye", 0));
    removePickers();
}

void PanoPlayViewController::setMode(int mode)
{
    mediaPlayer_->SetMode(mode);
    rendererMode_ = mode;
}

void PanoPlayViewController::onPlayAreaClick()
{
    if (!isLandscape())
        return;
    nToolViewShowTickCount = kPickerTicks;
    if (_camtypePopView)
        _camtypePopView->hide();
    if (isOn(_panoModeView, mediaPlayer_)) {
        _panoModeView->hide();
        return;
    }
    if (_currentCamType == 1)
        showOn(panoModeView(), mediaPlayer_);
}

void PanoPlayViewController::onTickCountTimer()
{
    const int before = nToolViewShowTickCount--;
    if (before <= 1 && isLandscape() && isOn(_panoModeView, mediaPlayer_))
        _panoModeView->hide();
}

bool PanoPlayViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Drags, pinches and double taps stay with the fisheye view; a press
    // that hardly moves is also a tap for the screen.
    if (watched == mediaPlayer_) {
        if (event->type() == QEvent::MouseButtonPress) {
            topMoreStatChange();
            pressAt_ = static_cast<QMouseEvent *>(event)->position();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const QPointF d = static_cast<QMouseEvent *>(event)->position() - pressAt_;
            if (std::abs(d.x()) < kTapSlop && std::abs(d.y()) < kTapSlop)
                handelTap();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- recording ---

void PanoPlayViewController::setRecordToggle(bool on)
{
    setImageNamed(btnRecord_, QLatin1String(on ? "online_on.png" : "online_off.png"));
    btnRecord_->setTitle(L(on ? "btnRecording" : "btnRecord"));
}

void PanoPlayViewController::onRecordingClick()
{
    if (isRecording_) {
        stoppedByUser_ = strurl;
        setRecordToggle(false);
        mediaPlayer_->StopRecord();
        isRecording_ = false;
        return;
    }
    const QString path = LiveRecording::newPath(_loginParam ? _loginParam->nDevID : 0,
                                                [this](const QString &p) { return p == strurl; });
    const bool started = LiveRecording::start(
        path,
        [this](const std::string &writingPath, RecordingFinished done) {
            return mediaPlayer_->StartRecord(writingPath, std::move(done));
        },
        this, [this](const QString &p, bool complete) { recordingFinished(p, complete); });
    isRecording_ = started;
    setRecordToggle(started);
    if (!started) {
        showToast("noticeRecordStartFail");
        return;
    }
    strurl = path;
}

void PanoPlayViewController::recordingFinished(const QString &path, bool complete)
{
    if (path != stoppedByUser_) {
        // Ended without the user (the stream stopped): the toggle goes off.
        if (isRecording_ && path == strurl) {
            isRecording_ = false;
            setRecordToggle(false);
        }
        return;
    }
    stoppedByUser_.clear();
    QPointer<PanoPlayViewController> self(this);
    LiveRecording::handToAlbum(this, path, complete, "lblsavesuccess", [self](const char *key) {
        if (self)
            self->showToast(key);
    });
}

// --- layout and turning ---

bool PanoPlayViewController::mayRotateTo(InterfaceOrientation) const
{
    // Recording and the player's own speaking do not hold the screen.
    return !talk_->isAudioRecording();
}

void PanoPlayViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool turned = laidOut_ && isLandscape() != lastLandscape_;
    if (turned)
        removePickers();
    initInferface();
    if (turned && isBackAlertShow_)
        showStopAlert(true);
}

void PanoPlayViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    tickTimer_.start();
}

void PanoPlayViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    tickTimer_.stop();
}

void PanoPlayViewController::initInferface()
{
    laidOut_ = true;
    lastLandscape_ = isLandscape();
    const bool landscape = lastLandscape_;
    const double w = width(), h = height();
    m_rectFull = QRectF(0, 0, w, h);

    // The texts first: the bars give their buttons the room these need.
    talk_->view()->setText(L("lblHoldToTalk"));
    talk_->setImage(QStringLiteral("mic_normal.png"));
    talk_->refreshNotice();
    btnReverseImage_->setTitle(L("btnCamType"));
    btnImgQL_->setTitle(L("btnViewMode"));
    btnSoundEnable_->setTitle(L("btnSoundEnable"));
    btnScreenShot_->setTitle(L("btnScreenShot"));
    setRecordToggle(isRecording_);

    setFrame(topView_, 0, 0, w, kTopBar);
    layoutTopBar(w);
    // Moving the label between the picture and the screen hides it; it
    // keeps whether the player had shown it.
    const bool timeShown = !PanoTimeLabel_->isHidden();
    const QSize timeSize = QFontMetrics(PanoTimeLabel_->font()).size(0, PanoTimeLabel_->text());

    if (landscape) {
        topView_->hide();
        bottomView_->hide();
        imagePlayView_->setGeometry(m_rectFull.toRect());
        mediaPlayer_->setGeometry(m_rectFull.toRect());
        PanoTimeLabel_->setParent(mediaPlayer_);
        setFrame(PanoTimeLabel_, w - 5 - timeSize.width(), 5, timeSize.width(), timeSize.height());
        nToolViewShowTickCount = 0;
    } else {
        topView_->show();
        bottomView_->show();
        const double ph = std::min(1.2 * w, h - kTopBar - kBottomBar);
        m_rectNormal = QRectF(0, 0, w, ph);
        setFrame(imagePlayView_, 0, kTopBar + (h - kTopBar - kBottomBar - ph) / 2, w, ph);
        mediaPlayer_->setGeometry(QRectF(0.05, 0.05, w - 0.1, ph - 0.1).toRect());
        PanoTimeLabel_->setParent(this);
        setFrame(PanoTimeLabel_, w - 5 - timeSize.width(), kTopBar + 5, timeSize.width(), timeSize.height());

        const double bh = std::min(kBottomBar, h - kTopBar - ph);
        setFrame(bottomView_, 0, h - bh, w, bh);
        layoutBottomBar(w, bh);
    }
    // The pad lies between the picture and the bottom bar, never shown.
    const double padTop = imagePlayView_->geometry().bottom() + 1;
    ptzPad_->layoutIn(w, std::max(0.0, bottomView_->y() - padTop), h < 568 && w < 568);
    ptzPad_->move(0, int(padTop));
    topMoreStatChange();

    setImageNamed(btnReverseImage_, logo("camtype", _currentCamType == 2 ? 2 : 1));
    PanoTimeLabel_->setVisible(timeShown);
    PanoTimeLabel_->raise();
    topView_->raise();
    talk_->notice()->raise();

    // The picker follows the new layout; mount type 2 looks all round in
    // landscape and keeps the chosen mode in portrait.
    panoModeView();
    if (_currentCamType == 2)
        setMode(landscape ? kLandscapeMode : _currentMode);
}

void PanoPlayViewController::layoutTopBar(double w)
{
    setFrame(btnBackToList_, 2.5, 2.5, 40, 40);
    // The record toggle, then the preset button at the right edge (only
    // with the preset right; the toggle takes its place without). The
    // toggle is as wide as the longer of its two titles needs, its title a
    // whole line under its picture; the device's name keeps clear of it.
    const bool presets = _loginParam && _loginParam->bPTZX_PRI;
    setFrame(btnShowMore_, w - 10 - 40, (kTopBar - 40) / 2, 40, 40);
    btnShowMore_->setVisible(presets);
    const UILabel *title = btnRecord_->titleLabel();
    const double recordWidth
        = std::max({ 40, title->widthFor(L("btnRecord")), title->widthFor(L("btnRecording")) });
    const double recordRight = presets ? w - 10 - 40 - 5 : w - 10;
    setFrame(btnRecord_, recordRight - recordWidth, 1, recordWidth, kTopBar - 2);
    const double nameSide = std::max(100.0, w - (recordRight - recordWidth));
    setFrame(headerNote_, nameSide, 0, std::max(0.0, w - 2 * nameSide), kTopBar);
}

void PanoPlayViewController::layoutBottomBar(double w, double bh)
{
    // With the talk right: six equal slots, the talk control over the middle
    // two; without it the other four take four equal slots. A button is
    // centred in its slot where its neighbours and the bar's end let it,
    // and as wide as its title needs on one line while its side of the bar
    // has that room; a title it has no room for goes on two lines.
    const bool speak = _loginParam && _loginParam->bSpeak_PRI;
    UIWQMiniImageButton *const order[] = {btnSoundEnable_, btnScreenShot_, btnReverseImage_, btnImgQL_};
    const double sixth = w / 6;
    talk_->view()->setVisible(speak);
    double side = 0;
    double J = 0;
    if (speak) {
        J = 2 * sixth > 0.99 * bh ? 0.99 * bh : 0.98 * 2 * sixth;
        side = sixth > J ? J : 0.98 * sixth;
    } else {
        side = sixth > 0.99 * bh ? 0.99 * bh : 0.98 * sixth;
    }
    // The picture as before; under it room for two lines of title.
    const double height = std::min(bh, 0.7 * side + btnImgQL_->titleLinesHeight(2) + 1);
    // In whole pixels, so that rounding takes nothing from a title and no
    // button overlaps the next.
    const int sideWidth = int(std::lround(side));
    const int top = int(std::lround((bh - height) / 2));
    // The talk control stands in the row of the others, its title hanging
    // on their line, inside the bar.
    if (speak)
        talk_->view()->setGeometry(int(std::lround((w - J) / 2)), top, int(std::lround(J)), int(std::lround(height)));
    const auto place = [&](std::span<UIWQMiniImageButton *const> buttons, std::span<const double> centres, int from,
                           int to) {
        const size_t n = buttons.size();
        std::vector<int> widths(n, sideWidth);
        int spare = (to - from) - int(n) * sideWidth;
        for (size_t k = 0; k < n; ++k) {
            const int extra = buttons[k]->titleLabel()->sizeHint().width() - sideWidth;
            if (extra > 0 && extra <= spare) {
                widths[k] += extra;
                spare -= extra;
            }
        }
        std::vector<int> x(n);
        int edge = from;
        for (size_t k = 0; k < n; ++k) {
            x[k] = std::max(int(std::lround(centres[k] - widths[k] / 2.0)), edge);
            edge = x[k] + widths[k];
        }
        edge = to;
        for (size_t k = n; k-- > 0;) {
            x[k] = std::min(x[k], edge - widths[k]);
            edge = x[k];
        }
        for (size_t k = 0; k < n; ++k)
            buttons[k]->setGeometry(x[k], top, widths[k], int(std::lround(height)));
    };
    if (speak) {
        const QRect talk = talk_->view()->geometry();
        const double left[] = {0.5 * sixth, 1.5 * sixth};
        const double right[] = {4.5 * sixth, 5.5 * sixth};
        place(std::span(order, 2), left, 0, talk.left());
        place(std::span(order + 2, 2), right, talk.right() + 1, int(w));
        return;
    }
    const double quarter = w / 4;
    const double centres[] = {0.5 * quarter, 1.5 * quarter, 2.5 * quarter, 3.5 * quarter};
    place(order, centres, 0, int(w));
}

// --- talk-back, presets ---

std::array<QWidget *, 5> PanoPlayViewController::lockedWhileTalking() const
{
    // The recording and the presets go on while talking.
    return {btnSoundEnable_, btnReverseImage_, btnScreenShot_, btnImgQL_, btnBackToList_};
}

void PanoPlayViewController::setTalkLocks(bool talking)
{
    for (QWidget *w : lockedWhileTalking())
        w->setEnabled(!talking);
    ptzPad_->setTakesTouches(!talking);
}

void PanoPlayViewController::onShowPTZLocationSettingView()
{
    // Landscape: a square at the left as high as the screen; portrait: the
    // lower 0.65 of the screen.
    const double w = width(), h = height();
    presetPanel_->open(isLandscape(), isLandscape() ? QRectF(0, 0, h, h) : QRectF(0, 0.35 * h, w, 0.65 * h));
}

// --- sound ---

void PanoPlayViewController::setSoundImages()
{
    const QString state = m_bSoundEnable ? QStringLiteral("on") : QStringLiteral("off");
    setImageNamed(btnSoundEnable_, QStringLiteral("pano_sound_%1_normal").arg(state));
    setImageNamed(btnSoundEnable_, QStringLiteral("pano_sound_%1_pressed").arg(state), UIButton::State::Highlighted);
}

void PanoPlayViewController::SoundEnableClick()
{
    m_bSoundEnable = !m_bSoundEnable;
    setSoundImages();
    mediaPlayer_->SetAudioParam(m_bSoundEnable);
    UserSettings::setSoundEnable(m_bSoundEnable);
}

// --- snapshot ---

void PanoPlayViewController::onScreenShotClick()
{
    btnScreenShot_->setEnabled(false);
    QPointer<PanoPlayViewController> self(this);
    PlayerScreen::snapshotToAlbum(
        this, mediaPlayer_->core(),
        [self](const char *key) {
            self->showToast(key);
            self->btnScreenShot_->setEnabled(!self->talk_->isAudioRecording());
        });
}
