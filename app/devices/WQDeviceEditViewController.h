// The device record edit screen: the stored entry of one device (device ID,
// name, server, port, user name, password) for the user to change. It checks
// the entry and hands it to its delegate's SaveServerInfo, which stores it;
// the screen stores nothing and is not told whether the store succeeded.
//
// Embedded (flag 0, how the configuration screen shows it) Cancel asks the
// delegate (SaveCancel) and Save leaves the screen up; presented (flag 1002
// or 1003) the screen closes itself on Save and on Cancel (emits dismissed()
// and hides) without telling the delegate about the cancel. Made once by its
// host and reloaded with setModifyDeviceInfo for every record. Main thread
// only.
#pragma once

#include "app/screenkit/Handoffs.h"
#include "app/screenkit/SaveWQDeviceDelegate.h"

#include <QRectF>
#include <QWidget>

#include <memory>

class QLineEdit;
class UIButton;
class UILabel;
struct WQDevice;

class WQDeviceEditViewController : public QWidget, public handoff::DeviceRecordEditor {
    Q_OBJECT

public:
    explicit WQDeviceEditViewController(QWidget *parent = nullptr);

    void setAddDelegate(SaveServerInfoDelegate *delegate) { addDelegate_ = delegate; }

    QWidget *widget() override { return this; }
    // Loads the record (with a null device the previous values stay, the
    // fields and title are refilled from them); keeps index and mode.
    bool setModifyDeviceInfo(const std::shared_ptr<WQDevice> &device, int32_t index, int32_t flag) override;
    // Lays the screen out in the rectangle (points, in the parent).
    void initInterface(const QRectF &frame) override;

    void OnBtnSaveClick();
    void OnBtnCancelClick();
    // Ends editing in whichever field has it.
    void hideKeyboard();

    bool isPresentedMode() const { return m_nFlag_ == 1002 || m_nFlag_ == 1003; }

    int32_t m_nID() const { return m_nID_; }
    int32_t m_nDevID() const { return m_nDevID_; }
    int32_t m_nPort() const { return m_nPort_; }
    int32_t m_nIndex() const { return m_nIndex_; }
    int32_t m_nFlag() const { return m_nFlag_; }

    QLineEdit *tfDevID() const { return tfDevID_; }
    QLineEdit *tfName() const { return tfName_; }
    QLineEdit *tfServer() const { return tfServer_; }
    QLineEdit *tfPort() const { return tfPort_; }
    QLineEdit *tfUsername() const { return tfUsername_; }
    QLineEdit *tfPassword() const { return tfPassword_; }
    UILabel *lblTitle() const { return lblTitle_; }
    UIButton *btnSave() const { return btnSave_; }
    UIButton *btnCancel() const { return btnCancel_; }

signals:
    // A presented screen closed itself.
    void dismissed();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Row {
        UILabel *label;
        QWidget *frame; // the row view around the field
        QLineEdit *field;
    };
    Row makeRow(const char *labelKey, const char *fieldName, int limit);
    void dismissSelf();

    SaveServerInfoDelegate *addDelegate_ = nullptr; // not owned
    int32_t m_nID_ = -1;
    int32_t m_nDevID_ = 0;
    QString m_strName_, m_strServer_, m_strUsername_, m_strPassword_;
    int32_t m_nPort_ = 0;
    int32_t m_nIndex_ = 0;
    int32_t m_nFlag_ = 0;

    QWidget *topView_;
    QWidget *imgVBackground_;
    QWidget *vContentView_;
    UILabel *lblTitle_;
    UIButton *btnCancel_;
    UIButton *btnSave_;
    QLineEdit *tfDevID_ = nullptr;
    QLineEdit *tfName_ = nullptr;
    QLineEdit *tfServer_ = nullptr;
    QLineEdit *tfPort_ = nullptr;
    QLineEdit *tfUsername_ = nullptr;
    QLineEdit *tfPassword_ = nullptr;
    std::vector<Row> rows_; // shown top to bottom
};
