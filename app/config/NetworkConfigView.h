// The network and Wi-Fi panel (page 111) of the configuration screen: the
// device's Wi-Fi role, access point (its own network, mode 1001) or station
// (it joins a network, mode 1002), each with a name and a password, and for
// the station the list of networks the device itself sees.
//
// The device's application version decides how the roles are edited: below
// 1 the two check boxes are independent and each ticked role that changed is
// written; from 1 on they are a radio pair and saving switches the device to
// the chosen role. Passwords are empty (an open network) or of 8 characters
// or more; values equal to the stored record are not sent.
//
// The screen owns the panel and its cycle: it reads the device into its
// stored record (reused for 30 s), hands it to showConfig(), runs the Wi-Fi
// list on its own operation id (a result that lands after the station box
// was cleared is dropped) and writes what onSaveClick() built, one role per
// request. A device reached through the relay asks first (the write may cut
// it off); answered NO, nothing is sent and Save works again.
// Main thread only.
#pragma once

#include "app/config/ConfigPanelView.h"

#include "WQSDK/settings/NetworkInfo.h"
#include "WQSDK/settings/WifiInfo.h"

#include <memory>
#include <vector>

class ActivityIndicatorView;
class ConfigViewController;
class QLineEdit;
class QScrollArea;
class UIImageView;
class UIWQImageButton;

class NetworkConfigView : public ConfigPanelView {
    Q_OBJECT

public:
    // Tags: the check boxes and the eye button; in a Wi-Fi row, the name
    // label (1001) and the signal icon (1003).
    static constexpr int kTagAP = 1001;
    static constexpr int kTagStation = 1002;
    static constexpr int kTagEye = 1003;
    static constexpr int32_t kModeAP = 1001;
    static constexpr int32_t kModeStation = 1002;
    static constexpr int kMinPasswordLength = 8;
    static constexpr int kWifiRowHeight = 40; // points
    static constexpr int kWifiListDelayMs = 200; // after a station-mode read

    explicit NetworkConfigView(QWidget *parent = nullptr);

    // --- what the screen calls ---
    // Opening: both boxes clear, the fields empty, Save and the boxes off
    // until the read comes, the eye as isHidenPwd left it.
    void prepareForOpen();
    // A read's record (256, or 260 when reused) as the screen stored it.
    void showConfig(const NetworkInfo &stored);
    // The read failed: Save and the boxes stay off.
    void readFailed();
    // The Wi-Fi list load ended: the networks, strongest first, or null.
    void getWifiListResult(const std::shared_ptr<std::vector<WifiInfo>> &list);
    void setSaveEnabled(bool enabled);

    // --- what the user does ---
    void onCheckChangeClick(int tag);
    void onWifiFreshClick();
    void didSelectWifiRow(int row);
    void onSaveClick();

    // The signal level (0 to 4) of a network's icon, and the icon's name.
    static int signalLevel(int32_t dBm);
    static QString wifiIconName(const WifiInfo &network);

    // --- state and parts (tests read them) ---
    bool bAPChecked() const { return bAPChecked_; }
    bool bStationChecked() const { return bStationChecked_; }
    bool isHidenPwd() const { return isHidenPwd_; }
    int32_t nDeviceAppVersion() const { return nDeviceAppVersion_; }
    const std::vector<WifiInfo> &wifiDeviceList() const { return wifiDeviceList_; }
    QLineEdit *tfAPName() const { return tfAPName_; }
    QLineEdit *tfAPPassword() const { return tfAPPassword_; }
    QLineEdit *tfStationName() const { return tfStationName_; }
    QLineEdit *tfStationPassword() const { return tfStationPassword_; }
    UIWQImageButton *btnCheckBoxAP() const { return btnCheckBoxAP_; }
    UIWQImageButton *btnCheckBoxStation() const { return btnCheckBoxStation_; }
    UIButton *btnWifiHidenPwd() const { return btnWifiHidenPwd_; }
    UILabel *lblWifiSecureTypeOpen() const { return lblWifiSecureTypeOpen_; }
    UILabel *lblStationPwd() const { return lblStationPwd_; }
    UILabel *lblModeTitle() const { return lblModeTitle_; }
    UILabel *lblWifiMode() const { return lblWifiMode_; }
    QWidget *networkTableView() const { return networkTableView_; }
    QWidget *wifiListView() const { return wifiListView_; }
    UILabel *lblWifiList() const { return lblWifiList_; }
    UIButton *btnWifiFresh() const { return btnWifiFresh_; }
    ActivityIndicatorView *wifiActivityIndicatorView() const { return wifiIndicator_; }
    QScrollArea *wifiTableView() const { return wifiTableView_; }
    // The Wi-Fi rows shown, in list order.
    const std::vector<UIButton *> &wifiRows() const { return wifiRows_; }
    UIButton *btnNetSave() const { return btnNetSave_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ConfigViewController *controller() const;
    void ResizeWifiListView();
    void reloadSettingsRows();
    void reloadWifiRows();
    void getWifiList();
    void applyPasswordMask();
    void setBoxesEnabled(bool enabled);
    // False (and the alert) when a ticked role's values cannot be sent.
    bool checkRole(const OptText &name, const OptText &password, const char *nameKey, const char *formatKey) const;
    void setNetworkConfig(const std::shared_ptr<NetworkInfo> &config);
    void setNetworkConfigEx(const std::shared_ptr<NetworkInfo> &config);

    bool bAPChecked_ = false;
    bool bStationChecked_ = false;
    bool isHidenPwd_ = true;
    int32_t nDeviceAppVersion_ = 0;
    std::vector<WifiInfo> wifiDeviceList_;

    // Children, owned through Qt.
    QWidget *vNetTopToolView_;
    UILabel *lblModeTitle_;
    UILabel *lblWifiMode_;
    QWidget *networkTableView_;
    QWidget *settingsRow0_;
    QWidget *settingsRow1_;
    QWidget *separator_;
    UIWQImageButton *btnCheckBoxAP_;
    UIWQImageButton *btnCheckBoxStation_;
    QLineEdit *tfAPName_;
    QLineEdit *tfAPPassword_;
    QLineEdit *tfStationName_;
    QLineEdit *tfStationPassword_;
    UIButton *btnWifiHidenPwd_;
    UILabel *lblWifiSecureTypeOpen_;
    UILabel *lblStationPwd_;
    QWidget *wifiListView_;
    QWidget *vWifiListTop_;
    UILabel *lblWifiList_;
    UIButton *btnWifiFresh_;
    ActivityIndicatorView *wifiIndicator_;
    QScrollArea *wifiTableView_;
    QWidget *wifiContent_;
    std::vector<UIButton *> wifiRows_;
    UIButton *btnNetSave_;
};
