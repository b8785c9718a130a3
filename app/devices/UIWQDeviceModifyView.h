// The panel in which the user changes the name, user name and password of
// one device, and from which the device's own account panel opens. It covers
// its owner's view, checks the entry and hands it to its delegate, which
// stores it; the panel stores nothing and never closes itself (the owner
// removes it after a successful save or in its dismiss block). The device
// list (flag 1002) and the LAN search panel (flag 1006, without the account
// button) each make one and reuse it for every device.
//
// "MODIFY_PWD_SUCCESS", posted once the device's account was changed, closes
// the panel as the back button does, while the panel is loaded with a device.
// Main thread only.
#pragma once

#include "app/screenkit/Handoffs.h"
#include "app/screenkit/SaveWQDeviceDelegate.h"
#include "platform/NotificationCenter.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class UIButton;
class UILabel;
struct WQDevice;

class UIWQDeviceModifyView : public QWidget {
    Q_OBJECT

public:
    using Block = std::function<void()>;

    explicit UIWQDeviceModifyView(QWidget *parent = nullptr);
    ~UIWQDeviceModifyView() override;

    void setAddDelegate(SaveWQDeviceDelegate *delegate) { addDelegate_ = delegate; }
    void setDismissBlock(Block block) { dismissBlock_ = std::move(block); }

    // Loads the device; false (and nothing changed but the account button
    // and the notice registration) for a null device. Flag 1006 disables the
    // account button.
    bool setModifyDeviceInfo(const std::shared_ptr<WQDevice> &device, int32_t index, int32_t flag);

    // Actions.
    void onSaveClicked();
    void onDismissClicked();
    void onModifyClicked();

    std::shared_ptr<WQDevice> deviceInfo() const { return deviceInfo_; }
    int32_t m_nID() const { return m_nID_; }
    int32_t m_nIndex() const { return m_nIndex_; }
    int32_t m_nDevID() const { return m_nDevID_; }

    QLineEdit *tfName() const { return tfName_; }
    QLineEdit *tfUsername() const { return tfUsername_; }
    QLineEdit *tfPassword() const { return tfPassword_; }
    QLineEdit *tfDevID() const { return tfDevID_; }
    QLineEdit *tfServer() const { return tfServer_; }
    QLineEdit *tfPort() const { return tfPort_; }
    UILabel *lblTitle() const { return lblTitle_; }
    UILabel *lblDevID() const { return lblDevID_; }
    UIButton *btnExit() const { return btnExit_; }
    UIButton *btnSave() const { return btnSave_; }
    UIButton *btnModify() const { return btnModify_; }
    // The device password page laid over the panel (null without the
    // configuration screens' hand-off).
    QWidget *PWDmodifyView() const { return PWDmodifyView_ ? PWDmodifyView_->widget() : nullptr; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void layoutPanel();
    QLineEdit *makeField(int limit);

    SaveWQDeviceDelegate *addDelegate_ = nullptr; // not owned
    Block dismissBlock_;
    std::shared_ptr<WQDevice> deviceInfo_;
    platform::NotificationCenter::Token pwdChanged_;
    int32_t m_nID_ = -1;
    int32_t m_nIndex_ = 0;
    int32_t m_nDevID_ = 0;
    int32_t m_nPort_ = 0;
    QString m_strName_, m_strServer_, m_strUsername_, m_strPassword_;

    QWidget *vTopToolView_;
    UILabel *lblTitle_;
    UIButton *btnExit_;
    QWidget *deviceinfoview_; // the four rows
    QWidget *rowsBackground_;
    UILabel *lblDevID_;
    UILabel *lblName_;
    UILabel *lblUsername_;
    UILabel *lblPassword_;
    UILabel *lblServer_; // never shown
    UILabel *lblPort_; // never shown
    QLineEdit *tfName_;
    QLineEdit *tfUsername_;
    QLineEdit *tfPassword_;
    QLineEdit *tfDevID_; // never shown; carries the ID into the save
    QLineEdit *tfServer_; // never shown
    QLineEdit *tfPort_; // never shown
    QWidget *separators_[3];
    UIButton *btnSave_;
    UIButton *btnModify_;
    handoff::DevicePasswordPage *PWDmodifyView_ = nullptr; // owned (child)
};
