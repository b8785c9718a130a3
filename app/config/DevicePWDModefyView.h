// The password change view: a full-screen view that the device list's
// screens lay over the window to change a device's account (user name and
// password). getPasswordConfig() reads the account from the device, Save
// checks the current password (constant time, letter case counting) and the
// repeated new one, and writes the account to the device.
//
// The device is written first. Only once it took the new account (256) do
// the stores follow: without a cloud account the local store; with one, the
// cloud service's device record (updateDevice) and the account's local copy,
// so that a refusal never leaves the cloud holding credentials the device
// does not know. Then "ON_DEVICE_LIST_CHANGE", the view closes and
// "MODIFY_PWD_SUCCESS" (no object) tells the device list's modify panel.
// The same user name and password as read report success with no request.
//
// Its check box stays ticked and ignores touches: the three password rows
// always show. The HUD it shows lets touches through, so back works while
// a request runs; back (or any closing) drops every running result.
// Passwords are never logged or shown. Main thread only.
#pragma once

#include "WQSDK/settings/AccountInfo.h"
#include "app/screenkit/Handoffs.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>

class AccountForm;
class QVariantAnimation;
class UIButton;
class UILabel;
struct WQDevice;

class DevicePWDModefyView : public QWidget, public handoff::DevicePasswordPage {
    Q_OBJECT

public:
    explicit DevicePWDModefyView(const QRect &frame, QWidget *parent = nullptr);
    ~DevicePWDModefyView() override;

    QWidget *widget() override { return this; }
    // Shows the view for the device and reads its account.
    void getPasswordConfig(const std::shared_ptr<WQDevice> &device) override;
    std::shared_ptr<WQDevice> device() const { return serverInfo_; }

    void onSaveClick();
    // Ends editing, dismisses the HUD, drops running results and closes.
    void onBackClick();

    // The account on the device was changed: closes the view, then the
    // success HUD and "MODIFY_PWD_SUCCESS" (no object).
    void accountChanged();

    const AccountInfo &userConfig() const { return userConfig_; }
    AccountForm *form() const { return form_; }
    UILabel *lblTitle() const { return lblTitle_; }
    UIButton *btnBack() const { return btnBack_; }
    // How many read and write results the view has taken (tests wait on it).
    int handledResults() const { return handledResults_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void getPasswordConfigResult(const std::shared_ptr<AccountInfo> &record);
    // Sends the account to the device; a record already holding 256 reports
    // success without a request.
    void setPasswordConfig(const std::shared_ptr<AccountInfo> &account);
    void setPasswordConfigResult(const std::shared_ptr<AccountInfo> &record);
    // The device took the account: the stores follow.
    void storeAccount(const AccountInfo &account);
    void moveForEditing(bool editing);

    AccountInfo userConfig_;
    std::shared_ptr<std::atomic<int32_t>> nAccountOPID_;
    std::shared_ptr<WQDevice> serverInfo_;
    int handledResults_ = 0;

    QWidget *content_; // everything but the view's background; moves up while a password is edited
    QWidget *topToolViewUser_;
    UILabel *lblTitle_;
    UIButton *btnBack_;
    AccountForm *form_;
    QPointer<QVariantAnimation> move_;
};
