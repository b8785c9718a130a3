// The live view's tools past the picture: the PTZ arrow pad, hold-to-talk,
// the snapshot into the album, and the preset panel with its nine tiles.
#include "app/live/PlayViewController.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "WQSDK/settings/PTZXController.h"
#include "app/live/LiveScreen.h"
#include "app/live/UIPTZLocationNote.h"
#include "app/live/UIWQMicPhoneView.h"
#include "app/shell/Presenter.h"
#include "app/shell/StorePictures.h"
#include "app/widgets/GestureRecognizer.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "platform/Dispatch.h"

#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>

using platform::Dispatch;

namespace {

constexpr int kTalkStopDelayMs = 400; // the microphone runs on this long after the finger lifts
constexpr int kPresetTiles = 9;
constexpr int kSlideMs = 500;

struct ArrowLook {
    const char *normal;
    const char *held;
};
ArrowLook lookOf(PlayViewController::Arrow a)
{
    switch (a) {
    case PlayViewController::Arrow::Left:
        return {"ptz_left_normal.png", "ptz_left_on.png"};
    case PlayViewController::Arrow::Right:
        return {"ptz_right_normal.png", "ptz_right_on.png"};
    case PlayViewController::Arrow::Up:
        return {"ptz_up_normal.png", "ptz_up_on.png"};
    case PlayViewController::Arrow::Down:
        return {"ptz_down_normal.png", "ptz_down_on.png"};
    }
    return {"", ""};
}

} // namespace

void PlayViewController::later(int ms, std::function<void()> then)
{
    if (delay_) {
        delay_(ms, std::move(then));
        return;
    }
    QTimer::singleShot(ms, this, std::move(then));
}

// --- PTZ pad ----------------------------------------------------------------

UIImageView *PlayViewController::arrowView(Arrow arrow) const
{
    switch (arrow) {
    case Arrow::Left:
        return ivPTZLeft_;
    case Arrow::Right:
        return ivPTZRight_;
    case Arrow::Up:
        return ivPTZUp_;
    case Arrow::Down:
        return ivPTZDown_;
    }
    return nullptr;
}

void PlayViewController::buildPtzPad()
{
    vPTZPanel_ = new QWidget(bottomView_);
    vPTZPanel_->setObjectName(QStringLiteral("vPTZPanel"));
    vPTZPanel_->setAttribute(Qt::WA_StyledBackground);
    vPTZPanel_->setStyleSheet(QStringLiteral("#vPTZPanel { background: rgba(255,255,255,204); }"));
    for (Arrow a : {Arrow::Left, Arrow::Right, Arrow::Up, Arrow::Down}) {
        auto *view = new UIImageView(vPTZPanel_);
        setImageNamed(view, QLatin1String(lookOf(a).normal));
        (a == Arrow::Left ? ivPTZLeft_ : a == Arrow::Right ? ivPTZRight_ : a == Arrow::Up ? ivPTZUp_ : ivPTZDown_) = view;
        auto *touches = new GestureRecognizer(view);
        touches->setTouchesBeganCallback([this, a](const QList<QEventPoint> &, QPointerEvent *) { arrowTouch(a, 0); });
        touches->setTouchesMovedCallback([this, a](const QList<QEventPoint> &, QPointerEvent *) { arrowTouch(a, 1); });
        touches->setTouchesEndedCallback([this, a](const QList<QEventPoint> &, QPointerEvent *) { arrowTouch(a, 2); });
    }
    btnClosePtzPanel_ = new UIButton(vPTZPanel_, UIButton::ButtonType::System);
    btnClosePtzPanel_->setObjectName(QStringLiteral("btnClosePtzPanel"));
    btnClosePtzPanel_->setTitleColor(QColor(0, 129, 226));
    connect(btnClosePtzPanel_, &QAbstractButton::clicked, this, [this] { SetHiddenPTZPanel(); });
    connect(btnShowPTZ_, &QAbstractButton::clicked, this, [this] { showPTZPanel(); });
    vPTZPanel_->hide();
}

void PlayViewController::layoutPtzPad()
{
    ptz_->left = ptz_->right = ptz_->up = ptz_->down = false;
    const double pw = bottomView_->width(), ph = bottomView_->height();
    vPTZPanel_->setGeometry(0, 0, int(pw), int(ph));
    const double t = height() < 568 && width() < 568 ? 25 : 50;
    ivPTZUp_->setGeometry(QRectF((pw - 60) / 2, t, 60, 60).toRect());
    ivPTZDown_->setGeometry(QRectF((pw - 60) / 2, ph - 60 - t, 60, 60).toRect());
    ivPTZLeft_->setGeometry(QRectF(50, (ph - 60) / 2, 60, 60).toRect());
    ivPTZRight_->setGeometry(QRectF(pw - 110, (ph - 60) / 2, 60, 60).toRect());
    btnClosePtzPanel_->setGeometry(QRectF(pw - 50, 0, 50, 50).toRect());
    btnClosePtzPanel_->setTitle(L("btnClose"));
    for (Arrow a : {Arrow::Left, Arrow::Right, Arrow::Up, Arrow::Down})
        setImageNamed(arrowView(a), QLatin1String(lookOf(a).normal));
    vPTZPanel_->hide();
    vPTZPanel_->raise();
}

void PlayViewController::showPTZPanel()
{
    if (!_loginParam || !_loginParam->bPTZ_PRI) {
        showToast("noticeDeviceNoPTZ");
        return;
    }
    vPTZPanel_->show();
    vPTZPanel_->raise();
}

void PlayViewController::SetHiddenPTZPanel()
{
    vPTZPanel_->hide();
}

void PlayViewController::setArrowsTakeTouches(bool on)
{
    for (Arrow a : {Arrow::Left, Arrow::Right, Arrow::Up, Arrow::Down})
        arrowView(a)->setAttribute(Qt::WA_TransparentForMouseEvents, !on);
}

void PlayViewController::arrowTouch(Arrow arrow, int phase)
{
    if (arrowView(arrow)->testAttribute(Qt::WA_TransparentForMouseEvents))
        return;
    std::atomic<bool> &held = arrow == Arrow::Left    ? ptz_->left
                              : arrow == Arrow::Right ? ptz_->right
                              : arrow == Arrow::Up    ? ptz_->up
                                                      : ptz_->down;
    if (phase == 0 && (!_loginParam || !_loginParam->bPTZ_PRI)) {
        setArrowsTakeTouches(false);
        showToast("noticeDeviceNoPTZ");
        return;
    }
    const bool press = phase != 2;
    held = press;
    setImageNamed(arrowView(arrow), QLatin1String(press ? lookOf(arrow).held : lookOf(arrow).normal));
}

// --- talk-back ----------------------------------------------------------------

void PlayViewController::setTalkLocks(bool talking)
{
    if (talking)
        vQLPanel_->hide();
    for (QWidget *w : {static_cast<QWidget *>(btnSoundEnable_), static_cast<QWidget *>(btnReverseImage_),
                       static_cast<QWidget *>(btnScreenShot_), static_cast<QWidget *>(btnImgQL_),
                       static_cast<QWidget *>(btnBackToList_), static_cast<QWidget *>(btnShowMore_),
                       static_cast<QWidget *>(btnStartRecord_), static_cast<QWidget *>(btnShowPTZ_),
                       static_cast<QWidget *>(btnPTZXLan_)})
        w->setEnabled(!talking);
    setArrowsTakeTouches(!talking);
}

void PlayViewController::micTouchBegan()
{
    btnMicView_->setImage(ImageLoader::imageNamed(QStringLiteral("mic_on.png")));
    btnMicView_->setProperty("imageName", QStringLiteral("mic_on.png"));
    isAudioRecording_ = true;
    lblCanSpeakNotice_->adjustSize();
    const QRect play = imagePlayView_->geometry();
    lblCanSpeakNotice_->setGeometry(play.center().x() - lblCanSpeakNotice_->width() / 2, play.center().y() - 20,
                                    lblCanSpeakNotice_->width(), 40);
    lblCanSpeakNotice_->show();
    lblCanSpeakNotice_->raise();
    mediaPlayer_->startSpeak();
    setTalkLocks(true);
}

void PlayViewController::micTouchMoved()
{
    btnMicView_->setImage(ImageLoader::imageNamed(QStringLiteral("mic_on.png")));
    isAudioRecording_ = true;
    setTalkLocks(true);
    lblCanSpeakNotice_->show();
    if (!mediaPlayer_->isSpeaking())
        mediaPlayer_->startSpeak();
}

void PlayViewController::micTouchEnded()
{
    isAudioRecording_ = false;
    QPointer<PlayViewController> self(this);
    later(kTalkStopDelayMs, [self] {
        if (!self)
            return;
        self->mediaPlayer_->stopSpeak();
        self->lblCanSpeakNotice_->hide();
    });
    const char *idle = isLandscape() ? "mic_cs_normal.png" : "mic_normal.png";
    if (isLandscape())
        vQLPanel_->setVisible(!bottomView_->isHidden());
    btnMicView_->setImage(ImageLoader::imageNamed(QLatin1String(idle)));
    btnMicView_->setProperty("imageName", QLatin1String(idle));
    setTalkLocks(false);
    if (isRecording_)
        SetbtnEnable(false); // a running recording keeps its locks
}

// --- snapshot ----------------------------------------------------------------

void PlayViewController::onScreenShotClick()
{
    screenShot();
}

void PlayViewController::screenShot()
{
    btnScreenShot_->setEnabled(false);
    QPointer<PlayViewController> self(this);
    QPointer<WQMediaPlayer> player(mediaPlayer_);
    LiveScreen::snapshotToAlbum(
        this, [player] { return player ? player->screenShot() : QImage(); },
        [self](const char *key) {
            self->showToast(key);
            self->btnScreenShot_->setEnabled(!self->isRecording_);
        });
}

// --- presets -----------------------------------------------------------------

void PlayViewController::buildPresetPanel()
{
    vPTZXPanel_ = new QWidget(this);
    vPTZXPanel_->setObjectName(QStringLiteral("vPTZXPanel"));
    ivPTZXBG_ = new QWidget(vPTZXPanel_);
    ivPTZXBG_->setAttribute(Qt::WA_StyledBackground);
    ivPTZXBG_->setStyleSheet(QStringLiteral("background: rgba(0,0,0,120);"));
    auto *bgTouch = new GestureRecognizer(ivPTZXBG_);
    bgTouch->setTouchesEndedCallback(
        [this](const QList<QEventPoint> &, QPointerEvent *) { onHidePTZLocationSettingView(); });
    vPTZXContainView_ = new QWidget(vPTZXPanel_);
    vPTZXContainView_->setObjectName(QStringLiteral("vPTZXContainView"));
    vPTZXContainView_->setAttribute(Qt::WA_StyledBackground);
    vPTZXContainView_->setStyleSheet(QStringLiteral("#vPTZXContainView { background: rgb(240,240,240); }"));
    lblPTZXTitle_ = new UILabel(vPTZXContainView_);
    lblPTZXTitle_->setTextAlignment(Qt::AlignCenter);
    lblPTZXTitle_->setTextColor(Qt::black);
    lblPTZXTitle_->setFont(systemFontOfSize(16));
    scvPTZXPointList_ = new QScrollArea(vPTZXContainView_);
    scvPTZXPointList_->setFrameShape(QFrame::NoFrame);
    scvPTZXPointList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scvPTZXPointList_->setStyleSheet(QStringLiteral("background: transparent;"));
    ptzxListContent_ = new QWidget;
    scvPTZXPointList_->setWidget(ptzxListContent_);
    vPTZXContainViewTop_ = new QWidget(vPTZXContainView_);
    btnPTZXPanelClose_ = new UIButton(vPTZXContainViewTop_, UIButton::ButtonType::System);
    btnPTZXPanelClose_->setTitle(L("btnClose"));
    btnPTZXPanelClose_->setTitleColor(QColor(0, 129, 226));
    connect(btnPTZXPanelClose_, &QAbstractButton::clicked, this, [this] { onHidePTZLocationSettingView(); });
    for (int k = 1; k <= kPresetTiles; ++k) {
        auto *tile = new UIPTZLocationNote(ptzxListContent_);
        tile->setObjectName(QStringLiteral("location%1").arg(k));
        tile->setTag(k - 1);
        tile->setID(k);
        tile->setSettingTarget([this](int tag) { onPTZXSettingClick(tag); });
        tile->setLocationTarget([this](int tag) { onPTZXLocatingClick(tag); });
        locations_.push_back(tile);
    }
    connect(btnShowMore_, &QAbstractButton::clicked, this, [this] { canShowPTZLocationSetting(); });
    connect(btnPTZXLan_, &QAbstractButton::clicked, this, [this] { canShowPTZLocationSetting(); });
    vPTZXPanel_->hide();
}

void PlayViewController::initPTZXUI()
{
    for (UIPTZLocationNote *tile : locations_)
        tile->setFace({});
    for (const auto &pic : ptzxPicList)
        if (pic && pic->nPTZXID >= 0 && pic->nPTZXID < kPresetTiles)
            locations_[size_t(pic->nPTZXID)]->setFace(pic->imageData ? *pic->imageData : QImage());
}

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
    const double w = width(), h = height();
    vPTZXPanel_->setGeometry(m_rectFull.toRect());
    ivPTZXBG_->setGeometry(0, 0, int(w), int(h));
    ivPTZXBG_->hide();
    QRectF box;
    if (isLandscape()) {
        box = QRectF(0, 0, h, h);
        lblPTZXTitle_->hide();
        vPTZXContainViewTop_->hide();
        scvPTZXPointList_->setGeometry(0, 0, int(h), int(h));
    } else {
        const double top = imagePlayView_->geometry().bottom() + 1;
        box = QRectF(0, top, w, h - top);
        lblPTZXTitle_->setGeometry(0, 0, int(w), 30);
        lblPTZXTitle_->setText(L("lblPTZXTitle"));
        lblPTZXTitle_->show();
        vPTZXContainViewTop_->setGeometry(QRectF(0, box.height() - 40, w, 40).toRect());
        btnPTZXPanelClose_->setGeometry(QRectF(w - 80, 0, 80, 40).toRect());
        btnPTZXPanelClose_->setTitle(L("btnClose"));
        vPTZXContainViewTop_->show();
        scvPTZXPointList_->setGeometry(QRectF(0, 30, w, box.height() - 70).toRect());
    }
    const double listW = scvPTZXPointList_->width();
    const double tileW = std::clamp(0.8 * listW, 160.0, 250.0);
    // The content is as high as the device's presets, even past the nine tiles.
    ptzxListContent_->resize(int(listW), 82 * std::max(nPTZXCount, 0));
    for (int k = 1; k <= kPresetTiles; ++k) {
        UIPTZLocationNote *tile = locations_[size_t(k - 1)];
        tile->setGeometry(QRectF((listW - tileW) / 2, 2 + 82 * (k - 1), tileW, 80).toRect());
        tile->setID(k);
        tile->refreshTexts();
        tile->setVisible(k <= nPTZXCount);
    }
    initPTZXUI();
    vPTZXPanel_->show();
    vPTZXPanel_->raise();
    const QRect place = box.toRect();
    if (!Presenter::animationsEnabled()) {
        vPTZXContainView_->setGeometry(place);
        ivPTZXBG_->show();
        vPTZXContainView_->raise();
        return;
    }
    auto *slide = new QPropertyAnimation(vPTZXContainView_, "geometry", vPTZXContainView_);
    slide->setObjectName(QStringLiteral("pullup"));
    slide->setDuration(kSlideMs);
    slide->setStartValue(isLandscape() ? place.translated(-place.width(), 0) : place.translated(0, place.height()));
    slide->setEndValue(place);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    QPointer<QWidget> bg(ivPTZXBG_), box2(vPTZXContainView_);
    QTimer::singleShot(kSlideMs, this, [bg, box2] {
        if (bg)
            bg->show();
        if (box2)
            box2->raise();
    });
}

void PlayViewController::onHidePTZLocationSettingView()
{
    if (!Presenter::animationsEnabled()) {
        topMoreStatChange();
        return;
    }
    const QRect place = vPTZXContainView_->geometry();
    auto *slide = new QPropertyAnimation(vPTZXContainView_, "geometry", vPTZXContainView_);
    slide->setDuration(kSlideMs);
    slide->setStartValue(place);
    slide->setEndValue(isLandscape() ? place.translated(-place.width(), 0) : place.translated(0, place.height()));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    QPointer<PlayViewController> self(this);
    QTimer::singleShot(kSlideMs, this, [self] {
        if (self)
            self->topMoreStatChange();
    });
}

void PlayViewController::topMoreStatChange(bool)
{
    if (vPTZXPanel_)
        vPTZXPanel_->hide();
}

void PlayViewController::onPTZXLocatingClick(int tag)
{
    if (tag < 0 || tag >= nPTZXCount)
        return;
    mediaPlayer_->callPTZXLocationID(tag, _loginParam.get());
    topMoreStatChange();
}

void PlayViewController::onPTZXSettingClick(int tag)
{
    if (tag < 0 || tag >= nPTZXCount)
        return;
    ptzcxSet(tag);
}

void PlayViewController::ptzcxSet(int presetID)
{
    QPointer<PlayViewController> self(this);
    QPointer<WQMediaPlayer> player(mediaPlayer_);
    const std::shared_ptr<const LoginHandle> handle = _loginParam;
    Dispatch::globalAsync([self, player, handle, presetID] {
        const int32_t result = WQMediaPlayer::setPTZXLocationID(presetID, handle);
        QImage picture;
        if (result == ResultCode::LoginSuccess)
            Dispatch::syncMain([&] { picture = player ? player->screenShot() : QImage(); }, std::chrono::seconds(2));
        Dispatch::mainAsync([self, result, presetID, picture] {
            if (!self)
                return;
            self->topMoreStatChange();
            if (result != ResultCode::LoginSuccess) {
                self->showToast("lblLocationFail");
                return;
            }
            QPointer<PlayViewController> again(self);
            Dispatch::mainAsync([again, presetID, picture] {
                if (again)
                    again->updatePTZXPic(presetID, picture);
            });
            self->showToast("lblLocationOK");
        });
    });
}

bool PlayViewController::updatePTZXPic(int presetID, const QImage &image)
{
    if (!_loginParam)
        return false;
    const int32_t devID = _loginParam->nDevID;
    // Stored as JPEG at quality 0.6.
    const QByteArray jpeg = StorePictures::encode(std::make_shared<const QImage>(image), "JPEG", 60);
    if (!jpeg.isEmpty()) {
        if (databaseManager->isPTZXPicExist(devID, presetID))
            databaseManager->updatePTZXPic(presetID, devID, jpeg);
        else
            databaseManager->addPTZXPicture(presetID, devID, jpeg);
    }
    const auto shared = image.isNull() ? nullptr : std::make_shared<const QImage>(image);
    bool found = false;
    for (auto &pic : ptzxPicList)
        if (pic && pic->nPTZXID == presetID) {
            pic->imageData = shared;
            found = true;
        }
    if (!found) {
        auto pic = std::make_shared<PTZXPicture>();
        pic->nDevID = devID;
        pic->nPTZXID = presetID;
        pic->imageData = shared;
        ptzxPicList.push_back(pic);
    }
    if (presetID >= 0 && presetID < kPresetTiles)
        locations_[size_t(presetID)]->setFace(image);
    return true;
}
