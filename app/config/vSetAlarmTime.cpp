/*
 * Lets the user choose between an all-day alarm and a list of custom time ranges, and edit that
 * list. The view works on its own copy of the ranges, dataArr_, with one cell for each range in
 * the same order. Adding a range takes two pickers, begin and then end, on one shared veil, and
 * the range is stored only after the second. Mode taps, additions and deletions are passed to the
 * change block with the mode, the list and whether it is open, while setIsallday() and
 * setDataArr() update the view without running it.
 */
#include "app/config/vSetAlarmTime.h"

#include "app/config/AlarmMenuItem.h"
#include "app/config/alarmSettingCell.h"
#include "app/widgets/DatePickerView.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"

#include <QResizeEvent>

namespace {

const QString kChecked = QStringLiteral("btn_setting_checked.png");
const QString kUnchecked = QStringLiteral("btn_setting_uncheck.png");
const QString kArrowOpen = QStringLiteral("btn_pb_drop_flag_normal.png");
const QString kArrowClosed = QStringLiteral("icon_go.png");
constexpr int kFailToastMs = 3000;

// Builds a white menu row as a child of the parent, which therefore deletes it.
AlarmMenuItem *row(QWidget *parent, const QString &name, const QString &face, const char *key)
{
    auto *item = new AlarmMenuItem(parent);
    item->setObjectName(name);
    fillBackground(item, Qt::white);
    item->setParamFace(face, L(key));
    return item;
}

double secondsOf(const QDateTime &t)
{
    return double(t.toSecsSinceEpoch());
}

} // namespace

vSetAlarmTime *vSetAlarmTime::AlarmviewWithframe(const QRect &frame, QWidget *parent)
{
    auto *view = new vSetAlarmTime(parent);
    view->setGeometry(frame);
    return view;
}

vSetAlarmTime::vSetAlarmTime(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AlarmTimeView"));
    btnAllday_ = row(this, QStringLiteral("btnAllday"), kChecked, "str_alarm_all_day");
    // The all-day row has no list to open, so its arrow is hidden.
    btnAllday_->imgViewGO()->hide();
    connect(btnAllday_->btnAction(), &QAbstractButton::clicked, this, [this] { allDayAlarmClick(); });
    timeTable_ = new QWidget(this);
    timeTable_->setObjectName(QStringLiteral("timeTable"));
    fillBackground(timeTable_, Qt::white);
    btnAddAlarmTime_ = row(this, QStringLiteral("btnAddAlarmTime"), QStringLiteral("btn_add_pressed.png"),
        "str_add_custom_time");
    connect(btnAddAlarmTime_->btnAction(), &QAbstractButton::clicked, this, [this] { AddAlarmtimeClick(); });
    // Added last: where the custom-times row and the add row overlap (list
    // closed), the custom-times row is on top.
    btnTimes_ = row(this, QStringLiteral("btnTimes"), kUnchecked, "str_custom_time");
    connect(btnTimes_->btnAction(), &QAbstractButton::clicked, this, [this] { AlarmTimesClick(); });
}

// A height of zero or less falls back to 50 for the mode rows and 40 for the other two.
void vSetAlarmTime::setModebuttonHeight(int modeHeight, int addButtonHeight, int cellHeight)
{
    modeHeight_ = modeHeight > 0 ? modeHeight : 50;
    btnAddHeight_ = addButtonHeight > 0 ? addButtonHeight : 40;
    cellHeight_ = cellHeight > 0 ? cellHeight : 40;
    // There is no real event here; null tells resizeEvent() to do just the layout.
    resizeEvent(nullptr);
}

// The two mode rows act as a radio pair driven by isalldayalarm_. The texts are looked up again
// too, so they follow the current language.
void vSetAlarmTime::setFaces()
{
    btnAllday_->setParamFace(isalldayalarm_ ? kChecked : kUnchecked, L("str_alarm_all_day"));
    btnTimes_->setParamFace(isalldayalarm_ ? kUnchecked : kChecked, L("str_custom_time"));
    btnAddAlarmTime_->setParamFace(QStringLiteral("btn_add_pressed.png"), L("str_add_custom_time"));
}

void vSetAlarmTime::setArrow(bool open)
{
    setImageNamed(btnTimes_->imgViewGO(), open ? kArrowOpen : kArrowClosed);
}

void vSetAlarmTime::report(bool allday, bool open)
{
    if (changeBlock_)
        changeBlock_(allday, dataArr_, open);
}

// The counter starts at 1 for custom times because the list is already open: the next tap on that
// row makes it 2 and closes the list. From 0 the first tap only opens it.
void vSetAlarmTime::setIsallday(bool allday)
{
    ViewStatu_ = allday ? 0 : 1;
    isalldayalarm_ = allday;
    isExpand_ = !allday;
    setFaces();
    setArrow(isExpand_);
}

void vSetAlarmTime::setDataArr(const std::vector<AlarmTimeModel> &ranges)
{
    dataArr_ = ranges;
    reloadData();
}

void vSetAlarmTime::allDayAlarmClick()
{
    // While custom times are not supported this tap does nothing, whereas the custom-times row
    // explains itself with an alert.
    if (!canSetTime_)
        return;
    ViewStatu_ = 0;
    isalldayalarm_ = true;
    isExpand_ = false;
    setFaces();
    setArrow(false);
    report(true, false);
}

void vSetAlarmTime::AlarmTimesClick()
{
    if (!canSetTime_) {
        TwoButtonAlertView::showAlertTitle(L("str_device_does_not_support_custom"), QString(), window());
        return;
    }
    // The counter tells the tap that switches to custom times from later ones. Coming from all-day
    // it goes from 0 to 1 and the list opens; the second tap makes 2 and closes it, the third
    // opens it again.
    ++ViewStatu_;
    isalldayalarm_ = false;
    setFaces();
    if (ViewStatu_ < 2)
        isExpand_ = true;
    else
        isExpand_ = !isExpand_;
    setArrow(isExpand_);
    report(false, isExpand_);
}

void vSetAlarmTime::AddAlarmtimeClick()
{
    // The limit is checked before the pickers open, so the user does not choose two times for
    // nothing.
    if (dataArr_.size() >= kMaxRanges) {
        TwoButtonAlertView::initWithSingleButtonTitle(L("str_time_quantity"), QString(), L("btnOK"))->show(window());
        return;
    }
    // The pickers need full dates, so today is used; the starting proposal is 00:00 to 23:59.
    const QDate today = QDate::currentDate();
    beginTime_ = QDateTime(today, QTime(0, 0, 0));
    endTime_ = QDateTime(today, QTime(23, 59, 0));
    beginTimeButtonPressed();
}

// Serves both steps of adding a range; the flag begin selects the panel's name, its confirm title
// and what confirming does.
void vSetAlarmTime::showPicker(const char *titleKey, const QDateTime &shown, bool begin)
{
    QWidget *host = window();
    if (!host)
        return;
    // The veil is made for the first step and reused for the second, so the background stays
    // dimmed between them. Its alpha of 77 out of 255 is about 30 percent black.
    if (!backGroundView_) {
        auto *veil = new QWidget(host);
        veil->setObjectName(QStringLiteral("backGroundView"));
        veil->setAttribute(Qt::WA_StyledBackground);
        veil->setStyleSheet(QStringLiteral("#backGroundView { background-color: rgba(0, 0, 0, 77); }"));
        veil->setGeometry(host->rect());
        backGroundView_ = veil;
    }
    // The veil and panel belong to the window, not to this view, and may outlive it; the guarded
    // pointer turns their callbacks into no-ops once the view is gone.
    QPointer<vSetAlarmTime> self(this);
    auto cancel = [self](const QDateTime &) {
        if (self)
            self->ViewDismiss();
    };
    auto confirm = [self, begin](const QDateTime &picked) {
        if (!self)
            return;
        if (begin) {
            self->beginTime_ = picked;
            // Confirming the begin time leads straight to the end picker; nothing is added to the
            // list yet.
            self->endTimeButtonPressed();
        } else {
            self->confirmEnd(picked);
        }
    };
    DatePickerView *panel = DatePickerView::datePickerViewWithTitle(L(titleKey), 1, shown, cancel, confirm);
    panel->setObjectName(begin ? QStringLiteral("beginTimePicker") : QStringLiteral("endTimePicker"));
    panel->setParent(backGroundView_);
    panel->setCancelbuttonTitle(L("btnCancel"));
    panel->setConfirmButtonTitle(begin ? L("str_next_step") : L("btnOK"));
    panel->setFrame(DatePickerView::panelFrame(QSizeF(host->size())));
    picker_ = panel;
    backGroundView_->show();
    // The veil is raised above the window's other children first, then the panel above whatever
    // else lies on the veil.
    backGroundView_->raise();
    panel->show();
    panel->raise();
}

void vSetAlarmTime::beginTimeButtonPressed()
{
    showPicker("str_add_start_time", beginTime_, true);
}

void vSetAlarmTime::endTimeButtonPressed()
{
    showPicker("str_add_end_time", endTime_, false);
}

void vSetAlarmTime::confirmEnd(const QDateTime &picked)
{
    endTime_ = picked;
    // The veil closes before the check, so a refused range ends the whole attempt and the user
    // starts again from the add row.
    ViewDismiss();
    // Only the time of day counts; a range that ends where it begins covers
    // nothing, so it is refused rather than stored turned into a 23-hour one.
    const int begin = beginTime_.time().msecsSinceStartOfDay() / 1000;
    // Both times are compared as whole seconds of the day, 08:30:00 being 30600. Only equal times
    // are refused: 22:00 to 06:00 is stored as picked, with the end before the beginning.
    const int end = endTime_.time().msecsSinceStartOfDay() / 1000;
    if (begin == end) {
        ToastView::showToast(window(), L("str_fail_to_set_time"), ToastView::Center, kFailToastMs);
        return;
    }
    AlarmTimeModel range;
    range.beginTime = secondsOf(beginTime_);
    range.endTime = secondsOf(endTime_);
    // A new range is active from the start.
    range.isSelect = true;
    dataArr_.push_back(range);
    reloadData();
    report(isalldayalarm_, true);
}

void vSetAlarmTime::removeCellAtIndex(int row)
{
    // The row is remembered until the alert is answered; the deletion itself happens in
    // alertViewClickedButtonAtIndex().
    index_ = row;
    auto *alert = new TwoButtonAlertView(L("str_confirm_deleteAlarmtime"), QString(), L("btnCancel"), L("btnOK"));
    alert->setObjectName(QStringLiteral("deleteAlarmTimeAlert"));
    // The alert can outlast this view, so its blocks check that the view still exists.
    QPointer<vSetAlarmTime> self(this);
    alert->setRightBlock([self] {
        if (self)
            self->alertViewClickedButtonAtIndex(1);
    });
    alert->setLeftBlock([self] {
        if (self)
            self->alertViewClickedButtonAtIndex(0);
    });
    alert->show(window());
}

void vSetAlarmTime::alertViewClickedButtonAtIndex(int button)
{
    // Button 1 is the confirming one. The index is checked again because setDataArr() may have put
    // in a shorter list since the alert was opened.
    if (button != 1 || index_ < 0 || index_ >= int(dataArr_.size()))
        return;
    dataArr_.erase(dataArr_.begin() + index_);
    // With the index cleared, a repeated answer deletes nothing more.
    index_ = -1;
    // The cells hold fixed row numbers, so those after the deleted row must be rebuilt to match
    // the list again.
    reloadData();
    report(isalldayalarm_, true);
}

void vSetAlarmTime::didSelectRow(int row)
{
    if (row < 0 || row >= int(dataArr_.size()))
        return;
    dataArr_[size_t(row)].isSelect = !dataArr_[size_t(row)].isSelect;
    // Only this cell is redrawn. The call comes from inside the cell's own mouse release, and
    // reloadData() would delete the cell while it is still handling the event.
    cells_[size_t(row)]->setAlarTimeModel(dataArr_[size_t(row)]);
}

void vSetAlarmTime::ViewDismiss()
{
    if (backGroundView_) {
        backGroundView_->hide();
        // This can run from a callback of the panel, which is a child of the veil. Deleting at
        // once would destroy the panel during its own call, so the veil is hidden now and deleted
        // from the event loop.
        backGroundView_->deleteLater();
    }
    // Cleared so that the next showPicker() builds a new veil.
    backGroundView_ = nullptr;
    picker_ = nullptr;
}

// Rebuilds all rows so that cells_[i] shows dataArr_[i] and its handlers carry the number i. The
// old cells are deleted immediately, so this must not be called from a signal of one of them.
void vSetAlarmTime::reloadData()
{
    for (alarmSettingCell *cell : cells_)
        delete cell;
    cells_.clear();
    for (size_t i = 0; i < dataArr_.size(); ++i) {
        auto *cell = new alarmSettingCell(timeTable_);
        cell->setAlarTimeModel(dataArr_[i]);
        const int rowNumber = int(i);
        cell->deleButton()->setProperty("tag", rowNumber);
        connect(cell->deleButton(), &QAbstractButton::clicked, this, [this, rowNumber] { removeCellAtIndex(rowNumber); });
        connect(cell, &alarmSettingCell::tapped, this, [this, rowNumber] { didSelectRow(rowNumber); });
        cell->setGeometry(0, rowNumber * kRowHeight, timeTable_->width(), kRowHeight);
        // A child added to a parent that is already visible stays hidden until it is shown.
        cell->show();
        cells_.push_back(cell);
    }
}

void vSetAlarmTime::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    const int W = width();
    const int H = height();
    btnAllday_->setFrame(QRectF(0, 0, W, modeHeight_));
    btnTimes_->setFrame(QRectF(0, modeHeight_, W, modeHeight_));
    btnAddAlarmTime_->setFrame(QRectF(0, H - btnAddHeight_, W, btnAddHeight_));
    // With heights of 50 and 40 and H = 400 the table runs from 100 to 360 and the add row from
    // 360 to 400. At H = 100 the table's height is clamped to 0, and the add row, at 60 to 100,
    // lies beneath the custom-times row.
    timeTable_->setGeometry(0, 2 * modeHeight_, W, std::max(0, H - btnAddHeight_ - 2 * modeHeight_));
    for (size_t i = 0; i < cells_.size(); ++i)
        cells_[i]->setGeometry(0, int(i) * kRowHeight, W, kRowHeight);
}
