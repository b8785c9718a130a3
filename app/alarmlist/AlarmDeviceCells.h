// The parts of the sensor manager's pages: the row table its five lists
// are (a scroll area of fixed-height rows made by a data source), the sensor
// row, the learned-sensor row, the pick-list row and the drop-down button of
// the form. Owned by their Qt parent; main thread only.
#pragma once

#include "WQSDK/settings/AlarmDevice.h"
#include "app/widgets/UIButton.h"

#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class UIImageView;
class UILabel;

// A box with a thin outline, optionally rounded, holding a centred label.
class OutlineBox : public QWidget {
    Q_OBJECT

public:
    explicit OutlineBox(QWidget *parent, double radius = 0);
    UILabel *label() const { return label_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double radius_;
    UILabel *label_;
};

// One section of fixed-height rows; reloadData() asks the data source again.
// A press and release on a row (not on a button in it) taps it.
class RowTable : public QScrollArea {
    Q_OBJECT

public:
    explicit RowTable(QWidget *parent = nullptr);

    std::function<int()> numberOfRows;
    std::function<double()> rowHeight;
    // Makes the row's widget (parent and frame given); the table owns it.
    std::function<QWidget *(int row, QWidget *parent, const QRectF &frame)> cellForRow;

    void reloadData();
    int rowCount() const { return int(rows_.size()); }
    QWidget *rowAt(int row) const;

signals:
    void rowTapped(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class RowHost;
    QWidget *content_;
    std::vector<QWidget *> rows_; // the hosts; each holds its cell filling it
};

// The drop-down button of the form: its image a square of 0.9 x its height
// (0.9 x its width when narrower) at its right end, centred vertically; its
// title from x 5 to the image, centred, shrinking to fit.
class UIDropDownSelectButton : public UIButton {
    Q_OBJECT

public:
    explicit UIDropDownSelectButton(QWidget *parent = nullptr);

protected:
    void layoutSubviews() override;
};

// A row of the sensor list: number, address, name and arrow; for no record
// the add row, showing only "btnAddAlarmDevice".
class AlarmDeviceTableViewCell : public QWidget {
    Q_OBJECT

public:
    explicit AlarmDeviceTableViewCell(QWidget *parent = nullptr);
    void initInterface(const QRectF &frame);
    void setAlarmDevice(const std::optional<AlarmDevice> &device);

    UILabel *lblID() const;
    UILabel *lblAddress() const;
    UILabel *lblName() const;
    UILabel *lblAddNotice() const { return lblAddNotice_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *container_;
    OutlineBox *idBox_;
    OutlineBox *addressBox_;
    OutlineBox *nameBox_;
    UIImageView *ivFlag_;
    UILabel *lblAddNotice_;
};

// A row of the learned sensors: number, address and the button that opens
// the form ("btnConfig" while the sensor is not on the camera, else
// "btnAdded", disabled).
class AlarmDeviceNewTableViewCell : public QWidget {
    Q_OBJECT

public:
    explicit AlarmDeviceNewTableViewCell(QWidget *parent = nullptr);
    void initInterface(const QRectF &frame);
    void setAlarmDevice(const AlarmDevice &device);

    UILabel *lblID() const;
    UILabel *lblAddress() const;
    UIButton *btnConfig() const { return btnConfig_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *container_;
    QWidget *line_;
    OutlineBox *idBox_;
    OutlineBox *addressBox_;
    UIButton *btnConfig_;
};

// A row of a pick list: its title and a check mark (style 2: the mark at the
// right, style 1 at the left, others fill the cell).
class SelectItemTableViewCell : public QWidget {
    Q_OBJECT

public:
    explicit SelectItemTableViewCell(QWidget *parent = nullptr);
    void initInterface(const QRectF &frame, int style = 2);
    void setOn(bool on);
    void setOn(bool on, const QString &title);
    bool isOn() const { return on_; }
    UILabel *lblTitle() const { return lblTitle_; }
    UIImageView *ivCheck() const { return ivCheck_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int style_ = 2;
    bool on_ = false;
    UILabel *lblTitle_;
    UIImageView *ivCheck_;
};
