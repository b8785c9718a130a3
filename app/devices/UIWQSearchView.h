// The LAN search panel: a radar while the SDK's LAN search runs, then the
// devices that answered, new ones first and each group by device ID, each already in the user's list
// marked so (matched by device ID). The user picks the new devices to add,
// may correct a new device's name, user name and password in the modify
// panel (nothing is stored until the add), and adds exactly the selected new
// devices: to the local store, or with a cloud account to the account's
// local copy with server state -1, which the device list's cloud sync binds.
//
// The owner (the main tab controller) keeps one panel, lays it over its view
// and calls startSearch(), and installs the dismiss and save blocks through
// which the panel reports; both close it.
//
// One search worker runs at a time on a global queue; a result whose
// generation moved on (the stop button, or a newer search) is dropped, also
// when it arrives on the main queue after the stop. One add runs at a time.
// A local add that stored some devices and failed on others marks the stored
// ones as in the list, so pressing add again does not store them twice.
// Main thread only, except the worker.
#pragma once

#include "app/screenkit/SaveWQDeviceDelegate.h"
#include "app/stores/DataBaseManager.h"

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QScrollArea;
class UIButton;
class UIImageView;
class UILabel;
class UIRadarScan;
class UIWQDeviceModifyView;
class UIWQImageButton;
class UIWQPopDevice;
struct WQDevice;

// One row of the found list: the device's name (or ID), and either its check
// button or the notice that it is already in the list.
class DeviceSearchTableViewCell : public QWidget {
    Q_OBJECT
public:
    explicit DeviceSearchTableViewCell(QWidget *parent = nullptr);
    void setLoginInfo(const std::shared_ptr<WQDevice> &device);
    UILabel *lblInfo() const { return lblInfo_; }
    UIButton *btnSelect() const { return btnSelect_; }
    UILabel *lblNotice() const { return lblNotice_; }

signals:
    void tapped();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    UILabel *lblInfo_;
    UIButton *btnSelect_;
    UILabel *lblNotice_;
};

class UIWQSearchView : public QWidget, public SaveWQDeviceDelegate {
    Q_OBJECT

public:
    using Block = std::function<void()>;
    using DeviceList = std::vector<std::shared_ptr<WQDevice>>;

    static constexpr int kRowHeight = 60;
    static constexpr int kAddTickMs = 500; // a cloud add completes on the next tick

    explicit UIWQSearchView(QWidget *parent = nullptr);
    ~UIWQSearchView() override;

    void setDismissBlock(Block block) { dismissBlock_ = std::move(block); }
    void setSaveBlock(Block block) { saveBlock_ = std::move(block); }

    void startSearch();
    void deviceSearchResult(const DeviceList &found);
    void onSearchSelectChange();
    void OnSearchSelectAllClick();
    void OnSearchInverseClick();
    void onSearchItemSelectClick(int row);
    void didSelectRow(int row);
    void onSaveClicked();
    void OnStopSearchClick();
    void onDismissClicked();
    void showDeviceFoundAnimation(const QString &idText);

    bool SaveWQDevice(const SavedDeviceEntry &entry) override;
    bool SaveCancel() override { return true; }
    void ModifyWQDevice(const std::shared_ptr<WQDevice> &) override {}

    const DeviceList &searchDeviceList() const { return searchDeviceList_; }
    bool isAllSearchDeviceInList() const { return isAllSearchDeviceInList_; }
    bool isSearchingDevice() const { return search_->isSearchingDevice; }
    bool isAdding() const { return adding_; }
    DeviceSearchTableViewCell *cell(int row) const;
    QWidget *vSearchingView() const { return vSearchingView_; }
    QWidget *vResultContanerView() const { return vResultContanerView_; }
    UIRadarScan *imgvSearchingBg() const { return imgvSearchingBg_; }
    UIButton *btnSearchCancel() const { return btnSearchCancel_; }
    UIButton *btnExit() const { return btnExit_; }
    UIWQImageButton *btnSearchSelectAll() const { return btnSearchSelectAll_; }
    UIWQImageButton *btnSearchInverse() const { return btnSearchInverse_; }
    UIButton *btnAddSelect() const { return btnAddSelect_; }
    UIWQDeviceModifyView *vModifyView() const { return vModifyView_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void startDeviceSearch();
    void reloadData();
    void layoutResult();
    void layoutSearching();
    void takeSnapshot();
    void stopRadar();

    Block dismissBlock_, saveBlock_;
    DataBaseManager databaseManager_;
    DeviceList deviceInfoList_; // the user's list when the search started
    DeviceList searchDeviceList_; // found, in display order
    bool isAllSearchDeviceInList_ = true;
    // Shared with the search worker, which may outlive the panel.
    struct SearchState {
        std::atomic<int> nCurrentSearchID { 0 };
        std::atomic<bool> isSearchingDevice { false };
    };
    std::shared_ptr<SearchState> search_ = std::make_shared<SearchState>();
    bool adding_ = false;
    int nSelectIndex_ = 0;

    QWidget *vSearchingView_;
    UIRadarScan *imgvSearchingBg_;
    UIButton *btnSearchCancel_;
    QWidget *vResultContanerView_;
    UIImageView *ivViewBg_;
    QWidget *vTopToolView_;
    UIImageView *imgvTopToolBg_;
    UIButton *btnExit_;
    UILabel *lblTitle_;
    QScrollArea *tvSearchDeviceListView_;
    QWidget *rowsView_;
    std::vector<DeviceSearchTableViewCell *> cells_;
    QWidget *vSearchTopToolView_;
    UIWQImageButton *btnSearchSelectAll_;
    UIWQImageButton *btnSearchInverse_;
    UIButton *btnAddSelect_;
    UIWQDeviceModifyView *vModifyView_;
    UIWQPopDevice *deviceFoundArray_[3];
};
