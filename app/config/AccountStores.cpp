#include "app/config/AccountStores.h"

#include "app/screenkit/Handoffs.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/shell/AppDelegate.h"
#include "app/stores/DataBaseManager.h"

#include "WQSDK/connect/WQDevice.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

namespace accountstores {

namespace {

// The device list reloads from its store.
void listChanged()
{
    if (AppDelegate *app = AppDelegate::shared()) {
        app->_isToLoadDeviceList = true;
        app->_isListModify = true;
    }
    platform::NotificationCenter::defaultCenter().post(handoff::kDeviceListChange);
}

} // namespace

void follow(const std::shared_ptr<WQDevice> &device, const AccountInfo &account, Done done)
{
    if (!device)
        return;
    device->strUsername = account.strUsername;
    device->strPassword = account.strPassword;
    AppDelegate *app = AppDelegate::shared();
    const bool cloud = app && app->isUserLogin();
    if (cloud)
        CLDDatabaseManager::defaultManager().updateLoginInfo(*device);
    else
        DataBaseManager().modifyLoginInfo(*device);
    if (app)
        app->_isListModify = true;
    if (!cloud) {
        listChanged();
        if (done)
            done(NetworkOperationResultCodeType::Success, QString());
        return;
    }
    // The list re-reads the account's list from the server when told: told
    // before the server has the new account, it could merge the old
    // password back into the account's copy.
    const std::string token = CLDDatabaseManager::defaultManager().accessToken().value_or(std::string());
    CLDNetworkOperation::shareOperation().updateDevice(*device, token,
        [done](NetworkOperationResultCodeType type, const QString &text, const nlohmann::json &data) {
            if (type == NetworkOperationResultCodeType::Success && data.is_number_integer())
                CLDDatabaseManager::defaultManager().updateTimestamp(data.get<int64_t>());
            platform::Dispatch::mainAsync([done, type, text] {
                listChanged();
                if (done)
                    done(type, text);
            });
        });
}

} // namespace accountstores
