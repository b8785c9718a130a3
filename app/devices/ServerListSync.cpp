// The device list and the cloud account: binding the devices added on this
// phone while the server could not be reached, and the row's cloud-service
// button (the account's devices merged into its local copy, the device's
// services looked up, the service screen opened).
#include "app/devices/ServerListViewController.h"

#include "app/screenkit/Handoffs.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/cloud/WQDeviceCloud.h"
#include "platform/Log.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/shell/AppDelegate.h"

#include "WQSDK/connect/NSDateFormatter.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"

#include <QPointer>

#include <future>
#include <mutex>

namespace {

using Type = NetworkOperationResultCodeType;

// Only a bindStatus equal to this keeps a service out of the offer in offeredServices; every other
// value passes on to the end-time test.
constexpr uint32_t kServiceBound = 20;

// Empty when the store holds no token. The callers send it on as it is, so a lost token shows up
// as the server's answer and not as an error here.
std::string storedToken()
{
    return CLDDatabaseManager::defaultManager().accessToken().value_or(std::string());
}

void storeTimestamp(const nlohmann::json &data)
{
    // An answer without an integer (null, text, an object) leaves the stored timestamp as it was;
    // get would throw on a text or an object.
    if (data.is_number_integer())
        CLDDatabaseManager::defaultManager().updateTimestamp(data.get<int64_t>());
}

bool loggedIn()
{
    AppDelegate *app = AppDelegate::shared();
    return app && app->isUserLogin();
}

// A failure of the service road: its text after 0.5 s, for 1 s.
void showFailureLater(const QString &text)
{
    // The text is captured by value: the caller's reference need not live until the delayed block
    // runs.
    platform::Dispatch::after(500, [text] {
        ProgressOverlay::showInfoWithStatus(text);
        ProgressOverlay::dismissWithDelay(1.0);
    });
}

ServerListViewController::CloudServiceScreen &serviceScreen()
{
    // Built on first use, so a screen can be installed at any point of start-up. Until then it is
    // an empty function, which showCloudServiceViewWithDevice tests for.
    static ServerListViewController::CloudServiceScreen screen;
    return screen;
}

} // namespace

// --- the model's side: the upload queue ------------------------------------

bool ServerListModel::removeDevice(const std::shared_ptr<WQDevice> &device)
{
    // One lock spans the three erasures, so no reader sees the entry gone from one list and still
    // in another. Entries are matched by pointer: after a reload, a new record with the same
    // device ID does not match. The result speaks for the shown list alone, though the other two
    // are cleared either way.
    std::lock_guard<std::mutex> lock(listLock_);
    const auto same = [&](const std::shared_ptr<WQDevice> &d) { return d == device; };
    const size_t removed = std::erase_if(serverList_, same);
    std::erase_if(alarmServerList_, same);
    std::erase_if(toUploadDeviceList_, same);
    return removed > 0;
}

void ServerListModel::startUploadDevice()
{
    // Works on a copy of the queue, so listLock_ is free while the server is waited for. A device
    // queued during the pass waits for the next one.
    const DeviceList queued = toUploadDeviceList();
    CLDDatabaseManager &store = CLDDatabaseManager::defaultManager();
    for (const std::shared_ptr<WQDevice> &device : queued) {
        if (device->ServerStatu != kWaitingForUpload)
            continue;
        // One answer at a time, so that a failure stops the pass before the
        // next device is sent.
        auto answer = std::make_shared<std::promise<std::pair<Type, nlohmann::json>>>();
        // The promise is shared because the completion may run after this statement and has to own
        // it. The get below blocks until then, so this method must not run on a thread that the
        // completion itself needs.
        std::future<std::pair<Type, nlohmann::json>> answered = answer->get_future();
        CLDNetworkOperation::shareOperation().bindDevice(*device, storedToken(),
            [answer](Type type, const QString &, const nlohmann::json &data) { answer->set_value({ type, data }); });
        const auto [type, data] = answered.get();
        if (type == Type::Success || type == Type::ValueDuplicated) {
            // 7: the account holds it already; bound either way.
            device->ServerStatu = kBound;
            // The state is set before the write, so that the account's copy holds 0. Saved as -1,
            // the device would still count as waiting to be bound.
            store.updateDeviceInfo(*device);
            {
                std::lock_guard<std::mutex> lock(listLock_);
                // By pointer and under the lock, since the queue may have changed since it was
                // copied.
                std::erase(toUploadDeviceList_, device);
            }
            storeTimestamp(data);
            continue;
        }
        if (type == Type::LoginExpired) {
            // The remaining binds would meet the same expired token.
            platform::Dispatch::mainAsync([weak = weak_from_this()] {
                if (auto self = weak.lock(); self && self->onLoginExpired)
                    self->onLoginExpired();
            });
        }
        // With A, B and C queued and B failing, A is bound and gone from the queue, B keeps -1,
        // and C is never sent.
        break;
    }
    // Counts passes that ended early or found nothing queued, too.
    ++uploadPasses;
}

// --- the screen's side: the cloud-service button ---------------------------

std::vector<CLDService> ServerListViewController::offeredServices(const nlohmann::json &list, double now)
{
    std::vector<CLDService> offered;
    if (!list.is_array())
        return offered;
    for (const nlohmann::json &dict : list) {
        if (!dict.is_object())
            continue;
        CLDService service = CLDService::serviceWithInfoDict(dict);
        // An end time that cannot be parsed gives no value, and the service is then left out. The
        // comparison is strict: at now = 1000 an end of 1000 is over, 1001 is still offered.
        const std::optional<double> end = NSDateFormatter::dateFromBeijingTimeString(service.endTime);
        if (service.bindStatus != kServiceBound && end && *end > now)
            offered.push_back(std::move(service));
    }
    return offered;
}

void ServerListViewController::setCloudServiceScreen(CloudServiceScreen screen)
{
    serviceScreen() = std::move(screen);
}

void ServerListViewController::showCloudServiceViewWithDevice(
    const std::shared_ptr<WQDevice> &device, const std::vector<CLDService> &services)
{
    // The screen may return no widget; then there is nothing to wait for. With the list as the
    // connection's context, Qt drops the connection if the list is destroyed first.
    if (serviceScreen()) {
        // The rows are drawn from copies of the entries: a service bound,
        // ended or renewed on the screen shows on its row once the screen
        // has gone, as the list comes back into view.
        if (QWidget *screen = serviceScreen()(device, services))
            connect(screen, &QObject::destroyed, this, [this] { reloadTableIfChanged(); });
        return;
    }
    platform::log::warning("devices", "no cloud service screen is installed");
}

void ServerListViewController::cloudServiceButtonPressed(int64_t row)
{
    if (!loggedIn()) {
        // A built-in text, not a localisation key.
        ProgressOverlay::showInfoWithStatus(QStringLiteral("登录一下, 开启Qorvane"));
        ProgressOverlay::dismissWithDelay(0.8);
        return;
    }
    // Stays up across both requests, until the service screen opens, the row proves to be gone or
    // a failure text takes its place.
    ProgressOverlay::showWithStatus(QString());
    QPointer<ServerListViewController> self(this);
    std::weak_ptr<ServerListModel> weakModel = model_;
    const std::string token = storedToken();

    // The service lookup, once the account's devices are merged.
    auto lookUp = [self, weakModel, row, token] {
        auto model = weakModel.lock();
        if (!model)
            return;
        // The row becomes a record only now, under the lock, and is returned as a shared pointer,
        // so the record outlives a reload during the next request. Row 3 of a three-row list gives
        // null.
        const std::shared_ptr<WQDevice> device = model->withServerList([&](ServerListModel::DeviceList &list) {
            return row >= 0 && row < static_cast<int64_t>(list.size()) ? list[static_cast<size_t>(row)] : nullptr;
        });
        if (!device) {
            // The list changed under the button: nothing to look up.
            platform::Dispatch::mainAsync([] { ProgressOverlay::dismiss(); });
            return;
        }
        // Both lookups end here. The list's pointer is tested on the main thread, where widgets
        // are destroyed, and the overlay goes even if the list has.
        auto open = [self, device](std::vector<CLDService> services) {
            platform::Dispatch::mainAsync([self, device, services = std::move(services)] {
                if (self)
                    self->showCloudServiceViewWithDevice(device, services);
                ProgressOverlay::dismiss();
            });
        };
        // No service ID counts as 0. Below 1 the account's services are fetched and filtered for
        // the offer; an ID such as 7 fetches that one service, shown unfiltered even when it has
        // ended.
        const int64_t serviceID = WQDeviceCloud::serviceID(*device).value_or(0);
        if (serviceID < 1) {
            CLDNetworkOperation::shareOperation().serviceListWithAccessToken(
                token, [open](Type type, const QString &text, const nlohmann::json &data) {
                    // ServiceNotExist is no failure here: data that is not an array gives an empty
                    // offer, and the screen still opens.
                    if (type == Type::Success || type == Type::ServiceNotExist)
                        open(offeredServices(data, platform::Clock::now()));
                    else
                        showFailureLater(text);
                });
            return;
        }
        CLDNetworkOperation::shareOperation().service(static_cast<int32_t>(serviceID), token,
            [open](Type type, const QString &text, const nlohmann::json &data) {
                if (type == Type::Success)
                    open({ CLDService::serviceWithInfoDict(data) });
                else
                    showFailureLater(text);
            });
    };

    CLDNetworkOperation::shareOperation().deviceListWithAccessToken(
        token, 0, [self, lookUp](Type type, const QString &text, const nlohmann::json &data) {
            if (type == Type::Success) {
                CLDDatabaseManager &store = CLDDatabaseManager::defaultManager();
                bool added = false;
                if (data.is_array()) {
                    for (const nlohmann::json &dict : data) {
                        if (!dict.is_object())
                            continue;
                        const std::shared_ptr<WQDevice> server = WQDeviceCloud::deviceWithInfoDict(dict);
                        // A cached device takes only user name, password and service from the
                        // server; its other fields stay. Devices missing from the answer are not
                        // removed here, unlike in mergeCloudList.
                        if (std::shared_ptr<WQDevice> cached = store.deviceWithID(server->NDevID())) {
                            cached->strUsername = server->strUsername;
                            cached->strPassword = server->strPassword;
                            WQDeviceCloud::setServiceID(cached, WQDeviceCloud::serviceID(*server));
                            store.updateDeviceInfo(*cached);
                        } else if (store.addDevices({ server }) > 0) {
                            added = true;
                        }
                    }
                }
                // Only a new device asks for a reload. The flags are set on the main thread, where
                // loadServerList reads them, and take effect at its next call.
                if (added)
                    platform::Dispatch::mainAsync([] {
                        if (AppDelegate *app = AppDelegate::shared()) {
                            app->_isToLoadDeviceList = true;
                            app->_isListModify = true;
                        }
                    });
                // Runs without waiting for that reload, so the row is looked up in the list as it
                // stands, not in the merged store.
                lookUp();
                return;
            }
            if (type == Type::UpToDate) {
                lookUp();
                return;
            }
            if (type == Type::LoginExpired) {
                platform::Dispatch::mainAsync([self] {
                    // Without the list the prompt gets no parent window.
                    handoff::showPromptIfLoginExpired(Type::LoginExpired, self ? self->window() : nullptr);
                });
                return;
            }
            showFailureLater(text);
        });
}

// Returns true at once, logged in or not; an expired login shows only later, as the prompt. The
// answer's devices are ignored and the stored timestamp stays, so this call takes no change away
// from a later load.
bool ServerListViewController::cheCloudLoginStatus()
{
    if (!loggedIn())
        return true;
    CLDDatabaseManager &store = CLDDatabaseManager::defaultManager();
    QPointer<ServerListViewController> self(this);
    CLDNetworkOperation::shareOperation().deviceListWithAccessToken(storedToken(), store.timestamp().value_or(0),
        [self](Type type, const QString &, const nlohmann::json &) {
            if (type == Type::LoginExpired)
                platform::Dispatch::mainAsync([self] {
                    handoff::showPromptIfLoginExpired(Type::LoginExpired, self ? self->window() : nullptr);
                });
        });
    return true;
}
