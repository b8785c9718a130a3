/*
 * Builds the panel on which a device's clock is read and set: a strip with the device's time, rows
 * for date, time and zone, and two save buttons. It starts in a loading state; showReading fills
 * it from a DateTimeInfo and reveals the controls. A tap on a row opens an overlay on the
 * top-level window, and confirming there changes only the row's text and the panel's own state.
 * The save buttons emit saveRequested, and recordToSend turns the current state into the record
 * for the device. Zones are held as list rows, 0 to 12 for west to zero and up to 24 for east,
 * with -1 for unknown, and are converted to hour offsets at the edges.
 */
#include "app/config/DatetimeConfigView.h"

#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIDatePicker.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"

#include "platform/Clock.h"

#include <QListWidget>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

const QColor kAccent(0, 129, 226);
const QColor kLine(210, 210, 210);
// Joined by a space, these two must match the "yyyy-MM-dd HH:mm:ss" with which
// ShowDateTimeSelectView parses the rows' texts. If they drift apart, parsing fails and the picker
// opens at the present time instead of the shown one.
const char *const kDateFormat = "yyyy-MM-dd";
const char *const kTimeFormat = "HH:mm:ss";

// The parent owns the returned widget, so callers may ignore the result.
QWidget *line(QWidget *parent, const QRect &frame)
{
    auto *l = new QWidget(parent);
    fillBackground(l, kLine);
    l->setGeometry(frame);
    return l;
}

} // namespace

// --- the clock view and the rows ---------------------------------------------

UIWQDateTimeActiveView::UIWQDateTimeActiveView(QWidget *parent)
    : QWidget(parent)
    , lblTitle_(new UILabel(this))
    , lblContent_(new UILabel(this))
{
    fillBackground(this, QColor(160, 160, 160));
    for (UILabel *l : { lblTitle_, lblContent_ }) {
        l->setFont(systemFontOfSize(15));
        l->setTextColor(Qt::white);
        l->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setAdjustsFontSizeToFitWidth(true);
    }
    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    lblContent_->setObjectName(QStringLiteral("lblContent"));
}

void UIWQDateTimeActiveView::setTitle(const QString &title)
{
    lblTitle_->setText(title);
}

void UIWQDateTimeActiveView::setDateTime(const QString &text)
{
    lblContent_->setText(text);
}

void UIWQDateTimeActiveView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    lblTitle_->setGeometry(15, 0, int(w * 0.3), height());
    // QRect::right() is the last column inside the rectangle, hence the + 1. At a width of 320 the
    // title takes 15 to 110, the content starts at 111 and is 194 wide, which leaves a margin of
    // 15 on the right.
    const int x = lblTitle_->geometry().right() + 1;
    lblContent_->setGeometry(x, 0, std::max(0, w - 15 - x), height());
}

UIWQDatetimeItemView::UIWQDatetimeItemView(QWidget *parent)
    : QWidget(parent)
    , lblTitle_(new UILabel(this))
    , lblContent_(new UILabel(this))
    , ivGo_(new UIImageView(this))
    , btnAction_(new UIButton(this))
{
    fillBackground(this, Qt::white);
    for (UILabel *l : { lblTitle_, lblContent_ }) {
        l->setFont(systemFontOfSize(18));
        l->setTextColor(Qt::black);
    }
    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    lblTitle_->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblContent_->setObjectName(QStringLiteral("lblContent"));
    lblContent_->setTextAlignment(Qt::AlignCenter);
    lblContent_->setAdjustsFontSizeToFitWidth(true);
    setImageNamed(ivGo_, QStringLiteral("icon_go.png"));
    btnAction_->setObjectName(QStringLiteral("btnAction"));
    // The block is looked up at the time of the click, so it can be set or replaced after
    // construction; without one a click does nothing.
    connect(btnAction_, &QAbstractButton::clicked, this, [this] {
        if (onActionClickBlock_)
            onActionClickBlock_();
    });
}

void UIWQDatetimeItemView::setTitle(const QString &title)
{
    lblTitle_->setText(title);
}

void UIWQDatetimeItemView::setContent(const QString &content)
{
    lblContent_->setText(content);
}

QString UIWQDatetimeItemView::getContent() const
{
    return lblContent_->text();
}

void UIWQDatetimeItemView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    lblTitle_->setGeometry(15, 0, int(w * 0.3), h);
    // The arrow's box is a square as high as the row. With a row of 320 by 50 it starts at 255,
    // and the content gets the 144 pixels from 111 up to it.
    ivGo_->setGeometry(w - 15 - h, 0, h, h);
    const int x = lblTitle_->geometry().right() + 1;
    lblContent_->setGeometry(x, 0, std::max(0, ivGo_->x() - x), h);
    btnAction_->setGeometry(0, 0, w, h);
    // The button spans the whole row and has to lie above the labels and the arrow, so that a tap
    // anywhere on the row reaches it.
    btnAction_->raise();
}

// --- the panel -------------------------------------------------------------------

QStringList DatetimeConfigView::timeZoneKeys()
{
    // The order is a contract: 12 west down to 1 west, zero, then 1 to 12 east, 25 keys in all.
    // Row i stands for the offset i - 12, and both rowOfZone and recordToSend rely on that.
    QStringList keys;
    for (int h = 12; h >= 1; --h)
        keys << QStringLiteral("lblTimeZoneW%1").arg(h);
    keys << QStringLiteral("lblTimeZoneZero");
    for (int h = 1; h <= 12; ++h)
        keys << QStringLiteral("lblTimeE%1").arg(h);
    return keys;
}

// Picks the row to scroll to, or -1 when the whole list fits. Rows near an end snap to that end:
// with 8 visible rows, half is 4, so index 3 gives 0, index 4 stays 4, and kZoneCount - 3 gives
// the last row.
int DatetimeConfigView::zoneListScrollRow(int visibleRows, int index)
{
    if (visibleRows > kZoneCount - 1)
        return -1;
    // Divided as a double so that an odd count keeps its half: 7 rows give 3.5, and index 3 still
    // snaps to the top.
    const double half = visibleRows / 2.0;
    if (index < half)
        return 0;
    if (kZoneCount - index < half)
        return kZoneCount - 1;
    return index;
}

// Whole hours from -12 to 12 map to rows 0 to 24: -12 gives 0, 0 gives 12, 8 gives 20. Other
// values give -1, which zoneLabel shows as the unknown zone.
int DatetimeConfigView::rowOfZone(int32_t zone)
{
    return zone >= -12 && zone <= 12 ? int(zone) + 12 : -1;
}

DatetimeConfigView::DatetimeConfigView(QWidget *parent)
    : ConfigPanelView(QStringLiteral("datetimeConfigView"), "lblDatetimeSetting", QStringLiteral("btnTimeBack"), parent)
    , dtaDevCurrentTime_(new UIWQDateTimeActiveView(this))
    , table_(new QWidget(this))
{
    dtaDevCurrentTime_->setObjectName(QStringLiteral("dtaDevCurrentTime"));
    table_->setObjectName(QStringLiteral("datetimeTableView"));
    fillBackground(table_, Qt::white);
    // The rows are children of table_, so hiding or moving the table takes them along, and their
    // geometry is relative to it.
    auto row = [this](const char *name) {
        auto *r = new UIWQDatetimeItemView(table_);
        r->setObjectName(QString::fromLatin1(name));
        return r;
    };
    dtiDate_ = row("dtiDate");
    dtiTime_ = row("dtiTime");
    dtiZone_ = row("dtiZone");
    dtiDate_->setOnActionClickBlock([this] { ShowDateTimeSelectView(PickerMode::Date); });
    dtiTime_->setOnActionClickBlock([this] { ShowDateTimeSelectView(PickerMode::Time); });
    dtiZone_->setOnActionClickBlock([this] { showTimeZoneSelectView(); });

    ViewFactory *factory = ViewFactory::mainFactory();
    btnTimeSave_ = factory->solidButtonWithFrame(QRectF(0, 0, 280, 50), L("btnSave"), this);
    btnTimeSave_->setObjectName(QStringLiteral("btnTimeSave"));
    btnSynAsPhoneTime_ = factory->solidButtonWithFrame(QRectF(0, 0, 280, 50), L("lblTimeSyncPhoneTime"), this);
    btnSynAsPhoneTime_->setObjectName(QStringLiteral("btnSynAsPhoneTime"));
    // The panel sends nothing itself. The flag tells the receiver which button was pressed: false
    // for the values in the rows, true for the phone's time.
    connect(btnTimeSave_, &QAbstractButton::clicked, this, [this] { emit saveRequested(false); });
    connect(btnSynAsPhoneTime_, &QAbstractButton::clicked, this, [this] { emit saveRequested(true); });

    // Has to follow the creation of rows and buttons, because it ends in retitle, which writes to
    // them; showLoading likewise hides and lays them out.
    initTimeZoneArray();
    showLoading();
}

void DatetimeConfigView::initTimeZoneArray()
{
    // Cleared first so that a repeated call, for instance after a language change, does not append
    // a second set of 25 labels.
    timeZoneArray_.clear();
    for (const QString &key : timeZoneKeys())
        timeZoneArray_ << L(key);
    retitle();
}

// Only captions and the zone label are rewritten; the date and time texts stay, so the user's
// picks survive. The zone label is taken from timeZoneArray_, so new translations of it need
// initTimeZoneArray, which refills the array and then calls this.
void DatetimeConfigView::retitle()
{
    dtaDevCurrentTime_->setTitle(L("lblTimeDeviceTime"));
    dtiDate_->setTitle(L("lblTimeDateSetting"));
    dtiTime_->setTitle(L("lblTimeTimeSetting"));
    dtiZone_->setTitle(L("lblTimeZoneSetting"));
    dtiZone_->setContent(zoneLabel(nSelectTimeZoneIndex_));
    btnTimeSave_->setTitle(L("btnSave"));
    btnSynAsPhoneTime_->setTitle(L("lblTimeSyncPhoneTime"));
}

QString DatetimeConfigView::zoneLabel(int index) const
{
    // The bounds test covers the -1 of an unknown zone as well as an array that is not filled yet.
    return index >= 0 && index < timeZoneArray_.size() ? timeZoneArray_[index] : L("lblTimeZoneUnknown");
}

void DatetimeConfigView::showLoading()
{
    // Cleared before the layout below, which reads it and hides the zone row until a reading
    // reports a settable zone.
    bTimeZoneEnable_ = false;
    for (QWidget *w : { static_cast<QWidget *>(dtaDevCurrentTime_), table_, static_cast<QWidget *>(btnTimeSave_),
             static_cast<QWidget *>(btnSynAsPhoneTime_) })
        w->hide();
    SetDateTimeConfigViewFrame();
}

QDateTime DatetimeConfigView::presentTime()
{
    // The platform clock counts in seconds with a fraction, while Qt wants whole milliseconds;
    // rounding keeps 1.2346 s at 1235 ms where a plain cast would cut it to 1234. The result is in
    // local time.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(platform::Clock::now() * 1000)));
}

void DatetimeConfigView::showReading(const DateTimeInfo &reading)
{
    for (QWidget *w : { static_cast<QWidget *>(dtaDevCurrentTime_), table_, static_cast<QWidget *>(btnTimeSave_),
             static_cast<QWidget *>(btnSynAsPhoneTime_) })
        w->show();
    // A reading without a time text leaves the strip blank.
    dtaDevCurrentTime_->setDateTime(QString::fromStdString(reading.strDateTime.value_or(std::string())));
    bTimeZoneEnable_ = reading.bTimeZoneEnable;
    nSelectTimeZoneIndex_ = rowOfZone(reading.nTimeZone);
    // The rows start from the phone's present time, not from the device's; the device's own time
    // appears only in the strip above.
    const QDateTime now = presentTime();
    dtiDate_->setContent(now.toString(QString::fromLatin1(kDateFormat)));
    dtiTime_->setContent(now.toString(QString::fromLatin1(kTimeFormat)));
    // A new reading discards earlier picks, so until the user picks again recordToSend uses the
    // moment of sending, not the texts just written.
    datePicked_ = timePicked_ = false;
    dtiZone_->setContent(zoneLabel(nSelectTimeZoneIndex_));
    // Comes after bTimeZoneEnable_ is set, since that decides between two and three rows and so
    // where the buttons go.
    SetDateTimeConfigViewFrame();
}

void DatetimeConfigView::showDeviceTime(const QString &text)
{
    // Touches only the strip, so it can be called repeatedly without disturbing picks in the rows.
    dtaDevCurrentTime_->setDateTime(text);
}

std::shared_ptr<DateTimeInfo> DatetimeConfigView::recordToSend(bool phoneTime, int32_t dateType) const
{
    auto r = std::make_shared<DateTimeInfo>();
    r->nDateType = dateType;
    // Taken once, so that date and time come from the same instant and cannot fall on either side
    // of midnight.
    const QDateTime now = presentTime();
    if (phoneTime) {
        // For the phone's time the caller's dateType is replaced by 0, and the rows, the picks and
        // bTimeZoneEnable_ play no part.
        r->nDateType = 0;
        r->strDateTime = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        r->bTimeZoneEnable = true;
        r->nTimeZone = kPhoneTimeZone;
        return r;
    }
    // A row the user did not pick stands for the present moment.
    const QString date = datePicked_ ? dtiDate_->getContent() : now.toString(QString::fromLatin1(kDateFormat));
    // Each row is decided on its own. If only the date 2024-03-05 was picked and it is now
    // 10:15:30, the record says "2024-03-05 10:15:30".
    const QString time = timePicked_ ? dtiTime_->getContent() : now.toString(QString::fromLatin1(kTimeFormat));
    r->strDateTime = QStringLiteral("%1 %2").arg(date, time).toStdString();
    // The zone goes only to a device that reported a settable one, and only
    // when the page knows which zone it is.
    r->bTimeZoneEnable = bTimeZoneEnable_ && nSelectTimeZoneIndex_ >= 0;
    // The inverse of rowOfZone: row 20 becomes 8, row 0 becomes -12. Since 0 is also a real zone,
    // bTimeZoneEnable is what tells a zone that was left out from zone zero.
    r->nTimeZone = r->bTimeZoneEnable ? nSelectTimeZoneIndex_ - 12 : 0;
    return r;
}

void DatetimeConfigView::resizeEvent(QResizeEvent *event)
{
    ConfigPanelView::resizeEvent(event);
    SetDateTimeConfigViewFrame();
}

void DatetimeConfigView::SetDateTimeConfigViewFrame()
{
    // The strip is as high as the tool bar and sits right below it, so everything further down
    // moves with the bar's height.
    const int bar = toolBar()->height();
    const int w = width();
    dtaDevCurrentTime_->setGeometry(0, bar, w, bar);
    const int rows = bTimeZoneEnable_ ? 3 : 2;
    // QRect::bottom() is the last row inside, so + 1 gives the true edge and 15 is the gap. With a
    // bar of 64 the strip covers 64 to 127 and the table starts at 143.
    const int tableTop = dtaDevCurrentTime_->geometry().bottom() + 1 + 15;
    table_->setGeometry(0, tableTop, w, int(rows * kRowHeight));
    dtiDate_->setGeometry(0, 0, w, int(kRowHeight));
    dtiTime_->setGeometry(0, int(kRowHeight), w, int(kRowHeight));
    dtiZone_->setGeometry(0, int(2 * kRowHeight), w, int(kRowHeight));
    dtiZone_->setVisible(bTimeZoneEnable_);
    // Measured from the table's edge, so the buttons move up by one row when the zone row is
    // absent.
    const int saveTop = table_->geometry().bottom() + 1 + 30;
    btnTimeSave_->setGeometry(20, saveTop, w - 40, 50);
    btnSynAsPhoneTime_->setGeometry(20, saveTop + 50 + 20, w - 40, 50);
}

// --- overlays ------------------------------------------------------------------

QWidget *DatetimeConfigView::overlayHost() const
{
    // The overlays belong to the top-level window so that they cover more than this panel. They
    // are not the panel's children, which is why closing them has to delete them explicitly.
    return window();
}

UIButton *DatetimeConfigView::overlayButton(QWidget *parent, const char *name, const char *titleKey)
{
    auto *b = new UIButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setTitle(L(titleKey));
    b->setTitleColor(Qt::black);
    b->setTitleColor(kAccent, UIButton::State::Highlighted);
    return b;
}

void DatetimeConfigView::ShowDateTimeSelectView(PickerMode mode)
{
    // At most one picker overlay is kept: one that is still open is dropped before the members are
    // pointed at the new one.
    if (datetimeSelectView_)
        datetimeSelectView_->deleteLater();
    // Remembered because HideDateTimeSelectView needs it to know which row receives the picked
    // value.
    pickerMode_ = mode;
    QWidget *host = overlayHost();
    auto *overlay = new QWidget(host);
    datetimeSelectView_ = overlay;
    overlay->setObjectName(QStringLiteral("datetimeSelectView"));
    overlay->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names this one object, so the translucent background does not spread to the
    // container and controls inside.
    overlay->setStyleSheet(QStringLiteral("#datetimeSelectView { background: rgba(64, 64, 64, 230); }"));
    overlay->setGeometry(host->rect());

    // Four fifths of the window but no more than 300: a window 360 wide gives 288, one 400 wide
    // gives 300.
    const int w = int(std::min(0.8 * overlay->width(), 300.0));
    // Title 50, picker 150, buttons 50 and a dividing line of 1, which is why the line sits at 200
    // and the buttons start at 201.
    const int h = 50 + 150 + 50 + 1;
    auto *container = new QWidget(overlay);
    container->setObjectName(QStringLiteral("datetimeContainerView"));
    fillBackground(container, Qt::white);
    container->setGeometry((overlay->width() - w) / 2, (overlay->height() - h) / 2, w, h);
    lblDatetime_ = new UILabel(container);
    lblDatetime_->setObjectName(QStringLiteral("lblDatetime"));
    fillBackground(lblDatetime_, kAccent);
    lblDatetime_->setTextColor(Qt::white);
    lblDatetime_->setFont(systemFontOfSize(18));
    lblDatetime_->setTextAlignment(Qt::AlignCenter);
    lblDatetime_->setGeometry(0, 0, w, 50);
    lblDatetime_->setText(L(mode == PickerMode::Time ? "lblPickerTime" : "lblSelectedDate"));
    datePicker_ = new UIDatePicker(container);
    datePicker_->setObjectName(QStringLiteral("datePicker"));
    datePicker_->setDatePickerMode(mode == PickerMode::Time ? UIDatePicker::Mode::Time : UIDatePicker::Mode::Date);
    datePicker_->setGeometry(0, 50, w, 150);
    // The rows' texts as the picker's start.
    const QDateTime shown = QDateTime::fromString(
        QStringLiteral("%1 %2").arg(dtiDate_->getContent(), dtiTime_->getContent()), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The texts do not parse while the rows are still empty, that is before the first reading; the
    // picker then opens at the present time.
    datePicker_->setDate(shown.isValid() ? shown : presentTime());
    connect(datePicker_, &UIDatePicker::dateChanged, this, [this] {
        lblDatetime_->setText(L(pickerMode_ == PickerMode::Time ? "lblPickerTime" : "lblSelectedDate"));
    });
    line(container, QRect(0, 200, w, 1));
    btnTimeSelectCancel_ = overlayButton(container, "btnTimeSelectCancel", "btnCancel");
    btnTimeSelectCancel_->setGeometry(0, 201, w / 2, 50);
    btnTimeSelectOK_ = overlayButton(container, "btnTimeSelectOK", "btnOK");
    // The remainder is computed from w, not halved again, so an odd width loses no pixel: 289
    // splits into 144, a line of 1 and 144.
    btnTimeSelectOK_->setGeometry(w / 2 + 1, 201, w - w / 2 - 1, 50);
    line(container, QRect(w / 2, 201, 1, 50));
    connect(btnTimeSelectCancel_, &QAbstractButton::clicked, this, [this] { HideDateTimeSelectView(false); });
    connect(btnTimeSelectOK_, &QAbstractButton::clicked, this, [this] { HideDateTimeSelectView(true); });
    overlay->show();
    overlay->raise();
}

void DatetimeConfigView::HideDateTimeSelectView(bool confirmed)
{
    if (!datetimeSelectView_)
        return;
    // Only the row that the picker was opened for changes and is marked as picked. Cancel leaves
    // text and flags alone, so an unpicked row goes on following the present moment.
    if (confirmed) {
        const QDateTime picked = datePicker_->date();
        if (pickerMode_ == PickerMode::Date) {
            dtiDate_->setContent(picked.toString(QString::fromLatin1(kDateFormat)));
            datePicked_ = true;
        } else {
            dtiTime_->setContent(picked.toString(QString::fromLatin1(kTimeFormat)));
            timePicked_ = true;
        }
    }
    datetimeSelectView_->hide();
    // This runs inside the click of a button that is a child of the overlay, so deletion waits for
    // the event loop; deleting at once would destroy the button while it is still emitting.
    datetimeSelectView_->deleteLater();
    datetimeSelectView_ = nullptr;
    // The picker, label and buttons are deleted with the overlay, so their pointers are cleared
    // along with it.
    datePicker_ = nullptr;
    lblDatetime_ = nullptr;
    btnTimeSelectOK_ = btnTimeSelectCancel_ = nullptr;
    raise();
}

void DatetimeConfigView::showTimeZoneSelectView()
{
    if (vTimeZoneListView_)
        vTimeZoneListView_->deleteLater();
    QWidget *host = overlayHost();
    auto *overlay = new QWidget(host);
    vTimeZoneListView_ = overlay;
    overlay->setObjectName(QStringLiteral("vTimeZoneListView"));
    overlay->setGeometry(host->rect());
    auto *bg = new QWidget(overlay);
    bg->setObjectName(QStringLiteral("ivTimeZoneListViewBG"));
    bg->setAttribute(Qt::WA_StyledBackground, true);
    // The shade is a separate widget behind the container, again selected by name so that only it
    // is tinted.
    bg->setStyleSheet(QStringLiteral("#ivTimeZoneListViewBG { background: rgba(0, 0, 0, 150); }"));
    bg->setGeometry(overlay->rect());

    const int w = int(std::min(0.85 * overlay->width(), 320.0));
    const int h = int(0.6 * overlay->height());
    auto *container = new QWidget(overlay);
    container->setObjectName(QStringLiteral("vTimeZoneListViewContainer"));
    fillBackground(container, Qt::white);
    container->setGeometry((overlay->width() - w) / 2, (overlay->height() - h) / 2, w, h);
    auto *top = new QWidget(container);
    top->setObjectName(QStringLiteral("vTimeZoneListTop"));
    fillBackground(top, kAccent);
    top->setGeometry(0, 0, w, 50);
    auto *title = new UILabel(top);
    title->setObjectName(QStringLiteral("lblTimeZoneList"));
    title->setTextColor(Qt::white);
    title->setFont(systemFontOfSize(18));
    title->setTextAlignment(Qt::AlignCenter);
    title->setText(L("lblTimeZoneList"));
    title->setGeometry(50, 0, std::max(0, w - 100), 50);
    auto *back = new UIButton(top);
    back->setObjectName(QStringLiteral("btnTimeZoneBack"));
    setImageNamed(back, QStringLiteral("btnBackNormal.png"));
    setImageNamed(back, QStringLiteral("btnBackPressed.png"), UIButton::State::Highlighted);
    back->setGeometry(0, 0, 50, 50);
    // Back leaves the list as cancel does.
    connect(back, &QAbstractButton::clicked, this, [this] { CancelTimeZoneSelect(); });

    tvTimeZoneTableView_ = new QListWidget(container);
    tvTimeZoneTableView_->setObjectName(QStringLiteral("tvTimeZoneTableView"));
    tvTimeZoneTableView_->setFrameShape(QFrame::NoFrame);
    tvTimeZoneTableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tvTimeZoneTableView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tvTimeZoneTableView_->setFont(systemFontOfSize(16));
    // What remains between the header of 50 and the line and buttons, 51 together; never negative
    // in a very low window.
    tvTimeZoneTableView_->setGeometry(0, 50, w, std::max(0, h - 50 - 50 - 1));
    for (const QString &label : timeZoneArray_) {
        auto *item = new QListWidgetItem(label, tvTimeZoneTableView_);
        item->setSizeHint(QSize(w, int(kZoneRowHeight)));
    }
    // Taps change only this working copy, so cancel has nothing to undo, and OK without a tap
    // confirms the zone that was already set.
    tempSelectTimeZoneIndex_ = nSelectTimeZoneIndex_;
    // An unknown zone, -1, fails this test and no row is preselected.
    if (nSelectTimeZoneIndex_ >= 0 && nSelectTimeZoneIndex_ < tvTimeZoneTableView_->count())
        tvTimeZoneTableView_->setCurrentRow(nSelectTimeZoneIndex_);
    connect(tvTimeZoneTableView_, &QListWidget::itemClicked, this,
        [this](QListWidgetItem *item) { selectZoneRow(tvTimeZoneTableView_->row(item)); });

    line(container, QRect(0, h - 51, w, 1));
    btnCancelTimeZoneSelect_ = overlayButton(container, "btnCancelTimeZoneSelect", "btnCancel");
    btnCancelTimeZoneSelect_->setGeometry(0, h - 50, w / 2, 50);
    btnConfirmTimeZoneSelect_ = overlayButton(container, "btnConfirmTimeZoneSelect", "btnOK");
    btnConfirmTimeZoneSelect_->setGeometry(w / 2 + 1, h - 50, w - w / 2 - 1, 50);
    line(container, QRect(w / 2, h - 50, 1, 50));
    connect(btnCancelTimeZoneSelect_, &QAbstractButton::clicked, this, [this] { CancelTimeZoneSelect(); });
    connect(btnConfirmTimeZoneSelect_, &QAbstractButton::clicked, this, [this] { ConfirmTimeZoneSelect(); });
    overlay->show();
    overlay->raise();

    // Scrolled so that the selected zone shows, without animation.
    const int visible = tvTimeZoneTableView_->height() / int(kZoneRowHeight);
    // An unknown zone counts as row 0 here, so the list opens at its top. The -1 that comes back
    // when all rows fit means no scrolling.
    const int target = zoneListScrollRow(visible, std::max(0, nSelectTimeZoneIndex_));
    if (target >= 0)
        tvTimeZoneTableView_->scrollToItem(tvTimeZoneTableView_->item(target), QAbstractItemView::EnsureVisible);
}

void DatetimeConfigView::selectZoneRow(int row)
{
    // The bound is the label array, not the list widget, so the check also works when no list is
    // open.
    if (row < 0 || row >= timeZoneArray_.size())
        return;
    tempSelectTimeZoneIndex_ = row;
    if (tvTimeZoneTableView_ && vTimeZoneListView_)
        tvTimeZoneTableView_->setCurrentRow(row);
}

void DatetimeConfigView::ConfirmTimeZoneSelect()
{
    // Changes the panel only; the device learns of the new zone when a later save builds its
    // record.
    nSelectTimeZoneIndex_ = tempSelectTimeZoneIndex_;
    dtiZone_->setContent(zoneLabel(nSelectTimeZoneIndex_));
    hideTimeZoneSelectView();
}

void DatetimeConfigView::CancelTimeZoneSelect()
{
    hideTimeZoneSelectView();
}

void DatetimeConfigView::hideTimeZoneSelectView()
{
    // Confirm and cancel both end here, inside a click from the overlay itself, hence the deferred
    // deletion.
    if (vTimeZoneListView_) {
        vTimeZoneListView_->hide();
        vTimeZoneListView_->deleteLater();
    }
    vTimeZoneListView_ = nullptr;
    tvTimeZoneTableView_ = nullptr;
    btnConfirmTimeZoneSelect_ = btnCancelTimeZoneSelect_ = nullptr;
    raise();
    SetDateTimeConfigViewFrame();
    // Emitted last, when the pointers are cleared and the layout is done, so a slot finds the list
    // closed. It is sent after confirm and cancel alike and does not say which it was.
    emit zoneListClosed();
}
