// The wireless alarm sensor manager of one camera: the list page with the
// sensors the camera knows and an add row, the learning page where the
// camera learns new sensors, and the form that adds a learned sensor or
// changes or deletes a listed one, with the type, level and preset pick
// lists over it and two busy notices. The configuration screen's alarm panel
// makes it once, presents it and calls setDeviceInfo() and
// getAlarmDeviceList() once it is up.
//
// Every exchange with the camera is an operation of AlarmDeviceSetting run
// on a global block; its result comes back on the main queue and counts only
// while the operation counter (nAlarmDeviceGetID) still holds the operation's
// id: every start and every back action raises it. The form edits a copy of
// the sensor; the list takes the copy only when the camera said 1001. A
// change the camera refuses on the first route shows its failure at once
// and is sent again on the other route, whose answer follows (its toast
// takes the place of the first one). An added sensor gets its id from the
// camera, which the add's answer does not carry, so after an accepted add
// the list is read again.
//
// Main thread only; the workers hold copies and the shared counter, never
// the screen.
#pragma once

#include "app/screenkit/Handoffs.h"
#include "WQSDK/connect/OperationIds.h"
#include "WQSDK/settings/AlarmDevice.h"
#include "WQSDK/settings/AlarmDeviceSetting.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class ActivityIndicatorView;
class AlarmDeviceTableViewCell;
class GestureRecognizer;
class QLineEdit;
class QScrollArea;
class RowTable;
class ToastView;
class UIButton;
class UIDropDownSelectButton;
class UILabel;
class WQSelectSwitch;
struct TitleBar;

class AlarmDeviceManagerViewController : public QWidget, public handoff::SensorManager {
    Q_OBJECT

public:
    // The three pick lists of the form.
    enum class PickList { Type, Level, Preset };
    static constexpr int kTypeRows = 5;
    static constexpr int kLevelRows = 3;

    explicit AlarmDeviceManagerViewController(QWidget *parent = nullptr);
    ~AlarmDeviceManagerViewController() override;

    // --- called by the configuration screen ---------------------------------
    QWidget *widget() override { return this; }
    // Copies the camera's name, credentials, port, address, domain, ID and
    // relay flag; a null device changes nothing.
    void setDeviceInfo(const std::shared_ptr<WQDevice> &device) override;
    // Hides the sensor table, shows "lblGettingAlarmList" and lists the sensors.
    void getAlarmDeviceList() override;

    // --- operations (AlarmDeviceSetting on a global block) -----------------------
    void searchAlarmDevice();
    void addAlarmDevice();
    void modifyAlarmDevice();
    void deleteAlarmDevice();

    // --- result handlers (main thread) -----------------------------------------------
    void getAlarmDeviceListResult(const std::optional<std::vector<AlarmDevice>> &list);
    void searchAlarmDeviceResult(const std::vector<AlarmDevice> &list);
    void addAlarmDeviceResult(int32_t result);
    void modifyAlarmDeviceResult(int32_t result);
    void deleteAlarmDeviceResult(int32_t result);

    // --- pages ---------------------------------------------------------------------
    void showAlarmDeviceList();
    void showAddDeviceView();
    void showModifyDeviceView(int row);
    void showAddNewDeviceView(int row);
    void initDeviceInfoView();
    // Puts the texts of the loaded language on the pages (also on every show).
    void initInferface();
    void showPickList(PickList list, bool animated);
    void hidePickList(PickList list, bool animated);
    void ShowActivityView(const QString &text);
    void HideActivityView();
    void ShowSearchingActivityView();
    void HideSearchingActivityView();

    // --- actions -------------------------------------------------------------------
    void onBackClick();
    void onBackToDeviceList();
    void onAddEnsure() { addAlarmDevice(); }
    void onModifyEnsure() { modifyAlarmDevice(); }
    void onDeleteEnsure() { deleteAlarmDevice(); }
    void onAddClick(int row) { showAddNewDeviceView(row); }
    // The drop-down button pressed; any other sender is ignored.
    void onShowSelectListClick(QObject *sender);
    // A row of a pick list chosen.
    void selectPickRow(PickList list, int row);

    // --- state ---------------------------------------------------------------------
    const std::vector<AlarmDevice> &alarmDeviceList() const { return alarmDeviceList_; }
    const std::vector<AlarmDevice> &newAlarmDeviceList() const { return newAlarmDeviceList_; }
    bool isMRMode() const { return isMRMode_; }
    bool isPTZXPIR() const { return isPTZXPIR_; }
    int32_t nPTZXCount() const { return nPTZXCount_; }
    int32_t nAlarmType() const { return nAlarmType_; }
    int32_t nAlarmLevel() const { return nAlarmLevel_; }
    int32_t nPTZXID() const { return nPTZXID_; }
    uint32_t nAlarmDeviceGetID() const { return counter_->value(); }
    // Results delivered to the screen (tests count them).
    int deliveredResults() const { return delivered_; }

    // --- views tests reach -----------------------------------------------------------
    QWidget *vAlarmDeviceListView() const { return vAlarmDeviceListView_; }
    QWidget *vAddDeviceView() const { return vAddDeviceView_; }
    QWidget *vModifyDeviceView() const { return vModifyDeviceView_; }
    // The page in front.
    QWidget *frontPage() const;
    RowTable *tbvAlarmDeviceList() const { return tbvAlarmDeviceList_; }
    RowTable *tbvNewAlarmDeviceList() const { return tbvNewAlarmDeviceList_; }
    RowTable *pickTable(PickList list) const;
    QWidget *pickOverlay(PickList list) const;
    QWidget *pickBackground(PickList list) const;
    UIDropDownSelectButton *dropDown(PickList list) const;
    QLineEdit *tfName() const { return tfName_; }
    QLineEdit *tfAddresseCode() const { return tfAddresseCode_; }
    WQSelectSwitch *enableSwitch() const { return swAlarmEnable_; }
    UIButton *btnBack() const { return btnBack_; }
    UIButton *btnAddDeviceBack() const { return btnAddDeviceBack_; }
    UIButton *btnModifyDeviceBack() const { return btnModifyDeviceBack_; }
    UIButton *btnAddEnsure() const { return btnAddEnsure_; }
    UIButton *btnDeleteEnsure() const { return btnDeleteEnsure_; }
    UIButton *btnModifyEnsure() const { return btnModifyEnsure_; }
    UILabel *lblModifyDeviceTitle() const { return lblModifyDeviceTitle_; }
    QWidget *lblPTZXID() const;
    QWidget *configActivityView() const { return configActivityView_; }
    QWidget *searchActivityView() const { return searchActivityView_; }
    UILabel *lblConfigNotice() const { return lblConfigNotice_; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Command { Add, Modify, Delete };
    struct PickParts;

    void buildListPage();
    void buildLearningPage();
    void buildFormPage();
    void buildPickList(PickList list);
    void buildNotices();
    void layoutPages();
    void layoutForm();
    void bringToFront(QWidget *page);
    PickParts &parts(PickList list) const;
    int pickRows(PickList list) const;
    int32_t &choice(PickList list);
    QString pickTitle(PickList list, int row) const;

    AlarmDeviceTarget target() const;
    // Writes the form into the sensor: name, level + 1, type, preset - 1,
    // and for add and modify the enable switch.
    void writeForm(AlarmDevice &device, bool withEnable) const;
    void startCommand(Command command);
    void finishCommand(Command command, const AlarmDeviceOutcome &outcome, const AlarmDevice &sent, int index);
    void commandResult(Command command, int32_t result);
    // The first route's refusal while the other route is asked: its toast,
    // the busy notice staying up.
    void commandRefused(Command command, int32_t result);
    // The toast of a command's result; the next result's toast replaces it.
    void showCommandToast(const char *key);

    // The camera.
    OptText strName_;
    OptText strIP_;
    OptText strDomain_;
    OptText strUsername_;
    OptText strPassword_;
    int32_t nDeviceID_ = 0;
    int32_t nPort_ = 0;
    bool isMRMode_ = false;

    std::vector<AlarmDevice> alarmDeviceList_;
    std::vector<AlarmDevice> newAlarmDeviceList_;
    int32_t nSelectDeviceIndex_ = 0;
    int32_t nSelectNewDeviceIndex_ = 0;
    int32_t nAlarmType_ = 0;
    int32_t nAlarmLevel_ = 0;
    int32_t nPTZXID_ = 0;
    bool isPTZXPIR_ = false;
    int32_t nPTZXCount_ = 0;
    // Shared with the workers, which outlive neither it nor need the screen.
    std::shared_ptr<OperationCounter> counter_;
    int delivered_ = 0;
    QPointer<ToastView> commandToast_;

    // List page.
    QWidget *vAlarmDeviceListView_;
    std::unique_ptr<TitleBar> listBar_;
    UIButton *btnBack_;
    RowTable *tbvAlarmDeviceList_;
    // Learning page.
    QWidget *vAddDeviceView_;
    std::unique_ptr<TitleBar> learnBar_;
    UIButton *btnAddDeviceBack_;
    RowTable *tbvNewAlarmDeviceList_;
    QWidget *searchActivityView_;
    ActivityIndicatorView *searchactivityIndicatorView_;
    UILabel *lblSearchNotice_;
    UILabel *lblSearchNoticeIndicator_;
    // Form page.
    QWidget *vModifyDeviceView_;
    std::unique_ptr<TitleBar> formBar_;
    UILabel *lblModifyDeviceTitle_;
    UIButton *btnModifyDeviceBack_;
    QScrollArea *scvModifyContainer_;
    QWidget *formContent_;
    UILabel *lblAddresseCode_;
    QLineEdit *tfAddresseCode_;
    UILabel *lblName_;
    QLineEdit *tfName_;
    UILabel *lblAlarmEnable_;
    WQSelectSwitch *swAlarmEnable_;
    UILabel *lblType_;
    UILabel *lblLevel_;
    UILabel *lblPTZXID_;
    UIButton *btnAddEnsure_;
    UIButton *btnDeleteEnsure_;
    UIButton *btnModifyEnsure_;
    // Pick lists: type, level, preset.
    std::unique_ptr<PickParts> pick_[3];
    // Activity notice.
    QWidget *configActivityView_;
    QWidget *configActivityContainter_;
    ActivityIndicatorView *activityIndicatorView_;
    UILabel *lblConfigNotice_;
};
