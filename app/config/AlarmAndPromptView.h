// The alarm and prompt panel (page 113) of the configuration screen: the
// main alarm switch, the alarm schedule (shown only while the main switch is
// on), the alarm-area entry, the alarm sound switch and the prompt language,
// in a table with a footer holding the save button and the sensor-manager
// button (shown for devices with external input control in input mode 315).
// The motion alarm always follows the main switch.
//
// The panel keeps the page's fields (what the last reading said, changed by
// the items before a save) and turns them into the record to send; the
// configuration screen runs the reading, the sending, the area login and the
// sensor manager (ConfigViewController_Alarm.cpp). Owned by the
// configuration screen; main thread only.
#pragma once

#include "app/config/ConfigPanelView.h"

#include "WQSDK/settings/AlarmPromptInfo.h"

#include <memory>
#include <vector>

class AlarmMenuItem;
class QScrollArea;
class UIAlarmAndPromtItem;
class UIButton;
class vSetAlarmTime;

class AlarmAndPromptView : public ConfigPanelView {
    Q_OBJECT

public:
    // The input mode that has wireless sensors to manage.
    static constexpr int32_t kSensorIOMode = 315;
    static constexpr int kRowHeight = 50; // points
    static constexpr int kFooterHeight = 160; // points
    static constexpr int alarmTimeModebuttonHeight = 50;
    static constexpr int alarmTimeAddbuttonHeight = 40;
    static constexpr int alarmTimeCellHeight = 40;

    // The page's fields, as the last reading or the items left them.
    struct Fields {
        bool hasSoundCtrl = false;
        bool bSoundMainSwitch = false;
        bool bAlarmAudioSwitch = false;
        int32_t nLanguage = 1000;
        bool hasExternalIOCtrl = false;
        int32_t nIOMode = 0;
        bool hasAlarmCtrl = false;
        bool bMainAlarmSwitch = false;
        bool bMotionAlarmSwitch = false;
        bool bPRIAlarmSwitch = false;
        bool bSmokeAlarmSwitch = false;
        bool canAlarmArea = false;
        bool isAlarmTimeAllday = false;
        std::vector<AlarmTimeModel> _alarmTimedata;
        bool _isExpand = false;
    };

    explicit AlarmAndPromptView(QWidget *parent = nullptr);

    // Takes a successful reading: the fields, the schedule and the grid model
    // stored under "area". False when the device has none of external input,
    // sound or alarm control (nothing to show).
    bool takeReading(const AlarmPromptInfo &record);
    // Sets the items from the fields and reloads the table.
    void initAlarmUI();
    // The items into the fields, then the record to send (all day is sent as
    // ranges none of which is selected; the cells are those of the model
    // stored under "area").
    std::shared_ptr<AlarmPromptInfo> recordToSave();
    // A sending the device took: the fields take the sent record.
    void takeSent(const AlarmPromptInfo &record);
    // Shows or hides the table and the footer's buttons (hidden while reading).
    void showTable(bool shown);
    // Lays the rows out again (row 1 only while the main switch is on).
    void reloadData();
    // Texts from the string tables.
    void initSurfacelanguage();

    const Fields &fields() const { return fields_; }
    unsigned alarmViewheight() const { return alarmViewheight_; }
    UIAlarmAndPromtItem *aiAlarmMainSwitch() const { return aiAlarmMainSwitch_; }
    UIAlarmAndPromtItem *aiAlarmMotionSwitch() const { return aiAlarmMotionSwitch_; }
    UIAlarmAndPromtItem *aiAlarmSoundSwitch() const { return aiAlarmSoundSwitch_; }
    UIAlarmAndPromtItem *aiLuangage() const { return aiLuangage_; }
    UIAlarmAndPromtItem *aiIOMode() const { return aiIOMode_; }
    AlarmMenuItem *btnArea() const { return btnArea_; }
    vSetAlarmTime *AlarmTimeView() const { return AlarmTimeView_; }
    QScrollArea *alarmAndPromptTableView() const { return table_; }
    UIButton *btnAlarmAndPromptSave() const { return btnSave_; }
    UIButton *btnAlarmDeviceManage() const { return btnSensors_; }
    // The table row widgets (row 1 hidden while the main switch is off).
    QWidget *rowCell(int row) const { return rows_[size_t(row)]; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The capability flags, switches, language and input mode of a record.
    void takeSwitches(const AlarmPromptInfo &record);

    Fields fields_;
    unsigned alarmViewheight_ = 0;
    UIAlarmAndPromtItem *aiAlarmMainSwitch_;
    UIAlarmAndPromtItem *aiAlarmMotionSwitch_; // not among the rows
    UIAlarmAndPromtItem *aiAlarmSoundSwitch_;
    UIAlarmAndPromtItem *aiLuangage_;
    UIAlarmAndPromtItem *aiIOMode_; // not among the rows
    AlarmMenuItem *btnArea_;
    vSetAlarmTime *AlarmTimeView_;
    QScrollArea *table_;
    QWidget *content_;
    std::vector<QWidget *> rows_; // five row cells, children of the content
    QWidget *footer_;
    UIButton *btnSave_;
    UIButton *btnSensors_;
};
