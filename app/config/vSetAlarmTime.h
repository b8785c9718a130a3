// The alarm schedule of the alarm panel: a row for all day, a row for
// custom times with an arrow that opens and closes the list of ranges, the
// list (at most three ranges, each switched on and off by a tap and deleted
// after a question) and a row that adds a range through two time pickers,
// begin then end. The view edits its own ranges and reports every change to
// its owner through the change block (all day, ranges, list open); the
// owner sizes it (2 x mode height closed, plus the add row and 40 points a
// range open). A range whose end equals its begin is refused with a notice:
// it would cover no time at all.
//
// Owned by the alarm panel; main thread only.
#pragma once

#include "app/widgets/DatePickerView.h"

#include "WQSDK/settings/AlarmTimeModel.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class AlarmMenuItem;
class alarmSettingCell;

class vSetAlarmTime : public QWidget {
    Q_OBJECT

public:
    using ChangeBlock = std::function<void(bool allday, const std::vector<AlarmTimeModel> &ranges, bool open)>;
    static constexpr size_t kMaxRanges = 3;
    static constexpr int kRowHeight = 40; // points, every range row

    static vSetAlarmTime *AlarmviewWithframe(const QRect &frame, QWidget *parent = nullptr);
    explicit vSetAlarmTime(QWidget *parent = nullptr);

    void setModebuttonHeight(int modeHeight, int addButtonHeight, int cellHeight);
    // Shows all day (list closed) or custom times (list open) without reporting.
    void setIsallday(bool allday);
    void setCansetTime(bool can) { canSetTime_ = can; }
    bool canSetTime() const { return canSetTime_; }
    void setDataArr(const std::vector<AlarmTimeModel> &ranges);
    const std::vector<AlarmTimeModel> &dataArr() const { return dataArr_; }
    void setChangeBlock(ChangeBlock block) { changeBlock_ = std::move(block); }

    // Actions.
    void allDayAlarmClick();
    void AlarmTimesClick();
    void AddAlarmtimeClick();
    void beginTimeButtonPressed();
    void endTimeButtonPressed();
    // Asks whether the range of that row goes.
    void removeCellAtIndex(int row);
    // The answer: button 1 ("btnOK") removes the range asked about.
    void alertViewClickedButtonAtIndex(int button);
    // A tap on a range row switches the range on or off.
    void didSelectRow(int row);
    void ViewDismiss();
    // Texts from the string tables.
    void initSurfacelanguage() { setFaces(); }

    bool isalldayalarm() const { return isalldayalarm_; }
    bool isExpand() const { return isExpand_; }
    int ViewStatu() const { return ViewStatu_; }
    AlarmMenuItem *btnAllday() const { return btnAllday_; }
    AlarmMenuItem *btnTimes() const { return btnTimes_; }
    AlarmMenuItem *btnAddAlarmTime() const { return btnAddAlarmTime_; }
    QWidget *timeTable() const { return timeTable_; }
    // The range rows shown, in order.
    const std::vector<alarmSettingCell *> &cells() const { return cells_; }
    // The pickers' background while a range is being added, else null.
    QWidget *backGroundView() const { return backGroundView_; }
    DatePickerView *picker() const { return picker_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setFaces();
    void setArrow(bool open);
    void report(bool allday, bool open);
    void reloadData();
    void showPicker(const char *titleKey, const QDateTime &shown, bool begin);
    void confirmEnd(const QDateTime &picked);

    std::vector<AlarmTimeModel> dataArr_;
    bool isalldayalarm_ = false;
    bool isExpand_ = false;
    int ViewStatu_ = 0;
    bool canSetTime_ = false;
    int modeHeight_ = 50;
    int btnAddHeight_ = 40;
    int cellHeight_ = 40;
    int index_ = -1; // the range whose deletion is being asked about
    QDateTime beginTime_;
    QDateTime endTime_;
    ChangeBlock changeBlock_;
    AlarmMenuItem *btnAllday_; // owned (child)
    AlarmMenuItem *btnTimes_; // owned (child)
    AlarmMenuItem *btnAddAlarmTime_; // owned (child)
    QWidget *timeTable_; // owned (child)
    std::vector<alarmSettingCell *> cells_; // owned (children of the table)
    QPointer<QWidget> backGroundView_; // child of the window while a range is added
    QPointer<DatePickerView> picker_;
};
