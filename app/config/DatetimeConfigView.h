// The date, time and time-zone panel (page 115) of the configuration screen:
// the device's clock as read, rows for the date, the time and (for a device
// that reports a settable zone) the zone, a picker overlay for the date or
// the time, a list of the 25 whole-hour zones, and two sends: the rows'
// values, or the computer's present time with zone -13 (a value outside the
// zone range that tells the device to take the time as it stands).
//
// A zone z is row z + 12 of the list and row i is sent as i - 12; a device
// reporting a zone outside -12..12 shows "unknown", and a save then leaves
// its zone alone (no zone flag) unless the user picked one. The zone flag
// goes only to a device that reported a settable zone. The date and the time
// rows the user did not pick send the present time of the moment of saving
// (the replaceable clock), so a page left open does not set an old time.
// The screen runs the reads and writes (ConfigViewController_Cycle.cpp).
// Owned by the configuration screen; main thread only.
#pragma once

#include "app/config/ConfigPanelView.h"

#include "WQSDK/settings/DateTimeInfo.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QListWidget;
class UIButton;
class UIDatePicker;
class UIImageView;
class UILabel;

// The device's clock as read: a title and the clock's text.
class UIWQDateTimeActiveView : public QWidget {
    Q_OBJECT
public:
    explicit UIWQDateTimeActiveView(QWidget *parent = nullptr);
    void setTitle(const QString &title);
    void setDateTime(const QString &text);
    UILabel *lblTitle() const { return lblTitle_; }
    UILabel *lblContent() const { return lblContent_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    UILabel *lblTitle_;
    UILabel *lblContent_;
};

// A row of the date-time table: title, value, arrow; a tap on the row runs
// the row's block.
class UIWQDatetimeItemView : public QWidget {
    Q_OBJECT
public:
    explicit UIWQDatetimeItemView(QWidget *parent = nullptr);
    void setTitle(const QString &title);
    void setContent(const QString &content);
    QString getContent() const;
    void setOnActionClickBlock(std::function<void()> block) { onActionClickBlock_ = std::move(block); }
    UILabel *lblTitle() const { return lblTitle_; }
    UILabel *lblContent() const { return lblContent_; }
    UIButton *btnAction() const { return btnAction_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    UILabel *lblTitle_;
    UILabel *lblContent_;
    UIImageView *ivGo_;
    UIButton *btnAction_;
    std::function<void()> onActionClickBlock_;
};

class DatetimeConfigView : public ConfigPanelView {
    Q_OBJECT

public:
    static constexpr double kRowHeight = 50; // points
    static constexpr double kZoneRowHeight = 40; // points
    static constexpr int kZoneCount = 25;
    static constexpr int32_t kPhoneTimeZone = -13;
    enum class PickerMode { Date, Time };

    // The zone labels' keys, index 0 = 12 hours west ... 24 = 12 hours east.
    static QStringList timeZoneKeys();
    // Where the zone list scrolls for a list showing visibleRows whole rows
    // with that index selected: -1 not at all, else the row to show.
    static int zoneListScrollRow(int visibleRows, int index);
    // The list row of a device's zone, -1 for a zone outside -12..12.
    static int rowOfZone(int32_t zone);

    explicit DatetimeConfigView(QWidget *parent = nullptr);

    // Fills timeZoneArray again and sets every text from the string tables.
    void initTimeZoneArray();
    void retitle();
    // Opening: no zone row until a reading arrives; everything hidden.
    void showLoading();
    // A reading accepted by the device (result 256).
    void showReading(const DateTimeInfo &reading);
    // The clock view's text (a sent time that the device took).
    void showDeviceTime(const QString &text);
    // The record a save sends: the rows' values, or the present time with
    // zone -13 for the phone-time action.
    std::shared_ptr<DateTimeInfo> recordToSend(bool phoneTime, int32_t dateType) const;

    // The picker overlay.
    void ShowDateTimeSelectView(PickerMode mode);
    void HideDateTimeSelectView(bool confirmed);
    QWidget *datetimeSelectView() const { return datetimeSelectView_; }
    UIDatePicker *datePicker() const { return datePicker_; }
    UILabel *lblDatetime() const { return lblDatetime_; }
    UIButton *btnTimeSelectOK() const { return btnTimeSelectOK_; }
    UIButton *btnTimeSelectCancel() const { return btnTimeSelectCancel_; }

    // The zone list overlay.
    void showTimeZoneSelectView();
    // A tap on a row of the open list (rows outside the array are ignored).
    void selectZoneRow(int row);
    void ConfirmTimeZoneSelect();
    void CancelTimeZoneSelect();
    QWidget *vTimeZoneListView() const { return vTimeZoneListView_; }
    QListWidget *tvTimeZoneTableView() const { return tvTimeZoneTableView_; }
    UIButton *btnConfirmTimeZoneSelect() const { return btnConfirmTimeZoneSelect_; }
    UIButton *btnCancelTimeZoneSelect() const { return btnCancelTimeZoneSelect_; }

    bool bTimeZoneEnable() const { return bTimeZoneEnable_; }
    int nSelectTimeZoneIndex() const { return nSelectTimeZoneIndex_; }
    int tempSelectTimeZoneIndex() const { return tempSelectTimeZoneIndex_; }
    const QStringList &timeZoneArray() const { return timeZoneArray_; }
    UIWQDateTimeActiveView *dtaDevCurrentTime() const { return dtaDevCurrentTime_; }
    QWidget *datetimeTableView() const { return table_; }
    UIWQDatetimeItemView *dtiDate() const { return dtiDate_; }
    UIWQDatetimeItemView *dtiTime() const { return dtiTime_; }
    UIWQDatetimeItemView *dtiZone() const { return dtiZone_; }
    UIButton *btnTimeSave() const { return btnTimeSave_; }
    UIButton *btnSynAsPhoneTime() const { return btnSynAsPhoneTime_; }

signals:
    void saveRequested(bool phoneTime);
    // The zone list closed (the screen titles the page again).
    void zoneListClosed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static QDateTime presentTime();
    void SetDateTimeConfigViewFrame();
    void hideTimeZoneSelectView();
    QString zoneLabel(int index) const;
    QWidget *overlayHost() const;
    UIButton *overlayButton(QWidget *parent, const char *name, const char *titleKey);

    bool bTimeZoneEnable_ = false;
    int nSelectTimeZoneIndex_ = 0;
    int tempSelectTimeZoneIndex_ = 0;
    bool datePicked_ = false;
    bool timePicked_ = false;
    PickerMode pickerMode_ = PickerMode::Date;
    QStringList timeZoneArray_;

    UIWQDateTimeActiveView *dtaDevCurrentTime_;
    QWidget *table_;
    UIWQDatetimeItemView *dtiDate_;
    UIWQDatetimeItemView *dtiTime_;
    UIWQDatetimeItemView *dtiZone_;
    UIButton *btnTimeSave_;
    UIButton *btnSynAsPhoneTime_;
    // Overlays: children of the window while shown.
    QPointer<QWidget> datetimeSelectView_;
    UIDatePicker *datePicker_ = nullptr;
    UILabel *lblDatetime_ = nullptr;
    UIButton *btnTimeSelectOK_ = nullptr;
    UIButton *btnTimeSelectCancel_ = nullptr;
    QPointer<QWidget> vTimeZoneListView_;
    QListWidget *tvTimeZoneTableView_ = nullptr;
    UIButton *btnConfirmTimeZoneSelect_ = nullptr;
    UIButton *btnCancelTimeZoneSelect_ = nullptr;
};
