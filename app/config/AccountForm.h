// The device account form that the configuration screen's account panel and
// the password change view share: a grouped table (userTableView) of a user
// name row, then a 50-point header holding the password-change check box
// (btnModifyPwd, tag 2001) over the current, new and repeated password rows,
// and the Save button 30 points under the table. With the box clear only the
// user name row and the box show (100.5 points); ticked, all rows (250).
//
// accountFromForm() turns what was typed into the record to send, or the key
// of the alert that stops the save. The current password is compared with
// the one read from the device in constant time, letter case counting.
// Passwords never leave the form but in the record. Main thread only.
#pragma once

#include "WQSDK/settings/AccountInfo.h"

#include <QWidget>

#include <memory>
#include <string>

class QLineEdit;
class UIButton;
class UILabel;
class UIWQImageButton;

class AccountForm : public QObject {
    Q_OBJECT

public:
    static constexpr double kRowHeight = 50;
    static constexpr double kClosedHeight = 100.5;
    static constexpr double kOpenHeight = 250;
    static constexpr int kCheckTag = 2001;
    static constexpr int kFieldTag = 1002;
    // Each field holds at most this many characters: the device's slot.
    static constexpr int kFieldMaxLength = 32;

    // The table and Save become children of host.
    explicit AccountForm(QWidget *host);

    // What a save sends, or why it stops (an alert key, record null).
    struct Edit {
        std::shared_ptr<AccountInfo> record;
        const char *alertKey = nullptr;
    };
    // The record for the typed user name: with the box clear it carries the
    // account's password unchanged; ticked, the new one once the current
    // one matches and the new one was repeated.
    Edit accountFromForm(const AccountInfo &current) const;
    // Equal texts, compared in time that does not depend on where they differ.
    static bool secretsEqual(const std::string &a, const std::string &b);

    bool bModifyPwdChecked() const { return checked_; }
    // Sets the box (its picture, the rows shown); the three password fields
    // are emptied.
    void setModifyChecked(bool checked);
    void clearFields();
    // Lays the table out at top, width wide, for the box's state, Save 30
    // points under it; tableHeight is the height to use (for animations).
    void layoutAt(double top, double width, double tableHeight);
    double tableHeight() const;
    // Shows or hides the table and Save together.
    void setFormVisible(bool visible);
    // Every field loses the keyboard.
    void endEditing();
    // Sets the texts from the string tables.
    void retranslate();

    QWidget *userTableView() const { return table_; }
    QLineEdit *tfUserUsername() const { return tfUserUsername_; }
    QLineEdit *tfOldPwd() const { return tfOldPwd_; }
    QLineEdit *tfNewPwd() const { return tfNewPwd_; }
    QLineEdit *tfConfirmPwd() const { return tfConfirmPwd_; }
    UIWQImageButton *btnModifyPwd() const { return btnModifyPwd_; }
    UIButton *btnUserSave() const { return btnUserSave_; }

private:
    QLineEdit *row(int index, const char *labelKey, const QString &name, bool secret);

    QWidget *table_;
    UIWQImageButton *btnModifyPwd_;
    UIButton *btnUserSave_;
    QLineEdit *tfUserUsername_;
    QLineEdit *tfOldPwd_;
    QLineEdit *tfNewPwd_;
    QLineEdit *tfConfirmPwd_;
    QWidget *rows_[4] {};
    UILabel *labels_[4] {};
    const char *labelKeys_[4] {};
    bool checked_ = false;
};
