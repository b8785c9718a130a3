// The device account panel (page 112) of the configuration screen: the
// account read from the device, its user name to edit, and behind the
// password-change check box the current, new and repeated password. The
// screen runs the read and the write through its settings cycle and gives
// the panel what came back; Save hands the screen the record to write
// (accountFromForm). With the box clear Save resends the stored password.
// Owned by the configuration screen; main thread only.
#pragma once

#include "app/config/AccountForm.h"
#include "app/config/ConfigPanelView.h"

#include <QPointer>

class QVariantAnimation;

class AccountConfigView : public ConfigPanelView {
    Q_OBJECT

public:
    explicit AccountConfigView(QWidget *parent = nullptr);

    // Opening: the box cleared, the fields emptied, the table and Save
    // hidden until the read succeeds.
    void prepareForRead();
    // The read succeeded: the table and Save, the user name.
    void showAccount(const AccountInfo &account);
    // The check box (tag 2001): toggles, empties the password fields and
    // animates the table to its new height.
    void onCheckChangeClick();

    AccountForm *form() const { return form_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutForm(double tableHeight);

    AccountForm *form_;
    QPointer<QVariantAnimation> animation_;
};
