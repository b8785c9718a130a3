// A row of the alarm message list: the message's picture in a frame (the
// default picture "alarm_face.png" under the hint "lblToLoadAlarmPic" while
// it has none), its time and, for the known alarm kinds, its type text.
// Owned by the table's row; main thread only.
#pragma once

#include "app/alarms/AlarmMessage.h"

#include <QWidget>

#include <memory>
#include <optional>

class UIImageView;
class UILabel;

class AlarmMsgTableViewCell : public QWidget {
    Q_OBJECT

public:
    explicit AlarmMsgTableViewCell(QWidget *parent = nullptr);

    // Fills the row with the record (nothing changes for a null one).
    void SetParam(const std::shared_ptr<AlarmMessage> &record);

    QWidget *vAlarmFaceContainer() const { return vAlarmFaceContainer_; }
    UIImageView *ivAlarmFace() const { return ivAlarmFace_; }
    UILabel *lblAlarmImageNotice() const { return lblAlarmImageNotice_; }
    UILabel *lblAlarmTime() const { return lblAlarmTime_; }
    UILabel *lblAlarmType() const { return lblAlarmType_; }

    // The label heights the layout works with.
    static constexpr double kTimeLabelHeight = 21;
    static constexpr double kHintHeight = 30;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *vAlarmFaceContainer_;
    UIImageView *ivAlarmFace_;
    UILabel *lblAlarmImageNotice_;
    UILabel *lblAlarmTime_;
    UILabel *lblAlarmType_;
};

// The type text of a record as the list shows it: the alarm kind's text for
// 100, 200 and 300, nothing (the label keeps its text) otherwise.
std::optional<QString> alarmTypeText(int32_t alarmType);
