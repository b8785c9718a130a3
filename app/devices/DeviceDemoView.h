// The demo page of the device list: a top bar with the title, the back
// button at its left end and the refresh button with its spinner at its
// right end, and below it the table of demo devices, two square items a
// row (record 2i at the left end, 2i + 1 at the right end). The device list
// screen owns it and decides what its buttons do. Main thread only.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"

#include <QScrollArea>
#include <QWidget>

#include <memory>
#include <vector>

class ActivityIndicatorView;
class QVBoxLayout;

// One demo device: its face picture in the top four fifths, its name (or
// its decimal ID when it has none) in the bottom fifth. A click is the tap.
class DeviceDemoItem : public UIButton {
    Q_OBJECT

public:
    explicit DeviceDemoItem(QWidget *parent = nullptr);

    void setDevice(const std::shared_ptr<WQDevice> &device);
    const std::shared_ptr<WQDevice> &device() const { return device_; }

protected:
    void layoutSubviews() override;

private:
    std::shared_ptr<WQDevice> device_;
};

class DeviceDemoView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTopHeight = 44;
    // Every row (a section of its own) has a header of this height above
    // it, so that rows stand apart as far as the two items of a row do and
    // as the items stand from the screen's edges. 10, not 15: the tiles
    // stay wide enough for a name such as "Garden (demo)" at its size.
    static constexpr int kSectionHeaderHeight = 10;

    explicit DeviceDemoView(QWidget *parent = nullptr);

    QWidget *vDeviceDemoTopView() const { return top_.bar; }
    UILabel *lblDeviceDemoTitle() const { return top_.title; }
    UIButton *btnDemoBack() const { return btnDemoBack_; }
    UIButton *btnDemoFresh() const { return btnDemoFresh_; }
    ActivityIndicatorView *avFreshDemo() const { return avFreshDemo_; }
    QScrollArea *tvDemoListView() const { return tvDemoListView_; }
    // (table width - 15) / 2 points.
    int rowHeight() const;
    // Rebuilds the rows for the records; each item's click goes to onItem.
    void reloadData(const std::vector<std::shared_ptr<WQDevice>> &devices);
    // The items shown now, in record order.
    std::vector<DeviceDemoItem *> items() const { return items_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }

    std::function<void(DeviceDemoItem *)> onItem;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutRows();

    TitleBar top_;
    UIButton *btnDemoBack_;
    UIButton *btnDemoFresh_;
    ActivityIndicatorView *avFreshDemo_;
    QScrollArea *tvDemoListView_;
    QWidget *content_;
    QVBoxLayout *rowsLayout_;
    std::vector<QWidget *> rows_;
    std::vector<DeviceDemoItem *> items_;
};
