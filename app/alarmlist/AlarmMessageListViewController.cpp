// The alarm message list's views: building, layout, rows, the new-message
// notice and the picture panel with its save; see
// AlarmMessageListViewController.h. The fetches, the merge and the counters
// are in AlarmMessageListViewController_Fetch.cpp.
#include "app/alarmlist/AlarmMessageListViewController.h"

#include "app/alarmlist/AlarmDeviceCells.h"
#include "app/alarmlist/AlarmMsgTableViewCell.h"
#include "app/alarms/AlarmPictureWorker.h"
#include "app/screenkit/PlayDelegate.h"
#include "app/screenkit/Presenter.h"
#include "app/widgets/ActivityIndicatorView.h"
#include "app/widgets/AppColor.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "platform/Dispatch.h"
#include "platform/PhotoAlbum.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

using platform::Dispatch;

namespace {

constexpr double kTopBarHeight = 44;
constexpr double kToolBarHeight = 44;
constexpr double kTimeRowHeight = 60;
constexpr double kNoticeHeight = 50;
constexpr int kToastCentre = 1;
constexpr int kToastMs = 1000;
constexpr int kNoticeGrowMs = 500;
constexpr int kNoticeStayMs = 2000;
const QColor kTopBarBlue(0, 129, 226);

// A plain box drawn by a style sheet (background, border, corners).
QWidget *styledBox(QWidget *parent, const char *name, const QString &style)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QLatin1String(name));
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#%1 { %2 }").arg(QLatin1String(name), style));
    return box;
}

// Text too wide for its label may shrink to half its size, so an 18 point title can go down to 9
// before it is cut.
UILabel *label(QWidget *parent, const char *name, double size, const QColor &colour,
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *l = new UILabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(systemFontOfSize(size));
    l->setTextColor(colour);
    l->setTextAlignment(alignment);
    l->setAdjustsFontSizeToFitWidth(true);
    l->setMinimumScaleFactor(0.5);
    return l;
}

} // namespace

// The flag changes under the mutex, so a thread that has tested it under the same lock and is
// about to wait cannot miss the wake-up. Only the end of a search wakes the waiters, and it does
// so after the lock is released, so that they can take it at once.
void AlarmMessageListViewController::FetchState::setSearching(bool on)
{
    {
        std::lock_guard<std::mutex> lock(searchMutex);
        isSearching = on;
    }
    if (!on)
        searchEnded.notify_all();
}

AlarmMessageListViewController::AlarmMessageListViewController(QWidget *parent)
    : QWidget(parent)
    , databaseManager_(std::make_shared<DataBaseManager>())
{
    setObjectName(QStringLiteral("AlarmMessageListViewController"));
    fillBackground(this, AppColor::MainViewbackGroundColor());
    // The size is set before the panel is built because buildPicturePanel() reads width() for its
    // button frames. Qt holds the resize event back until the widget is shown, so resizeEvent()
    // does not run here on views that do not exist yet.
    resize(320, 568);
    alarmMessageArray_.reserve(20);
    buildViews();
    buildPicturePanel();
    initNewMessageNoticeView();
    // From here on the calls touch widgets of all three builders, so they must come after them.
    refreshTexts();
    initInterface();
    hideActivityView();
}

AlarmMessageListViewController::~AlarmMessageListViewController()
{
    // Running workers find themselves stale; one waiting for a history
    // fetch stops waiting.
    ++state_->nGetThreadID;
    state_->isRunning = false;
    state_->setSearching(false);
    // Workers hold the counter itself through a shared pointer, not the screen, so they can still
    // compare their generation with it once the screen is gone.
    ++*nGetLargeImageID_;
}

// Creates the views without geometry, which initInterface() gives them. The order of creation
// matters: a later sibling lies above an earlier one, which puts the table over its background,
// and the footer and the waiting overlay over the table.
void AlarmMessageListViewController::buildViews()
{
    vTopview_ = new QWidget(this);
    vTopview_->setObjectName(QStringLiteral("vTopview"));
    fillBackground(vTopview_, kTopBarBlue);
    lblTitle_ = label(vTopview_, "lblTitle", 18, Qt::white, Qt::AlignCenter);
    btnBack_ = new UIButton(vTopview_);
    btnBack_->setObjectName(QStringLiteral("btnBack"));
    setImageNamed(btnBack_, QStringLiteral("btnBackNormal"));
    setImageNamed(btnBack_, QStringLiteral("btnBackPressed"), UIButton::State::Highlighted);
    connect(btnBack_, &UIButton::clicked, this, &AlarmMessageListViewController::onBackClick);
    btnRefreshAlarmMsg_ = new UIButton(vTopview_);
    btnRefreshAlarmMsg_->setObjectName(QStringLiteral("btnRefreshAlarmMsg"));
    {
        // The reload symbol, white on the bar.
        QImage symbol = style()->standardIcon(QStyle::SP_BrowserReload).pixmap(64, 64).toImage();
        // Each pixel keeps its alpha and turns white, so a half transparent edge stays half
        // transparent. The conversion comes first because setPixelColor() needs a format that
        // stores colours directly and has an alpha channel.
        symbol = symbol.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < symbol.height(); ++y)
            for (int x = 0; x < symbol.width(); ++x)
                symbol.setPixelColor(x, y, QColor(255, 255, 255, symbol.pixelColor(x, y).alpha()));
        btnRefreshAlarmMsg_->setImage(symbol);
    }
    connect(btnRefreshAlarmMsg_, &UIButton::clicked, this, &AlarmMessageListViewController::RefreshAlarmMessage);

    ivListBg_ = new UIImageView(this);
    ivListBg_->setObjectName(QStringLiteral("ivListBg"));
    setImageNamed(ivListBg_, QStringLiteral("mainListBG.png"));
    tvMessageList_ = new RowTable(this);
    tvMessageList_->setObjectName(QStringLiteral("tvMessageList"));
    tvMessageList_->numberOfRows = [this] { return int(alarmMessageArray_.size()); };
    // firstVisibleRow() divides by the same function's result; if the two heights differed, the
    // scroll position would be turned into the wrong row.
    tvMessageList_->rowHeight = [this] { return double(rowHeightForTableHeight(tvMessageList_->height())); };
    tvMessageList_->cellForRow = [this](int row, QWidget *parent, const QRectF &frame) -> QWidget * {
        auto *cell = new AlarmMsgTableViewCell(parent);
        cell->setGeometry(frame.toRect());
        // A row outside the array still gets a cell, only without content, so the table has a
        // widget to place.
        if (row >= 0 && size_t(row) < alarmMessageArray_.size())
            cell->SetParam(alarmMessageArray_[size_t(row)]);
        cell->setProperty("tag", row);
        // Qt keeps a filter object once per watched object, so doing this for every row does not
        // make the events arrive twice.
        parent->installEventFilter(this); // a drag over the rows may pull the list up
        // The separator: full width, light grey.
        auto *line = new QWidget(cell);
        line->setObjectName(QStringLiteral("separator"));
        fillBackground(line, QColor(220, 220, 220));
        // The line takes the cell's last pixel row: in a cell 104 high it lies at y 103.
        line->setGeometry(0, int(frame.height()) - 1, int(frame.width()), 1);
        return cell;
    };
    connect(tvMessageList_, &RowTable::rowTapped, this, &AlarmMessageListViewController::didSelectRow);
    // The table's viewport and its scroll bar are watched as well as the rows' parent, since a
    // wheel turn or a drag can land on any of them.
    tvMessageList_->viewport()->installEventFilter(this);
    tvMessageList_->verticalScrollBar()->installEventFilter(this);
    footer_ = label(this, "footerRefreshing", 13, QColor(120, 120, 120), Qt::AlignCenter);
    // The footer lies over the table's lower edge, so it needs a filled background to keep the row
    // beneath from showing through its text.
    fillBackground(footer_, AppColor::MainViewbackGroundColor());
    footer_->hide();

    activityIndicatorView_ = styledBox(this, "activityIndicatorView", QStringLiteral("background: rgba(0,0,0,60);"));
    searchDialogView_ = styledBox(activityIndicatorView_, "searchDialogView",
        QStringLiteral("background: rgba(0,0,0,190); border-radius: 5px;"));
    searchSpinner_ = new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge, searchDialogView_);
    btnSearchTitle_ = label(searchDialogView_, "btnSearchTitle", 15, Qt::white, Qt::AlignCenter);
    // The overlay's cancel: a tap on the box ends the wait.
    btnCancelSearch_ = new UIButton(searchDialogView_);
    btnCancelSearch_->setObjectName(QStringLiteral("btnCancelSearch"));
    connect(btnCancelSearch_, &UIButton::clicked, this, &AlarmMessageListViewController::onCancelGettingMsgClick);
}

// The panel is a child of the screen that covers all of it, and stays hidden until didSelectRow()
// shows it. Both its back button and its lower close button lead to onClosePictureViewCLick().
void AlarmMessageListViewController::buildPicturePanel()
{
    vAlarmImageShowView_ = new QWidget(this);
    vAlarmImageShowView_->setObjectName(QStringLiteral("vAlarmImageShowView"));
    fillBackground(vAlarmImageShowView_, QColor(240, 240, 240));
    vAlarmImageBottomToolView_ = new QWidget(vAlarmImageShowView_);
    vAlarmImageBottomToolView_->setObjectName(QStringLiteral("vAlarmImageBottomToolView"));
    ivDetailTopBg_ = new UIImageView(vAlarmImageBottomToolView_);
    ivDetailTopBg_->setObjectName(QStringLiteral("ivDetailTopBg"));
    setImageNamed(ivDetailTopBg_, QStringLiteral("mainTopBG.png"));
    lblAlarmDetailTitle_ = label(vAlarmImageBottomToolView_, "lblAlarmDetailTitle", 18, Qt::white, Qt::AlignCenter);
    btnCloseAlarmImageShowView_ = new UIButton(vAlarmImageBottomToolView_);
    btnCloseAlarmImageShowView_->setObjectName(QStringLiteral("btnCloseAlarmImageShowView"));
    setImageNamed(btnCloseAlarmImageShowView_, QStringLiteral("btnBackNormal"));
    setImageNamed(btnCloseAlarmImageShowView_, QStringLiteral("btnBackPressed"), UIButton::State::Highlighted);
    connect(btnCloseAlarmImageShowView_, &UIButton::clicked, this,
        &AlarmMessageListViewController::onClosePictureViewCLick);

    vAlarmImageContainerView_ = new QWidget(vAlarmImageShowView_);
    vAlarmImageContainerView_->setObjectName(QStringLiteral("vAlarmImageContainerView"));
    fillBackground(vAlarmImageContainerView_, Qt::black);
    ivAlarmImageContainer_ = new UIImageView(vAlarmImageContainerView_);
    ivAlarmImageContainer_->setObjectName(QStringLiteral("ivAlarmImageContainer"));
    ivAlarmImageContainer_->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
    aivGettingLarger_ = new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge, vAlarmImageContainerView_);
    aivGettingLarger_->setObjectName(QStringLiteral("aivGettingLarger"));
    aivGettingLarger_->hide();
    lblDetailAlarmTime_ = label(vAlarmImageShowView_, "lblDetailAlarmTime", 17, QColor(51, 51, 51), Qt::AlignCenter);
    fillBackground(lblDetailAlarmTime_, Qt::white);

    // These frames are provisional, as initInterface() sets the real ones. The lower bound keeps
    // the factory from getting a zero or negative width on a very narrow screen; at 320 the width
    // is 280.
    const double w = std::max(40.0, double(width()) - 40);
    btnSaveAlarmImage_ = ViewFactory::mainFactory()->solidButtonWithFrame(QRectF(20, 0, w, 50), QString(),
        vAlarmImageShowView_);
    btnSaveAlarmImage_->setObjectName(QStringLiteral("btnSaveAlarmImage"));
    connect(btnSaveAlarmImage_, &UIButton::clicked, this, &AlarmMessageListViewController::onSavePictureCLick);
    btnclosepicture_ = ViewFactory::mainFactory()->hollowButtonWithFrame(QRectF(20, 0, w, 50), L("btnClose"),
        vAlarmImageShowView_);
    btnclosepicture_->setObjectName(QStringLiteral("btnclosepicture"));
    connect(btnclosepicture_, &UIButton::clicked, this, &AlarmMessageListViewController::onClosePictureViewCLick);
    vAlarmImageShowView_->hide();
}

void AlarmMessageListViewController::initNewMessageNoticeView()
{
    vAlarmFaceContainer_ = styledBox(this, "vAlarmFaceContainer",
        QStringLiteral("background: white; border: 1px solid rgb(0,160,0); border-radius: 5px;"));
    ivAlarmFace_ = new UIImageView(vAlarmFaceContainer_);
    ivAlarmFace_->setObjectName(QStringLiteral("ivAlarmFace"));
    lblAlarmTime_ = label(vAlarmFaceContainer_, "lblAlarmTime", 14, QColor(51, 51, 51));
    lblAlarmType_ = label(vAlarmFaceContainer_, "lblAlarmType", 13, QColor(120, 120, 120));
    vAlarmFaceContainer_->hide();
}

// Runs at construction and again at each show, so the texts are looked up anew each time the
// screen appears. The visible cells are filled again too, as their texts were made when they were
// last filled.
void AlarmMessageListViewController::refreshTexts()
{
    btnSearchTitle_->setText(L("lblGettingAlarmMsg"));
    lblAlarmDetailTitle_->setText(L("lblAlarmPicture"));
    btnSaveAlarmImage_->setTitle(L("btnSavePicture"));
    btnclosepicture_->setTitle(L("btnClose"));
    footer_->setText(L("lblLoadingMoreAlarmMsg"));
    // The array is indexed by the table's row count, so the table must be reloaded whenever the
    // array gets shorter. Rows without a cell are skipped.
    for (int row = 0; row < tvMessageList_->rowCount(); ++row)
        if (AlarmMsgTableViewCell *cell = cellAt(row))
            cell->SetParam(alarmMessageArray_[size_t(row)]);
    setTitle();
}

// Computes every frame from the screen's present size alone, so it can be run at any time and as
// often as needed. It changes no visibility, but it does put the notice back to its full height,
// which showNewMessageNotice() relies on.
void AlarmMessageListViewController::initInterface()
{
    const double w = width();
    const double h = height();
    vTopview_->setGeometry(QRectF(0, 0, w, kTopBarHeight).toRect());
    lblTitle_->setGeometry(QRectF(44, 0, std::max(0.0, w - 88), kTopBarHeight).toRect());
    // Centres the 40 pixel buttons in the bar: (44 - 40) / 2 leaves 2 above and below, and the
    // back button takes the same 2 as its left margin.
    const double b = (kTopBarHeight - 40) / 2;
    btnBack_->setGeometry(QRectF(b, b, 40, 40).toRect());
    btnRefreshAlarmMsg_->setGeometry(QRectF(w - 5 - 40, b, 40, 40).toRect());

    const QRectF list(0, kTopBarHeight, w, std::max(0.0, h - kTopBarHeight));
    ivListBg_->setGeometry(list.toRect());
    tvMessageList_->setGeometry(list.toRect());
    footer_->setGeometry(QRectF(0, list.bottom() - 40, w, 40).toRect());
    // The overlay covers the list but not the top bar, so back and refresh can still be tapped
    // during a wait.
    activityIndicatorView_->setGeometry(list.toRect());
    const QSizeF box(160, 110);
    // The position is relative to the overlay, so the list's own offset is not added. On a 320 by
    // 568 screen the overlay is 320 by 524 and the box starts at (80, 207).
    searchDialogView_->setGeometry(
        QRectF((list.width() - box.width()) / 2, (list.height() - box.height()) / 2, box.width(), box.height())
            .toRect());
    const QSize spin = ActivityIndicatorView::sizeForStyle(ActivityIndicatorView::Style::WhiteLarge);
    searchSpinner_->setGeometry(QRect(int(box.width() - spin.width()) / 2, 15, spin.width(), spin.height()));
    btnSearchTitle_->setGeometry(QRectF(5, 15 + spin.height() + 10, box.width() - 10, 30).toRect());
    // The button was created after the spinner and the caption and so lies above them; filling the
    // box with it makes a tap anywhere in the box count.
    btnCancelSearch_->setGeometry(searchDialogView_->rect());

    // Picture panel: tool bar, a square picture area, the time, two buttons.
    vAlarmImageShowView_->setGeometry(QRectF(0, 0, w, h).toRect());
    vAlarmImageBottomToolView_->setGeometry(QRectF(0, 0, w, kToolBarHeight).toRect());
    ivDetailTopBg_->setGeometry(vAlarmImageBottomToolView_->rect());
    lblAlarmDetailTitle_->setGeometry(vAlarmImageBottomToolView_->rect());
    btnCloseAlarmImageShowView_->setGeometry(QRectF(10, (kToolBarHeight - 40) / 2, 40, 40).toRect());
    // The picture area is as high as the screen is wide, and everything below it is placed from
    // that. At 320 by 568 it ends at 44 + 320 = 364, the time row at 424, the save button runs
    // from 434 to 484 and the close button from 494 to 544.
    vAlarmImageContainerView_->setGeometry(QRectF(0, kToolBarHeight, w, w).toRect());
    ivAlarmImageContainer_->setGeometry(vAlarmImageContainerView_->rect());
    const QSize big = ActivityIndicatorView::sizeForStyle(ActivityIndicatorView::Style::WhiteLarge);
    aivGettingLarger_->setGeometry(QRect(int(w - big.width()) / 2, int(w - big.height()) / 2, big.width(), big.height()));
    const double timeY = kToolBarHeight + w;
    lblDetailAlarmTime_->setGeometry(QRectF(0, timeY, w, kTimeRowHeight).toRect());
    const double saveY = timeY + kTimeRowHeight + 10;
    btnSaveAlarmImage_->setGeometry(QRectF(20, saveY, w - 40, 50).toRect());
    const double gap = h < 568 ? 5 : 10;
    btnclosepicture_->setGeometry(QRectF(20, saveY + 50 + gap, w - 40, 50).toRect());

    // The notice: 90 % of the table's width, centred, at its top.
    const double boxW = list.width() * 0.9;
    vAlarmFaceContainer_->setGeometry(
        QRectF(list.x() + (list.width() - boxW) / 2, list.y(), boxW, kNoticeHeight).toRect());
    // For a table 320 wide the box is 288 wide and starts at x 16. The face is 45 high and 56.25
    // wide, so the text begins at 10 + 56.25 + 5 = 71.25, and its two lines of 20 start at y 5 and
    // y 25.
    const double faceH = kNoticeHeight * 0.9;
    const double faceW = faceH * 1.25;
    ivAlarmFace_->setGeometry(QRectF(10, (kNoticeHeight - faceH) / 2, faceW, faceH).toRect());
    const double textX = 10 + faceW + 5;
    const double lineH = 20;
    const double textY = (kNoticeHeight - 2 * lineH) / 2;
    lblAlarmTime_->setGeometry(QRectF(textX, textY, std::max(0.0, boxW - textX), lineH).toRect());
    lblAlarmType_->setGeometry(QRectF(textX, textY + lineH, std::max(0.0, boxW - textX), lineH).toRect());
}

void AlarmMessageListViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    initInterface();
    // The row height depends on the table's height, so the rows are rebuilt, and only after
    // initInterface() has given the table its new size.
    tvMessageList_->reloadData();
}

void AlarmMessageListViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshTexts();
    initInterface();
}

int AlarmMessageListViewController::rowHeightForTableHeight(double tableHeight)
{
    // A fifth of the table's height, kept between 100 and 200: a height of 524 gives 104, 400
    // gives 80 and so 100, and 1200 gives 240 and so 200.
    return std::clamp(int(tableHeight / 5), 100, 200);
}

int AlarmMessageListViewController::firstVisibleRow() const
{
    const int h = rowHeightForTableHeight(tvMessageList_->height());
    // The division rounds down, so a row that is partly scrolled out still counts as the first: at
    // a row height of 104 a scroll value of 250 gives row 2.
    return h > 0 ? tvMessageList_->verticalScrollBar()->value() / h : 0;
}

AlarmMsgTableViewCell *AlarmMessageListViewController::cellAt(int row) const
{
    // The cast gives null when the row has no cell or a widget of another type, so callers test
    // the result before use.
    return qobject_cast<AlarmMsgTableViewCell *>(tvMessageList_->rowAt(row));
}

void AlarmMessageListViewController::showactivityView()
{
    activityIndicatorView_->show();
    activityIndicatorView_->raise();
    searchSpinner_->startAnimating();
    // Raising the overlay puts it above an open picture panel too, so the panel is raised again
    // and the wait stays behind it.
    if (vAlarmImageShowView_->isVisible())
        vAlarmImageShowView_->raise();
}

void AlarmMessageListViewController::hideActivityView()
{
    searchSpinner_->stopAnimating();
    activityIndicatorView_->hide();
}

void AlarmMessageListViewController::toast(const char *key)
{
    ToastView::showToast(window(), L(key), kToastCentre, kToastMs);
}

// --- the new-message notice ---------------------------------------------------

void AlarmMessageListViewController::showNewMessageNotice(const std::shared_ptr<AlarmMessage> &record)
{
    if (!record)
        return;
    lblAlarmTime_->setText(QString::fromStdString(record->strAccureTime.value_or(std::string())));
    if (const std::optional<QString> type = alarmTypeText(record->nAlarmType))
        lblAlarmType_->setText(*type);
    if (!record->imageData.isNull()) {
        ivAlarmFace_->setImage(record->imageData);
        // The record's own picture is not a named image, so the name property is emptied along
        // with it.
        ivAlarmFace_->setProperty("imageName", QString());
    } else {
        setImageNamed(ivAlarmFace_, QStringLiteral("alarm_face.png"));
    }
    // An earlier notice may still be growing, with its box only 20 high, say. Laying out again
    // restores the full 50 before the frame is read as the animation's target.
    initInterface();
    const QRect full = vAlarmFaceContainer_->geometry();
    vAlarmFaceContainer_->show();
    vAlarmFaceContainer_->raise();
    QPointer<QWidget> box(vAlarmFaceContainer_);
    const auto didAnimatStop = [box] {
        // The box is the timer's context object, so Qt drops the call if the box is destroyed
        // during the stay.
        QTimer::singleShot(kNoticeStayMs, box, [box] {
            if (box)
                box->hide();
        });
    };
    if (!Presenter::animationsEnabled()) {
        didAnimatStop();
        return;
    }
    auto *grow = new QVariantAnimation(vAlarmFaceContainer_);
    grow->setDuration(kNoticeGrowMs);
    grow->setStartValue(0.0);
    grow->setEndValue(double(full.height()));
    // Only the height changes while the top edge stays put, so the box unrolls downwards.
    connect(grow, &QVariantAnimation::valueChanged, vAlarmFaceContainer_, [box, full](const QVariant &v) {
        if (box)
            box->setGeometry(full.x(), full.y(), full.width(), int(v.toDouble()));
    });
    connect(grow, &QVariantAnimation::finished, vAlarmFaceContainer_, didAnimatStop);
    // The animation deletes itself at its end, and as a child of the box it also goes if the box
    // is destroyed earlier.
    grow->start(QAbstractAnimation::DeleteWhenStopped);
}

// --- the picture panel ---------------------------------------------------------

void AlarmMessageListViewController::didSelectRow(int row)
{
    // The index is stored even when it is out of range, so every later reader has to check it
    // against the array again.
    nSelectItemIndex_ = row;
    if (row < 0 || size_t(row) >= alarmMessageArray_.size())
        return;
    const std::shared_ptr<AlarmMessage> record = alarmMessageArray_[size_t(row)];
    // A running save turns this button off, so it is turned on again for each newly opened
    // message.
    btnCloseAlarmImageShowView_->setEnabled(true);
    aivGettingLarger_->stopAnimating();
    aivGettingLarger_->hide();
    vAlarmImageShowView_->show();
    vAlarmImageShowView_->raise();
    lblDetailAlarmTime_->setText(QString::fromStdString(record->strAccureTime.value_or(std::string())));
    const QImage &picture = record->imageData;
    // Both sides must reach the full size. In this case neither the generation nor nAlarmID_
    // changes, so a fetch begun for an earlier message can still finish and fill that message's
    // record.
    if (!picture.isNull() && picture.width() >= kFullPictureWidth && picture.height() >= kFullPictureHeight) {
        btnSaveAlarmImage_->setEnabled(true);
    } else {
        // Raising the counter makes earlier requests stale: if it goes from 4 to 5, a worker that
        // carries 4 fails its comparison from then on.
        const int32_t generation = ++*nGetLargeImageID_;
        aivGettingLarger_->show();
        aivGettingLarger_->raise();
        aivGettingLarger_->startAnimating();
        btnSaveAlarmImage_->setEnabled(false);
        nAlarmID_ = record->nSaveID;
        AlarmPictureRequest request;
        request.devID = state_->nDevID;
        // The request carries the values the worker needs, so that it does not have to read the
        // screen's fields, which the next tap may change.
        request.alarmID = nAlarmID_;
        request.generation = generation;
        request.usr = strUsername_;
        request.pwd = strPassword_;
        request.hasPosition = record->hasPosition;
        request.alarmTime = record->llAlarmTime;
        request.imageIP = record->strImageIP;
        request.version = record->nAlarmLevel;
        QPointer<AlarmMessageListViewController> self(this);
        const std::shared_ptr<std::atomic<int32_t>> current = nGetLargeImageID_;
        AlarmPictureWorker::start(
            request, state_->usingAlarmSeverIndex,
            [current](int32_t g) { return current->load() == g; },
            [self](const AlarmPictureResult &result) {
                if (self)
                    self->GetLargeAlarmImageResult(result);
            });
    }
    // Set in both cases: while a fetch runs, the small picture, or none, stands in the panel in
    // place of the one shown for the previous message.
    ivAlarmImageContainer_->setImage(picture);
}

void AlarmMessageListViewController::GetLargeAlarmImageResult(const AlarmPictureResult &result)
{
    aivGettingLarger_->stopAnimating();
    aivGettingLarger_->hide();
    // Whether the panel still shows the message this result was fetched for
    // (a result the user closed the panel on, or moved past, is not told).
    const bool awaited = result.generation == *nGetLargeImageID_ && result.devID == state_->nDevID
        && result.alarmID == nAlarmID_ && vAlarmImageShowView_->isVisible() && nSelectItemIndex_ >= 0
        && size_t(nSelectItemIndex_) < alarmMessageArray_.size()
        && alarmMessageArray_[size_t(nSelectItemIndex_)]->nSaveID == result.alarmID;
    // The store is captured by its own shared pointer, so the callback that writes the encoded
    // picture needs nothing from the screen.
    const std::shared_ptr<DataBaseManager> store = databaseManager_;
    const std::optional<AlarmPictureRendered> rendered = AlarmPictureWorker::apply(result, *nGetLargeImageID_,
        state_->nDevID, nAlarmID_, devicePixelRatioF(),
        [store](int32_t devID, int32_t alarmID, const QByteArray &encoded) {
            store->updataAlarmInfoImage(devID, alarmID, encoded);
        });
    // Counted before the check below, so results without a usable picture are counted too.
    ++delivered_;
    if (!rendered) {
        // No picture came, or none that decodes: the spinner does not just
        // stop without a word.
        if (awaited)
            toast(kPictureFailed);
        return;
    }
    // The record is found by its save id and device id, not by the row that was tapped, because
    // the list may have changed during the fetch: a message tapped at row 0 may by now stand at
    // row 2.
    for (const std::shared_ptr<AlarmMessage> &record : alarmMessageArray_)
        if (record->nSaveID == result.alarmID && record->nDevID == result.devID)
            record->imageData = rendered->image;
    // The panel may show another message by now (one whose picture needed
    // no fetch): the full picture then goes only into its record and row.
    const bool shownInPanel = nSelectItemIndex_ >= 0 && size_t(nSelectItemIndex_) < alarmMessageArray_.size()
        && alarmMessageArray_[size_t(nSelectItemIndex_)]->nSaveID == result.alarmID;
    if (shownInPanel) {
        ivAlarmImageContainer_->setImage(rendered->image);
        btnSaveAlarmImage_->setEnabled(true);
    }
    // All cells present are filled again, which spares looking up the row the record now has.
    for (int row = 0; row < tvMessageList_->rowCount(); ++row)
        if (AlarmMsgTableViewCell *cell = cellAt(row))
            cell->SetParam(alarmMessageArray_[size_t(row)]);
}

// The generation is not raised here, so a result that still arrives is not stale by its number
// alone. GetLargeAlarmImageResult() therefore also tests whether the panel is visible before it
// reports a failure.
void AlarmMessageListViewController::onClosePictureViewCLick()
{
    vAlarmImageShowView_->hide();
    AlarmPictureWorker::cancel();
}

void AlarmMessageListViewController::onSavePictureCLick()
{
    // Both buttons go off before the save begins, so a second tap cannot start another save of the
    // same picture. The bar's button comes back when the save ends or when there is nothing to
    // save.
    btnCloseAlarmImageShowView_->setEnabled(false);
    btnSaveAlarmImage_->setEnabled(false);
    const int row = nSelectItemIndex_;
    // With no valid row or no picture no callback will come, so the bar's button has to be turned
    // on again here.
    if (row < 0 || size_t(row) >= alarmMessageArray_.size() || alarmMessageArray_[size_t(row)]->imageData.isNull()) {
        btnCloseAlarmImageShowView_->setEnabled(true);
        return;
    }
    QPointer<AlarmMessageListViewController> self(this);
    // The save may outlast the screen, so the callback holds a guarded pointer and does nothing
    // once the screen is gone.
    platform::PhotoAlbum::saveImage(alarmMessageArray_[size_t(row)]->imageData, [self](bool ok, const QString &) {
        if (!self)
            return;
        // A save that ends with an error is told as a failure too; the save
        // button stays off until a picture is shown anew.
        self->toast(ok ? "noticeFileSaveToAlbums" : "noticeScreenshotFail");
        self->btnCloseAlarmImageShowView_->setEnabled(true);
        ++self->savesFinished_;
    });
}

// --- the pull-up footer ----------------------------------------------------------

bool AlarmMessageListViewController::eventFilter(QObject *watched, QEvent *event)
{
    QScrollBar *bar = tvMessageList_->verticalScrollBar();
    // A list too short to scroll has both value and maximum at 0 and so counts as being at its
    // end, which lets it be pulled as well.
    const bool atEnd = bar->value() >= bar->maximum();
    switch (event->type()) {
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const int dy = wheel->angleDelta().y();
        // One usual wheel notch is 120 units and adds 20 to the pull, a half notch 10. A turn the
        // other way, or one made before the end is reached, starts the count afresh.
        if (dy < 0 && atEnd)
            pulled(pull_ + (-dy) / 120.0 * 20);
        else
            pull_ = 0;
        break;
    }
    case QEvent::MouseButtonPress:
        dragging_ = true;
        // Global coordinates are used because the events come from different widgets, and the rows
        // move under the pointer as the list scrolls.
        dragFrom_ = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        pull_ = 0;
        break;
    case QEvent::MouseMove:
        // The distance is measured from the press, not from where the end was reached: pressed at
        // y 500 and now at y 430 gives 70, even if part of that way scrolled the list. A downward
        // drag gives 0.
        if (dragging_ && atEnd)
            pull_ = std::max(0.0, double(dragFrom_.y() - static_cast<QMouseEvent *>(event)->globalPosition().toPoint().y()));
        break;
    case QEvent::MouseButtonRelease:
        if (dragging_) {
            dragging_ = false;
            // The distance is copied and the state cleared before the fetch starts, so that the
            // next drag begins from zero whatever the fetch does.
            const double distance = pull_;
            pull_ = 0;
            if (distance >= kPullThreshold) {
                StartGetMoreHistoryMessage();
                return true; // a pull is no tap
            }
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Takes the new total of the wheel's pull, not a step. On reaching the threshold it is set back to
// 0 before the fetch, so another fetch by wheel needs a whole new pull.
void AlarmMessageListViewController::pulled(double distance)
{
    pull_ = distance;
    if (pull_ >= kPullThreshold) {
        pull_ = 0;
        StartGetMoreHistoryMessage();
    }
}

// The flag and the label are cleared together, so the label does not go on covering the table's
// lowest 40 pixels once the loading is over.
void AlarmMessageListViewController::endFooterRefreshing()
{
    footerRefreshing_ = false;
    footer_->hide();
}
