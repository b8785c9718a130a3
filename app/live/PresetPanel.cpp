/*
 * Shows a device's presets as tiles and carries their touches to the player and the picture store.
 * takeLogin only records the login, its count and its pictures; the tiles change at the next open,
 * which lays them out and fills them through initPTZXUI. A tile reports its zero-based tag, which
 * is the preset ID used by the hooks, the database and ptzxPicList. Storing a preset leaves the
 * main thread for the blocking call and returns to it for the picture, the notice and
 * updatePTZXPic, which brings database, list and tile into step.
 */
#include "app/live/PresetPanel.h"

#include "WQSDK/ResultCodes.h"
#include "app/live/UIPTZLocationNote.h"
#include "app/screenkit/Presenter.h"
#include "app/stores/StorePictures.h"
#include "app/widgets/GestureRecognizer.h"
#include "app/widgets/Localization.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "platform/Dispatch.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>

using platform::Dispatch;

namespace {
// Used both for the slides and for the timers that act at their end, so the two keep the same
// length.
constexpr int kSlideMs = 500;
} // namespace

PresetPanel::PresetPanel(QWidget *screen, DataBaseManager &database, Hooks hooks)
    : QWidget(screen), database_(database), hooks_(std::move(hooks))
{
    setObjectName(QStringLiteral("vPTZXPanel"));
    ivPTZXBG_ = new QWidget(this);
    ivPTZXBG_->setAttribute(Qt::WA_StyledBackground);
    ivPTZXBG_->setStyleSheet(QStringLiteral("background: rgba(0,0,0,120);"));
    auto *bgTouch = new GestureRecognizer(ivPTZXBG_);
    bgTouch->setTouchesEndedCallback([this](const QList<QEventPoint> &, QPointerEvent *) { closeSliding(); });
    vPTZXContainView_ = new QWidget(this);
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
    // Created without a parent because setWidget makes the scroll area its owner.
    ptzxListContent_ = new QWidget;
    scvPTZXPointList_->setWidget(ptzxListContent_);
    vPTZXContainViewTop_ = new QWidget(vPTZXContainView_);
    btnPTZXPanelClose_ = new UIButton(vPTZXContainViewTop_, UIButton::ButtonType::System);
    btnPTZXPanelClose_->setTitle(L("btnClose"));
    btnPTZXPanelClose_->setTitleColor(QColor(0, 129, 226));
    connect(btnPTZXPanelClose_, &QAbstractButton::clicked, this, [this] { closeSliding(); });
    for (int k = 1; k <= kTiles; ++k) {
        auto *tile = new UIPTZLocationNote(ptzxListContent_);
        tile->setObjectName(QStringLiteral("location%1").arg(k));
        // The tag counts from 0 and goes back to the click handlers; the ID counts from 1. The
        // first tile has tag 0 and ID 1.
        tile->setTag(k - 1);
        tile->setID(k);
        tile->setSettingTarget([this](int tag) { onPTZXSettingClick(tag); });
        tile->setLocationTarget([this](int tag) { onPTZXLocatingClick(tag); });
        locations_.push_back(tile);
    }
    hide();
}

void PresetPanel::takeLogin(const std::shared_ptr<LoginHandle> &login)
{
    // Shared ownership lets a store still running on the global queue keep its handle after
    // another login arrives here.
    login_ = login;
    nPTZXCount = login ? login->nPTZXCount : 0;
    // Cleared first, so a null login or one without the preset right leaves no pictures of the
    // previous device.
    ptzxPicList.clear();
    if (login && login->bPTZX_PRI)
        ptzxPicList = database_.getPTZXPicByDevID(login->nDevID).value_or(PTZXPictureList{});
}

void PresetPanel::initPTZXUI()
{
    // Tiles without a stored picture would otherwise keep the face they had before.
    for (UIPTZLocationNote *tile : locations_)
        tile->setFace({});
    // The ID indexes locations_ directly, so null entries and IDs outside 0 to 8 must be skipped.
    for (const auto &pic : ptzxPicList)
        if (pic && pic->nPTZXID >= 0 && pic->nPTZXID < kTiles)
            locations_[size_t(pic->nPTZXID)]->setFace(pic->imageData ? *pic->imageData : QImage());
}

void PresetPanel::open(bool landscape, const QRectF &box)
{
    // Kept for closeSliding, which has to leave by the side the container came from.
    landscape_ = landscape;
    QWidget *screen = parentWidget();
    setGeometry(screen->rect());
    ivPTZXBG_->setGeometry(rect());
    ivPTZXBG_->hide();
    const double bw = box.width(), bh = box.height();
    if (landscape) {
        lblPTZXTitle_->hide();
        vPTZXContainViewTop_->hide();
        scvPTZXPointList_->setGeometry(QRectF(0, 0, bw, bh).toRect());
    } else {
        lblPTZXTitle_->setGeometry(0, 0, int(bw), 30);
        lblPTZXTitle_->setText(L("lblPTZXTitle"));
        lblPTZXTitle_->show();
        vPTZXContainViewTop_->setGeometry(QRectF(0, bh - 40, bw, 40).toRect());
        btnPTZXPanelClose_->setGeometry(QRectF(bw - 80, 0, 80, 40).toRect());
        btnPTZXPanelClose_->setTitle(L("btnClose"));
        vPTZXContainViewTop_->show();
        // Title (30) and bottom bar (40) take 70 points. In a box 300 high the list runs from 30
        // to 260, where the bar begins.
        scvPTZXPointList_->setGeometry(QRectF(0, 30, bw, bh - 70).toRect());
    }
    const double listW = scvPTZXPointList_->width();
    // 80 percent of the list, held between 160 and 250: a list 300 wide gives 240, one 400 wide
    // gives 250, one 180 wide gives 160.
    const double tileW = std::clamp(0.8 * listW, 160.0, 250.0);
    // The content is as high as the device's presets, even past the nine tiles.
    ptzxListContent_->resize(int(listW), 82 * std::max(nPTZXCount, 0));
    for (int k = 1; k <= kTiles; ++k) {
        UIPTZLocationNote *tile = locations_[size_t(k - 1)];
        // Each row takes 82 points, 2 of gap and 80 of tile, matching the content height: the
        // ninth tile runs from 658 to 738, which is 9 * 82.
        tile->setGeometry(QRectF((listW - tileW) / 2, 2 + 82 * (k - 1), tileW, 80).toRect());
        tile->setID(k);
        tile->refreshTexts();
        tile->setVisible(k <= nPTZXCount);
    }
    initPTZXUI();
    show();
    raise();
    const QRect place = box.toRect();
    // Without animations the final state is set in one go, background included, and no timer is
    // started.
    if (!Presenter::animationsEnabled()) {
        vPTZXContainView_->setGeometry(place);
        ivPTZXBG_->show();
        vPTZXContainView_->raise();
        return;
    }
    auto *slide = new QPropertyAnimation(vPTZXContainView_, "geometry", vPTZXContainView_);
    slide->setObjectName(QStringLiteral("pullup"));
    slide->setDuration(kSlideMs);
    // Starts one full container width to the left, or one container height lower, and ends at box.
    slide->setStartValue(landscape ? place.translated(-place.width(), 0) : place.translated(0, place.height()));
    slide->setEndValue(place);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    // The background takes touches only once the container is in.
    QPointer<QWidget> bg(ivPTZXBG_), inside(vPTZXContainView_);
    QTimer::singleShot(kSlideMs, this, [bg, inside] {
        if (bg)
            bg->show();
        if (inside)
            inside->raise();
    });
}

void PresetPanel::closeSliding()
{
    if (!Presenter::animationsEnabled()) {
        closeNow();
        return;
    }
    // The slide out starts from where the container stands now, not from the box passed to open.
    const QRect place = vPTZXContainView_->geometry();
    auto *slide = new QPropertyAnimation(vPTZXContainView_, "geometry", vPTZXContainView_);
    slide->setDuration(kSlideMs);
    slide->setStartValue(place);
    slide->setEndValue(landscape_ ? place.translated(-place.width(), 0) : place.translated(0, place.height()));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    QPointer<PresetPanel> self(this);
    // The panel has to stay visible until the slide is over, so hiding waits for the same
    // duration.
    QTimer::singleShot(kSlideMs, this, [self] {
        if (self)
            self->closeNow();
    });
}

void PresetPanel::closeNow()
{
    hide();
}

void PresetPanel::onPTZXLocatingClick(int tag)
{
    // Checked against the device's count, so after a null login, with the count at 0, no tag
    // passes.
    if (tag < 0 || tag >= nPTZXCount)
        return;
    hooks_.call(tag, login_.get());
    closeNow();
}

void PresetPanel::onPTZXSettingClick(int tag)
{
    if (tag < 0 || tag >= nPTZXCount)
        return;
    ptzcxSet(tag);
}

// Runs in three steps: the store call on a global queue, the picture on the main thread if that
// succeeded, then the outcome on the main thread. The worker gets copies of the two hooks and a
// shared handle, so it needs no member of the panel during the blocking call.
void PresetPanel::ptzcxSet(int presetID)
{
    QPointer<PresetPanel> self(this);
    const std::shared_ptr<const LoginHandle> handle = login_;
    Dispatch::globalAsync([self, store = hooks_.store, picture = hooks_.picture, handle, presetID] {
        const int32_t result = store(presetID, handle);
        QImage shot;
        // A failed store takes no picture, so the tile and the database keep the one they had.
        if (result == ResultCode::LoginSuccess)
            Dispatch::syncMain([&] { shot = self ? picture() : QImage(); }, std::chrono::seconds(2));
        Dispatch::mainAsync([self, result, presetID, shot] {
            if (!self)
                return;
            // Closes on success and failure alike, before the notice is given.
            self->closeNow();
            if (result != ResultCode::LoginSuccess) {
                self->hooks_.say("lblLocationFail");
                return;
            }
            // The picture update is queued as a main-queue task of its own, apart from this one,
            // and checks again that the panel still exists.
            QPointer<PresetPanel> again(self);
            Dispatch::mainAsync([again, presetID, shot] {
                if (again)
                    again->updatePTZXPic(presetID, shot);
            });
            self->hooks_.say("lblLocationOK");
        });
    });
}

bool PresetPanel::updatePTZXPic(int presetID, const QImage &image)
{
    // Pictures are filed under the device ID, so without a login there is nothing to file them
    // under.
    if (!login_)
        return false;
    const int32_t devID = login_->nDevID;
    // Stored as JPEG at quality 0.6.
    const QByteArray jpeg = StorePictures::encode(std::make_shared<const QImage>(image), "JPEG", 60);
    // An empty encoding leaves the database row untouched; the list and the tile below still take
    // the new image.
    if (!jpeg.isEmpty()) {
        // Device and preset together identify a row, so storing the same preset again replaces its
        // picture instead of adding a second row.
        if (database_.isPTZXPicExist(devID, presetID))
            database_.updatePTZXPic(presetID, devID, jpeg);
        else
            database_.addPTZXPicture(presetID, devID, jpeg);
    }
    // A null image is kept as a null pointer, which initPTZXUI turns back into an empty face.
    const auto shared = image.isNull() ? nullptr : std::make_shared<const QImage>(image);
    bool found = false;
    for (auto &pic : ptzxPicList)
        if (pic && pic->nPTZXID == presetID) {
            pic->imageData = shared;
            found = true;
        }
    // A first picture for this preset needs its own entry, or the next initPTZXUI would blank the
    // tile again.
    if (!found) {
        auto pic = std::make_shared<PTZXPicture>();
        pic->nDevID = devID;
        pic->nPTZXID = presetID;
        pic->imageData = shared;
        ptzxPicList.push_back(pic);
    }
    // Presets past the ninth have no tile: ID 12 is kept in the database and the list only.
    if (presetID >= 0 && presetID < kTiles)
        locations_[size_t(presetID)]->setFace(image);
    return true;
}
