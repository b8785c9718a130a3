// The manual add form: the user types a device ID (or scans it from the
// device's QR code), the device's user name and password, and adds the
// device to the local store or, with a cloud account logged in, to the
// account. Name, server and port are never shown: a device added here gets
// an empty name, "192.168.1.1" and 8800.
//
// The owner (the main tab controller) keeps one form, resets it with ready()
// (or readyWithDevID() after a scan) each time it lays it over its view, and
// installs the blocks through which the form reports: dismiss (take the form
// away), save (the device list should reload), show QR (open the scanner)
// and search (switch to the LAN search panel; the form then removes itself).
//
// With an account the form asks the cloud whether the account holds the ID
// and binds it when the server does not know it; an unreachable server keeps
// the device in the account's local copy with server state -1 for the list's
// cloud sync. While a cloud add runs the form takes no input, so one add at
// a time runs, and every outcome gives the form back. An expired login keeps
// the form open with what was typed and asks for the password again.
// Main thread only; the cloud replies come on workers and hop back.
#pragma once

#include "app/stores/DataBaseManager.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QLineEdit;
class UIButton;
class UILabel;
struct WQDevice;

class UIWQDeviceAddView : public QWidget {
    Q_OBJECT

public:
    using Block = std::function<void()>;

    explicit UIWQDeviceAddView(QWidget *parent = nullptr);
    ~UIWQDeviceAddView() override;

    void setDismissBlock(Block block) { dismissBlock_ = std::move(block); }
    void setSaveBlock(Block block) { saveBlock_ = std::move(block); }
    void setShowQR(Block block) { showQR_ = std::move(block); }
    // Stands for the play delegate's request for the LAN search panel.
    void setSearchBlock(Block block) { searchBlock_ = std::move(block); }

    // Every field to its default; the device ID empty.
    void ready();
    // The defaults, and the ID (as decimal text) in the device ID field.
    void readyWithDevID(int32_t devID);

    void onSaveClicked();
    void onDismissClicked();
    void onShowQRClicked();
    void onSearchWlan();

    // A cloud add is running (the form takes no input).
    bool isBusy() const { return busy_; }

    QLineEdit *tfDevID() const { return tfDevID_; }
    QLineEdit *tfUsername() const { return tfUsername_; }
    QLineEdit *tfPassword() const { return tfPassword_; }
    QLineEdit *tfName() const { return tfName_; }
    QLineEdit *tfServer() const { return tfServer_; }
    QLineEdit *tfPort() const { return tfPort_; }
    UILabel *lblTitle() const { return lblTitle_; }
    UIButton *btnQRAdd() const { return btnQRAdd_; }
    UIButton *btnExit() const { return btnExit_; }
    UIButton *btnSearchWlan() const { return btnSearchWlan_; }
    UIButton *btnAddEnsure() const { return btnAddEnsure_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void layoutForm();
    void fillDefaults(const QString &devID);
    void addToAccount(const std::shared_ptr<WQDevice> &device);
    void bindToAccount(const std::shared_ptr<WQDevice> &device, const std::string &token);
    void addToLocalStore(const std::shared_ptr<WQDevice> &device);
    void setBusy(bool busy);

    Block dismissBlock_, saveBlock_, showQR_, searchBlock_;
    DataBaseManager databaseManager_;
    bool busy_ = false;

    QWidget *vTopToolView_;
    UILabel *lblTitle_;
    UIButton *btnExit_;
    QWidget *addDeviceInfoView_;
    UILabel *lblDevID_, *lblUsername_, *lblPassword_;
    UILabel *lblName_, *lblServer_, *lblPort_; // never shown
    QLineEdit *tfDevID_, *tfUsername_, *tfPassword_;
    QLineEdit *tfName_, *tfServer_, *tfPort_; // never shown
    QWidget *separators_[2];
    UIButton *btnQRAdd_;
    UIButton *btnSearchWlan_;
    UIButton *btnAddEnsure_;
};
