// The Wi-Fi smart-link wizard (add-device screen 1005): the user types the
// password of the Wi-Fi network this machine is on; the wizard sends the
// network's name, the password and a config ID drawn from 1 to 9 through the
// smart-link sender, and meanwhile searches the LAN for a camera that answers
// with that config ID. Each such camera is stored in the user's device list
// (the local store, or the cloud account's local copy, marked to be bound by
// the list's cloud sync, while an account is logged in) and the wizard
// closes. An 80-second countdown bounds an attempt. A third page explains
// setting a camera up through its own access point.
//
// Pages: settings (name and password), search (radar, countdown, cancel),
// access-point guide. The main tab controller makes one wizard and keeps it
// for the whole run; showWizard() presents it again on every request.
//
// Leaving the wizard, Cancel and the time-out end the countdown and the
// search worker and stop the scanner, so neither a stray time-out alert nor
// a late camera of an abandoned attempt turns up afterwards. The countdown
// and the search's first pause read the replaceable clock
// (platform::Clock). Main thread only; the sender and the search block on
// global workers that end through generation numbers.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "platform/NotificationCenter.h"

#include <memory>

class DataBaseManager;
class QLabel;
class QLineEdit;
class SoundEffect;
class UIButton;
class UILabel;
class UIRadarScan;
class UIWQNoticePanel;
class UIWQPopDevice;
struct WQDevice;

class SmarkLinkViewController : public QWidget {
    Q_OBJECT

public:
    static constexpr int kScreenIndex = 1005; // the tab controller's add-device choice
    static constexpr int kCountdownSeconds = 80;
    static constexpr double kSearchPauseSeconds = 5; // before the first scanner call
    static constexpr int kMinPasswordLength = 8; // of a non-empty password

    enum class Page { Settings, Search, APNotice };

    explicit SmarkLinkViewController(QWidget *parent = nullptr);
    ~SmarkLinkViewController() override;

    // The tab controller's entry point: marks the wizard as appearing and
    // presents it modally over the window.
    void showWizard(bool animated = true);

    void setIsAppear(bool appear) { isAppear_ = appear; }
    bool isAppear() const { return isAppear_; }

    // Actions.
    void onStartConfigClick();
    void onCancelSearchViewClick();
    void onPWDVisibleClick();
    void onBackClick();
    void onShowApNoticeClick() { showAPNoticeView(); }
    void onShowSearchViewClick() { showSearchView(); }
    // Sends with config ID 6 and the fields as they stand, without the
    // password checks, and shows the search page.
    void onSyncCurrentWifiClick();
    // A camera answered with the config ID of the current search.
    void onDeviceReceive(const std::shared_ptr<WQDevice> &device);

    void startTimer();
    void stopTimer();
    void startDeviceSearch();
    void stopDeviceSearch();

    void showSettingView();
    void showSearchView();
    void showAPNoticeView();
    void showTimeoutNotice();
    void showDeviceFoundAnimation(const WQDevice &device);

    // Whether the text converts to ASCII without loss.
    static bool isASCII(const QString &text);
    // Where the found-device bubble goes on a page of w x h points, for four
    // random numbers (side, x offset and sign, y offset and sign); a page
    // too narrow or too low for an offset puts the bubble on the centre line.
    static QRectF popDeviceFrame(double w, double h, uint32_t side, uint32_t dx, uint32_t dy, uint32_t signs);

    int32_t nConfigID() const;
    bool isPWDVisible() const { return isPWDVisible_; }
    int64_t llSearchTime() const { return llSearchTime_; }
    int32_t nSearchTimeID() const;
    int32_t nCurrentSearchID() const;
    bool isSearchingDevice() const { return isSearchingDevice_; }
    bool isCNLan() const;
    Page currentPage() const { return page_; }

    QLineEdit *tfWifiName() const { return tfWifiName_; }
    QLineEdit *tfWifiPWD() const { return tfWifiPWD_; }
    UIButton *btnPWDVisible() const { return btnPWDVisible_; }
    UIButton *btnConfigNext() const { return btnConfigNext_; }
    UIButton *btnCancelSearch() const { return btnCancelSearch_; }
    UIButton *btnSelectingBack() const { return btnSelectingBack_; }
    UIButton *btnShowAPNotice() const { return btnShowAPNotice_; }
    UIButton *btnAPNoticeBack() const { return btnAPNoticeBack_; }
    UILabel *lblTimeLeft() const { return lblTimeLeft_; }
    UIRadarScan *vSearchAnimateView() const { return vSearchAnimateView_; }
    UIWQPopDevice *deviceFound() const { return deviceFound_; }
    QWidget *vConfigView() const { return vConfigView_; }
    QWidget *vSearchView() const { return vSearchView_; }
    QWidget *vAPNoticeView() const { return vAPNoticeView_; }
    // Network-name reads started and finished (tests wait on them).
    int wifiReadsDone() const { return wifiReadsDone_; }

    struct Shared; // what the workers read: generations and the config ID

signals:
    // A found camera has been written to its store.
    void deviceStored(int32_t devID);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    enum class WifiRead { Loading, Appearing, BecomingActive };
    void readWifiName(WifiRead why);
    void applyWifiName(WifiRead why, const QString &name);
    void setWifiKnown(bool known);
    void applyPasswordVisibility();
    void raisePage(Page page);
    void stopPrompts();
    void countdownTick();
    void timeOut();
    void closeAfterFound(int32_t generation);
    void storeFoundDevice(const std::shared_ptr<WQDevice> &device);
    void layoutSettings();
    void layoutSearch();
    void layoutAPNotice();

    std::shared_ptr<Shared> shared_;
    bool isPWDVisible_ = false;
    bool isAppear_ = false;
    bool isSearchingDevice_ = false;
    int64_t llSearchTime_ = kCountdownSeconds;
    int32_t countdownID_ = 0; // the generation the running countdown belongs to
    double countdownStart_ = 0;
    QTimer countdown_;
    Page page_ = Page::Settings;
    int wifiReadID_ = 0;
    int wifiReadsDone_ = 0;
    platform::NotificationCenter::Token becomeActive_;
    std::shared_ptr<DataBaseManager> databaseManager_; // shared with the store worker
    std::unique_ptr<SoundEffect> audioPlayer_; // "no Wi-Fi network" prompt
    std::unique_ptr<SoundEffect> inputPlayer_; // "type the password" prompt

    QWidget *vConfigView_;
    QWidget *vContentContainer_;
    UILabel *lblTopTitle_;
    QWidget *vTopTitleView_;
    UIButton *btnSelectingBack_;
    QLabel *lblSettingNotic5G_;
    UILabel *lblWifiName_;
    UILabel *lblWifiPWD_;
    QLineEdit *tfWifiName_;
    QLineEdit *tfWifiPWD_;
    QWidget *ivSpliter_;
    UIButton *btnPWDVisible_;
    UIButton *btnConfigNext_;
    UIButton *btnShowAPNotice_;

    QWidget *vSearchView_;
    UIRadarScan *vSearchAnimateView_;
    UILabel *lblTimeLeft_;
    QLabel *lblSearchingNotice_;
    UIButton *btnCancelSearch_;
    UIWQPopDevice *deviceFound_;

    QWidget *vAPNoticeView_;
    QWidget *vAPNoticeTopTitleView_;
    UILabel *lblAPNoticeTopTitle_;
    UIButton *btnAPNoticeBack_;
    class QScrollArea *scvAPNoticeContainer_;
    QWidget *apPanelsHolder_;
    UIWQNoticePanel *npSetDeviceToAP_;
    UIWQNoticePanel *npConnectAP_;
    UIWQNoticePanel *npSearchDevice_;
    UIWQNoticePanel *npConfigToStation_;
};
