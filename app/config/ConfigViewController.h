// The device configuration screen: a device picker above a menu of settings
// panels, each panel reading the picked device's settings when it opens and
// writing them back on save. The main tab screen owns one instance for the
// whole run: as its settings tab (updateServerListData, SetFrameRect,
// InitInterface, viewDidAppear) and presented over everything for one
// device (setServerInfo, SetPageIndex(100), presented; the back button
// leaves and tells the play delegate FinishShowDeviceConfig).
//
// The menu's last row opens the device account panel, so that a user
// reaches it from the menu like the others.
//
// Pages (nPageIndex): 100 the menu, 110 the device record (the device-record
// editor embedded), 111 network, 112 device account, 113 alarm and prompt,
// 114 recording, 115 date and time, 116 version, 117 static IP. Appearing
// reopens the page last set, so a screen presented again opens on its last
// page unless the owner set another.
//
// The picker lists the cloud account's devices while one is logged in, else
// the local store's; the picked index is the application delegate's shared
// _nListViewPosition (the device last chosen in the device list). Closed it
// is 50 points high; open it takes half the configuration area over a black
// veil that takes every touch outside it.
//
// The load and save cycle (ConfigViewController_Cycle.cpp): a panel's read
// or write raises that panel's operation id on the main thread, shows the
// busy overlay and runs one blocking DeviceConfigHellper call on a global
// worker; the result comes back to the main thread only while the id is
// still current (checked on the worker after the call and again on the main
// thread, so a result overtaken while it travelled is dropped as well).
// Returning to the menu raises every id but the firmware-update one and
// cancels the settings requests in flight. The network and recording panels
// keep their last record: reopened within 30 s (the replaceable clock) of
// the last real read for the same device and credentials, it is shown again
// with result 260 and nothing is sent. A failure is a toast of the prefix
// and the reason's words (app/widgets/ResultText.h).
//
// Main thread only; the workers share only the operation ids (atomics, held
// by a shared block that outlives the screen) with it.
#pragma once

#include "app/screenkit/DevicePickerRows.h"
#include "app/screenkit/Handoffs.h"
#include "app/screenkit/SaveWQDeviceDelegate.h"

#include "WQSDK/settings/AccountInfo.h"
#include "WQSDK/settings/AlarmPromptInfo.h"
#include "WQSDK/settings/DateTimeInfo.h"
#include "WQSDK/settings/DeviceUpdateInfo.h"
#include "WQSDK/settings/IPConfigInfo.h"
#include "WQSDK/settings/NetworkInfo.h"
#include "WQSDK/settings/RecordInfo.h"
#include "WQSDK/settings/VersionInfo.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AccountConfigView;
class AlarmAndPromptView;
struct LoginHandle;
class ConfigPanelView;
class GuideToSelect;
class DataBaseManager;
class DatetimeConfigView;
class IPConfigView;
class NetworkConfigView;
class PlayBackDeviceTableViewCell;
class PlayDelegate;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVariantAnimation;
class RecordConfigView;
class UIButton;
class UIConfigItemView;
class UILabel;
class UIWQDeviceSelectView;
class VersionInfoView;
class WebPageView;
class ActivityIndicatorView;
struct WQDevice;

class ConfigViewController : public QWidget, public SaveServerInfoDelegate {
    Q_OBJECT

public:
    enum Page : int32_t {
        kPageMenu = 100,
        kPageDeviceRecord = 110,
        kPageNetwork = 111,
        kPageAccount = 112,
        kPageAlarmAndPrompt = 113,
        kPageRecord = 114,
        kPageDateTime = 115,
        kPageVersion = 116,
        kPageIPConfig = 117,
    };
    // Cell tags of the menu rows.
    enum RowTag : int {
        kTagNetwork = 20,
        kTagRecord = 21,
        kTagDateTime = 22,
        kTagAlarmAndPrompt = 23,
        kTagVersion = 25,
        kTagIPConfig = 26,
        kTagAccount = 27,
    };
    static constexpr double kPickerClosedHeight = 50; // points
    static constexpr double kPickerRowHeight = 50; // points
    static constexpr double kMenuRowHeight = 50; // points
    static constexpr double kVeilAlpha = 0.7;
    static constexpr const char *kHelpPageChinese = "/set.php";
    static constexpr const char *kHelpPageEnglish = "/seten.php";

    explicit ConfigViewController(QWidget *parent = nullptr);
    ~ConfigViewController() override;

    // --- what the owner calls ---
    void setPlayDelegate(PlayDelegate *delegate) { playDelegate_ = delegate; }
    void setServerInfo(const std::shared_ptr<WQDevice> &device);
    std::shared_ptr<WQDevice> serverInfo() const { return serverInfo_; }
    void SetPageIndex(int32_t page) { nPageIndex_ = page; }
    int32_t nPageIndex() const { return nPageIndex_; }
    void SetFrameRect(const QRectF &frame) { frameRect_ = frame; }
    QRectF frameRect() const { return frameRect_; }
    void updateServerListData();
    void InitInterface();
    // Runs what appearing runs: the layout, then the page nPageIndex.
    void viewDidAppear();
    // Sets every text from the string tables (after a language change).
    void initSurfacelanguage();

    // --- pages ---
    void ShowConfigView();
    void ShowServerInfoConfigView();
    void ShowNetworkConfigView();
    void ShowAccountConfigView();
    void ShowAlarmAndPromptView();
    void ShowRecordConfigView();
    void ShowDateTimeConfigView();
    void ShowVersioninfoView();
    void ShowIpConfigView();
    // Opens the page of that number; false for a number of no page.
    bool showPage(int32_t page);

    // --- picker ---
    void onShowDeviceSelectView();
    bool isPickerOpen() const;
    // A tap on a picker row (a row outside the list only closes the picker).
    void didSelectServerRow(int row);
    const std::vector<std::shared_ptr<WQDevice>> &serverList() const { return serverList_; }
    int nServerSelectedIndex() const { return nServerSelectedIndex_; }
    // The picker row widgets shown (one per device).
    const std::vector<PlayBackDeviceTableViewCell *> &pickerRows() const { return pickerRows_->rows(); }

    // --- leaving and help ---
    void onExitConfigViewClick();
    void helpClick();
    // The help page's address for the first preferred language.
    static QString helpPageUrl(const QString &language, bool systemVersion8OrLater);

    // --- the load and save cycle (ConfigViewController_Cycle.cpp) ---
    void ShowActivityView(const QString &text);
    void HideActivityView();
    bool isActivityShown() const;
    // Write starters: each raises its panel's id and writes on a worker.
    void setNetworkConfig(const std::shared_ptr<NetworkInfo> &config);
    void setRecordConfig(const std::shared_ptr<RecordInfo> &config);
    void setDatetimeConfig(const std::shared_ptr<DateTimeInfo> &config);
    void setAccountConfig(const std::shared_ptr<AccountInfo> &config);
    void setAlarmAndPromptConfig(const std::shared_ptr<AlarmPromptInfo> &config);
    // The network panel's Wi-Fi list load (its own id) and its end; the
    // static IP panel's write.
    void getWifiList();
    void cancelWifiList();
    void setIPConfig(const std::shared_ptr<IPConfigInfo> &config);
    // The recording panel's save: nothing is sent when the values equal
    // the stored record (the success toast at once).
    void onRecordSaveClick();
    // The date-time panel's sends: the rows' values, or the present time.
    void onDatetimeSaveClick(bool phoneTime);
    // Formats the picked device's card (after the panel's confirmation);
    // the card is read again afterwards.
    void startFormat();
    // The panels' stored records.
    std::shared_ptr<NetworkInfo> networkConfig() const { return networkConfig_; }
    std::shared_ptr<RecordInfo> recordConfig() const { return recordConfig_; }
    std::shared_ptr<AccountInfo> userConfig() const { return userConfig_; }
    std::shared_ptr<VersionInfo> versionInfo() const { return versionInfo_; }
    std::shared_ptr<DateTimeInfo> datetimeConfig() const { return datetimeConfig_; }
    std::shared_ptr<AlarmPromptInfo> alarmAndPromptInfo() const { return alarmAndPromptInfo_; }
    std::shared_ptr<IPConfigInfo> ipConfigInfo() const { return ipConfigInfo_; }
    // How many results the panels' handlers have taken (tests wait on it).
    int handledResults() const { return handledResults_; }
    // The toast text of a failure: prefix key, then the reason's words.
    static QString failureText(const char *prefixKey, int32_t code, int32_t reason);

    // --- the alarm and prompt page (ConfigViewController_Alarm.cpp) ---
    AlarmAndPromptView *alarmAndPromptPanel() const;
    void getAlarmAndPromptConfigResult(const std::shared_ptr<AlarmPromptInfo> &record);
    void onAlarmSaveClick();
    void setAlarmAndPromptConfigResult(const std::shared_ptr<AlarmPromptInfo> &record);
    // Writes the armed state of a reading or sending into the cloud or local
    // store (main thread) and tells the device list.
    void updateOnekeyAlarmStatuWith(const std::shared_ptr<WQDevice> &device, const std::shared_ptr<AlarmPromptInfo> &config);
    // The stored armed value for an entry holding current: 20/10 for 0, 10
    // and 20, else 2/1.
    static int32_t armedState(int32_t current, bool armed);
    // The area entry: logs in to the device on a worker; the newest login's
    // result opens the alarm-area editor. The tap takes the login's ids (the
    // screen's and the SDK's), so the newest tap's login stays current
    // whichever worker starts first; a worker overtaken before it starts
    // does not log in.
    void loginConfigServer();
    // Starts an area login's worker (a global block unless a test holds and
    // orders them; empty: the default).
    static void setAreaLoginStarter(std::function<void(std::function<void()>)> starter);
    void loginConfigResult(const std::shared_ptr<LoginHandle> &handle);
    // The message key of the login alert for an area login's result; null
    // for the results that show nothing.
    static const char *areaLoginAlertKey(int32_t result);
    void showAlarmDeviceManageView();
    // The alarm screens' sensor manager and area editor, once opened (null
    // before, or without the alarm screens' hand-off).
    QWidget *alarmDeviceViewController() const
    {
        return alarmDeviceViewController_ ? alarmDeviceViewController_->widget() : nullptr;
    }
    // The editor opened last, while it is up.
    QWidget *alarmAreaEditor() const { return alarmAreaEditor_; }
    // --- the device account and version panels
    //     (ConfigViewController_AccountVersion.cpp) ---
    // Save of the account panel: the record from the form, or its alert.
    void onAccountSaveClick();
    // The update button: a start when the tab screen's deviceShouldUpdate
    // holds "2" for the device, else the check.
    void onShowDeviceUpdateInfoClick();
    void getDeviceUpdateInfo();
    void startDeviceUpdate();
    // The alert of an update start's result (code, the device's reason).
    void startDeviceUpdateResult(int32_t code, int32_t reason);
    static QString updateStartText(int32_t code, int32_t reason);

    // --- text entry ---
    // The device account panel's password fields hold at most 32
    // characters: an edit is judged by the text it would leave, deleting is
    // always allowed, and a paste that would pass the limit is refused whole.
    static constexpr int kPasswordMaxLength = 32;
    static void limitPasswordField(QLineEdit *field);

    // --- the device-record editor's delegate ---
    bool SaveServerInfo(const SavedDeviceEntry &entry) override;
    bool SaveCancel() override;

    // --- parts (tests find them) ---
    QWidget *configView() const { return configView_; }
    QWidget *topToolView() const { return topToolView_; }
    UILabel *lblSettingTitle() const { return lblSettingTitle_; }
    UIButton *btnBack() const { return btnBack_; }
    UIButton *btnWebHelp() const { return btnWebHelp_; }
    GuideToSelect *hintView() const { return guideToSelect_; }
    UIWQDeviceSelectView *dsvDeviceSelect() const { return dsvDeviceSelect_; }
    QWidget *deviceSelectBackgroundView() const { return deviceSelectBackgroundView_; }
    QScrollArea *tbvServerList() const { return tbvServerList_; }
    QWidget *maskView() const { return maskView_; }
    QScrollArea *configTableView() const { return configTableView_; }
    // The menu's cell of that tag, null for another tag.
    QWidget *menuCell(int tag) const;
    UIConfigItemView *civNetwork() const { return civNetwork_; }
    UIConfigItemView *civAlarmAndPromts() const { return civAlarmAndPromts_; }
    UIConfigItemView *civRecord() const { return civRecord_; }
    UIConfigItemView *civDatetime() const { return civDatetime_; }
    UIConfigItemView *civIPConfig() const { return civIPConfig_; }
    UIConfigItemView *civVersion() const { return civVersion_; }
    UIConfigItemView *civAccount() const { return civAccount_; }
    QWidget *serverInfoView() const { return serverInfoView_; }
    // The device list's record editor, embedded in the device-record page
    // (null when the device screens' hand-off is not installed).
    QWidget *serverInfoEditViewController() const { return serverInfoEdit_ ? serverInfoEdit_->widget() : nullptr; }
    // The panel of that page, null for the menu and the device record.
    ConfigPanelView *panelOf(int32_t page) const;
    RecordConfigView *recordPanel() const { return recordConfigView_; }
    DatetimeConfigView *datetimePanel() const { return datetimeConfigView_; }
    QWidget *configActivityView() const { return configActivityView_; }
    WebPageView *webViewhelp() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // The operation ids: written on the main thread, read by the workers
    // after their blocking call; the block outlives the screen, so a late
    // worker still finds it.
    struct OpIds {
        std::atomic<int32_t> nNetworkOPID { 0 };
        std::atomic<int32_t> nWifiOPID { 0 };
        std::atomic<int32_t> nRecordOPID { 0 };
        std::atomic<int32_t> nDatetimeOPID { 0 };
        std::atomic<int32_t> nAccountOPID { 0 };
        std::atomic<int32_t> nAlarmandPromptOPID { 0 };
        std::atomic<int32_t> nVerOPID { 0 };
        std::atomic<int32_t> nIPConfigOPID { 0 };
        std::atomic<int32_t> nUpdateDeviceOPID { 0 }; // not raised by the return to the menu
        std::atomic<int32_t> m_nLoginID { 0 };
    };
    struct MenuRow {
        int tag;
        int section;
        UIConfigItemView *item;
        void (ConfigViewController::*open)();
    };

    // ConfigViewController.cpp
    void buildMenu();
    void buildPanels();
    QRectF areaRect() const;
    void layoutMenu();
    void refreshUpdateBadge();
    bool openPanel(int32_t page, ConfigPanelView *panel);
    // The panel's title with the device's name: "Version (Front door)", the
    // same form on every panel.
    QString panelTitle(const char *key) const;

    // ConfigViewController_Picker.cpp
    void reloadServerList();
    void afterReload();
    void reloadPickerRows();
    void showPickedName();
    void animatePicker(double targetHeight, double listHeight, double veilAlpha);
    void setPickerHeights(double height, double listHeight);

    // ConfigViewController_Cycle.cpp
    void startRead(int32_t page);
    template <class Record>
    void runRead(std::atomic<int32_t> OpIds::*id, std::function<std::shared_ptr<Record>(std::shared_ptr<WQDevice>)> get,
        std::function<void(const std::shared_ptr<Record> &)> handler);
    template <class Record>
    void runWrite(std::atomic<int32_t> OpIds::*id, const std::shared_ptr<Record> &record,
        std::function<int32_t(std::shared_ptr<WQDevice>, std::shared_ptr<Record>)> set,
        std::function<void(const std::shared_ptr<Record> &)> handler);
    // The common ending of a read: false (and back to the menu with a toast)
    // for no record or a failed one; reusedOK lets 260 through.
    template <class Record>
    bool readSucceeded(const std::shared_ptr<Record> &record, bool reusedOK);
    template <class Record>
    void writeFinished(const std::shared_ptr<Record> &record, const std::function<void()> &takeOver);
    void getNetworkConfigResult(const std::shared_ptr<NetworkInfo> &record);
    void getRecordConfigResult(const std::shared_ptr<RecordInfo> &record);
    // A save the device took: the stored record takes the four values sent.
    void takeSavedRecording(const RecordInfo &sent);
    void writeNetworkRole(const std::shared_ptr<NetworkInfo> &config);
    void setNetworkConfigResult(const std::shared_ptr<NetworkInfo> &record);
    void setIPConfigResult(const std::shared_ptr<IPConfigInfo> &record);
    void startFormatResult(int32_t result, int32_t reason);
    // ConfigViewController_Alarm.cpp
    void buildAlarmPage();
    void showFailure(const char *prefixKey, int32_t code, int32_t reason);

    // ConfigViewController_AccountVersion.cpp
    void wireAccountAndVersionPanels();
    void getAccountConfigResult(const std::shared_ptr<AccountInfo> &record);
    void storeAccount(const AccountInfo &account);
    void getVersionInfoResult(const std::shared_ptr<VersionInfo> &record);
    void getDeviceUpdateResult(const std::shared_ptr<DeviceUpdateInfo> &record);

    PlayDelegate *playDelegate_ = nullptr; // not owned
    std::unique_ptr<DataBaseManager> databaseManager_;
    std::shared_ptr<OpIds> ids_;
    std::shared_ptr<WQDevice> serverInfo_;
    std::vector<std::shared_ptr<WQDevice>> serverList_;
    int nServerSelectedIndex_ = 0;
    int32_t nPageIndex_ = kPageMenu;
    QRectF frameRect_ { 0, 0, 320, 400 };
    bool isAlarmDeviceViewShow_ = false;
    int handledResults_ = 0;

    std::shared_ptr<NetworkInfo> networkConfig_;
    std::shared_ptr<RecordInfo> recordConfig_;
    std::shared_ptr<AccountInfo> userConfig_;
    std::shared_ptr<VersionInfo> versionInfo_;
    std::shared_ptr<DateTimeInfo> datetimeConfig_;
    std::shared_ptr<AlarmPromptInfo> alarmAndPromptInfo_;
    std::shared_ptr<DeviceUpdateInfo> updateInfo_;
    std::shared_ptr<IPConfigInfo> ipConfigInfo_;

    // Children, owned through Qt.
    QWidget *configView_;
    QWidget *topToolView_;
    UILabel *lblSettingTitle_;
    UIButton *btnBack_;
    UIButton *btnWebHelp_;
    GuideToSelect *guideToSelect_;
    QWidget *deviceSelectBackgroundView_;
    QScrollArea *tbvServerList_;
    QWidget *serverListContent_;
    std::unique_ptr<DevicePickerRows> pickerRows_; // its rows are children of serverListContent_
    UIWQDeviceSelectView *dsvDeviceSelect_;
    QWidget *maskView_;
    double veilAlpha_ = 0;
    QPointer<QVariantAnimation> pickerAnimation_;
    QScrollArea *configTableView_;
    QWidget *menuContent_;
    std::vector<MenuRow> menuRows_;
    std::vector<QWidget *> menuCells_;
    UIConfigItemView *civNetwork_;
    UIConfigItemView *civAlarmAndPromts_;
    UIConfigItemView *civRecord_;
    UIConfigItemView *civDatetime_;
    UIConfigItemView *civIPConfig_;
    UIConfigItemView *civVersion_;
    UIConfigItemView *civAccount_;
    QWidget *serverInfoView_;
    handoff::DeviceRecordEditor *serverInfoEdit_ = nullptr; // owned (child of serverInfoView_)
    NetworkConfigView *networkConfigView_;
    AccountConfigView *accountConfigView_;
    AlarmAndPromptView *alarmAndPromptView_;
    RecordConfigView *recordConfigView_;
    DatetimeConfigView *datetimeConfigView_;
    VersionInfoView *versionInfoView_;
    IPConfigView *ipConfigView_;
    QWidget *configActivityView_;
    QWidget *configActivityContainter_;
    UILabel *lblConfigNotice_;
    ActivityIndicatorView *activityIndicatorView_;
    QPointer<WebPageView> webViewhelp_;
    handoff::SensorManager *alarmDeviceViewController_ = nullptr; // owned (child), made on first use
    QPointer<QWidget> alarmAreaEditor_; // the alarm screens' editor, on the window
};
