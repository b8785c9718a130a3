// One time range of the alarm schedule: the active picture at the left
// ("btn_setting_checked" for an active range, "btn_setting_uncheck"
// otherwise), the range as "HH:mm:ss - HH:mm:ss" and a red delete button at
// the right. A tap on the row outside the delete button reports tapped().
// Main thread only.
#pragma once

#include "WQSDK/settings/AlarmTimeModel.h"

#include <QWidget>

class UIButton;
class UIImageView;
class UILabel;

class alarmSettingCell : public QWidget {
    Q_OBJECT

public:
    static constexpr const char *kReuseIdentifier = "timeSelectCell";

    explicit alarmSettingCell(QWidget *parent = nullptr);

    // Shows the range: its times and its active picture.
    void setAlarTimeModel(const AlarmTimeModel &model);
    const AlarmTimeModel &alarTimeModel() const { return alarTimeModel_; }
    // The text of a range's time of day, "HH:mm:ss" in local time.
    static QString timeString(const std::optional<double> &time);

    UIImageView *imgStatu() const { return imgStatu_; }
    UILabel *timeLabel() const { return timeLabel_; }
    UIButton *deleButton() const { return deleButton_; }

signals:
    void tapped();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    AlarmTimeModel alarTimeModel_;
    UIImageView *imgStatu_; // owned (child)
    UILabel *timeLabel_; // owned (child)
    UIButton *deleButton_; // owned (child)
};
