// Small views of the device list that are not its rows: the badge button of
// a row's actions, the cell shown when the list is empty, the row of the
// edit list and the add-device chooser's container. None of them talks to a
// device, a store or a server. Main thread only.
#pragma once

#include "app/widgets/UIButton.h"

#include <QWidget>

#include <memory>

class QLabel;
class UILabel;
struct WQDevice;

// A row action: its image above, its grey title centred under it across the
// whole button (a word beside the image had to shrink below the readable
// floor in the row's narrow buttons), and a small red badge at the image's
// top right corner.
class BedgeButton : public UIButton {
    Q_OBJECT

public:
    // Made in code the badge starts visible; made as part of a laid-out
    // screen (fromLayout) it starts hidden until setIsShowBedge(true).
    explicit BedgeButton(QWidget *parent = nullptr, bool fromLayout = false);

    void setIsShowBedge(bool show);
    bool isShowBedge() const { return isShowBedge_; }
    QLabel *lblbedge() const { return lblbedge_; }
    // The badge's frame in points inside the button.
    QRectF bedgeFrame() const { return bedgeFrame_; }

protected:
    void layoutSubviews() override;

private:
    bool isShowBedge_;
    QLabel *lblbedge_; // owned (child)
    QRectF bedgeFrame_;
};

// The only row of an empty device list: add by smart link, add by ID.
class DeviceEmptyTableViewCell : public QWidget {
    Q_OBJECT

public:
    explicit DeviceEmptyTableViewCell(QWidget *parent = nullptr);
    UIButton *btnSmartLink() const { return btnSmartLink_; }
    UIButton *btnManualLink() const { return btnManualLink_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    UIButton *btnSmartLink_;
    UIButton *btnManualLink_;
};

// A row of the edit list: the device's name (its ID when it has none) and a
// select box.
class DeviceDeleteTableViewCell : public QWidget {
    Q_OBJECT

public:
    explicit DeviceDeleteTableViewCell(QWidget *parent = nullptr);
    void setLoginInfo(const WQDevice &device);
    UILabel *lblInfo() const { return lblInfo_; }
    UIButton *btnSelect() const { return btnSelect_; }

signals:
    // A tap on the row outside its select button.
    void tapped();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    UILabel *lblInfo_;
    UIButton *btnSelect_;
};

// The add-device chooser laid over the list: a touch that none of its
// buttons takes closes it.
class AddSetupViewContainer : public QWidget {
    Q_OBJECT

public:
    explicit AddSetupViewContainer(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
