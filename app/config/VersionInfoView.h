// The version and firmware-update panel (page 116) of the configuration
// screen: the device's firmware, kernel and hardware versions in a table of
// three 80-point rows, and one button (btnVersionUpdate) under it. The
// screen reads the versions through its settings cycle and gives them to
// showVersion(); the button's title follows the device's hasUpdate, while
// what a tap does (start or check) is the screen's decision. Owned by the
// configuration screen; main thread only.
#pragma once

#include "app/config/ConfigPanelView.h"

#include "WQSDK/settings/VersionInfo.h"

class UIButton;
class UILabel;

class VersionInfoView : public ConfigPanelView {
    Q_OBJECT

public:
    static constexpr double kRowHeight = 80;
    static constexpr double kTableHeight = 250;

    explicit VersionInfoView(QWidget *parent = nullptr);

    // Opening and reading: the table and the button hidden, "..." for each
    // version.
    void prepareForRead();
    // The read succeeded: the three names, the button hidden for a negative
    // nVersionID, else shown with "btnUpdateDevice" or "btnUpdateDeviceCheck".
    void showVersion(const VersionInfo &info);

    QWidget *versionInfoTableView() const { return table_; }
    UILabel *lblAppVersion() const { return values_[0]; }
    UILabel *lblKernalVersion() const { return values_[1]; }
    UILabel *lblHardwareVersion() const { return values_[2]; }
    UIButton *btnVersionUpdate() const { return btnVersionUpdate_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutTable();

    QWidget *table_;
    QWidget *rows_[3] {};
    UILabel *titles_[3] {};
    UILabel *values_[3] {};
    UIButton *btnVersionUpdate_;
};
