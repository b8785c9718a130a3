// The logged-in cloud account's details: a table of two groups, the user
// name (no touch) and the security row that opens the password change
// form for the same account. The More tab presents it when the account
// picture is tapped while logged in; it shows the record it was made with
// and does not read the store again. Log-out is the More tab's. Main thread
// only.
#pragma once

#include "app/account/AccountForm.h"
#include "app/cloud/CLDUser.h"

#include <QWidget>

class UILabel;
class UIButton;

class UserViewController : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 50;
    static constexpr int kHeaderHeight = 40;

    static UserViewController *userViewControllerWithUser(const CLDUser &user);
    explicit UserViewController(const CLDUser &user, QWidget *parent = nullptr);

    const CLDUser &user() const { return user_; }
    void backItemPressed();
    // The table's selection: row 0 of a section that takes touches opens
    // the password change form.
    void didSelectRowAtIndexPath(int section, int row);

    // The row widgets (section 0: the account, section 1: security).
    QWidget *accountCell() const { return accountCell_; }
    QWidget *securityCell() const { return securityCell_; }
    UILabel *userNameValueLabel() const { return userNameValue_; }
    UIButton *backItem() const { return bar_.back; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CLDUser user_;
    AccountBar bar_;
    QWidget *userTableView_ = nullptr; // owned (child)
    UILabel *accountHeader_ = nullptr; // owned (children of userTableView_)
    UILabel *securityHeader_ = nullptr;
    QWidget *accountCell_ = nullptr;
    QWidget *securityCell_ = nullptr;
    UILabel *userNameTitle_ = nullptr; // owned (children of the cells)
    UILabel *userNameValue_ = nullptr;
    UILabel *passwordTitle_ = nullptr;
    QWidget *disclosure_ = nullptr; // the chevron of the security row
};
