/*
 * Lets other screens reach the account screens through one interface, without knowing their
 * classes. Each request is forwarded: the expiry prompt to its controller, the login and the
 * details to Presenter, the details with the stored user. accountHandoff() returns one shared
 * static object, which callers must not delete.
 */
#include "app/account/AccountHandoff.h"

#include "app/account/LoginAlertController.h"
#include "app/account/LoginController.h"
#include "app/account/UserViewController.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/screenkit/Presenter.h"

namespace {

class AccountHandoff final : public handoff::AccountScreens {
public:
    bool showPromptIfLoginExpired(NetworkOperationResultCodeType type, QWidget *from) override
    {
        return LoginAlertController::showIfLoginExpired(type, from);
    }

    void presentLogin() override
    {
        Presenter::present(LoginController::loginControllerWithDisplayBlock(LoginController::storedAccountBlock()), true);
    }

    void presentAccountDetails() override
    {
        Presenter::present(
            UserViewController::userViewControllerWithUser(CLDDatabaseManager::defaultManager().userInfo()), true);
    }
};

} // namespace

handoff::AccountScreens *accountHandoff()
{
    static AccountHandoff account;
    return &account;
}
