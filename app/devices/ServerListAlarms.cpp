/*
 * Turns alarm pushes and polled unread counts into sounds, stored alarm state, row badges and face
 * pictures for the listed devices. Pushes and polls both change WQDevice records shared with the
 * model, write them to the store that fits the log-in state and lead to a recount of the icon
 * badge. Server calls run on global queues and hand their results back through mainAsync; work
 * that needs this object captures it weakly. Late results are dropped by number:
 * nMsgGetterThreadID for polls, the model's m_nLoginID for pictures.
 */
#include "app/devices/ServerListAlarms.h"

#include "app/alarms/AlarmServerClient.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/settings/UserSettings.h"
#include "app/shell/AppDelegate.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/SoundEffect.h"

#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Push.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// A missing AppDelegate counts as logged out, so callers then work on the local database.
bool loggedIn()
{
    AppDelegate *app = AppDelegate::shared();
    return app && app->isUserLogin();
}

} // namespace

std::shared_ptr<ServerListAlarms> ServerListAlarms::create(std::shared_ptr<ServerListModel> model,
                                                           const std::string &databasePath)
{
    // The private constructor is out of reach for make_shared. The object must be owned by a
    // shared_ptr, because the handlers and workers get their weak pointers from weak_from_this().
    return std::shared_ptr<ServerListAlarms>(new ServerListAlarms(std::move(model), databasePath));
}

ServerListAlarms::ServerListAlarms(std::shared_ptr<ServerListModel> model, const std::string &databasePath)
    : model_(std::move(model))
    , databaseManager_(databasePath.empty() ? std::make_unique<DataBaseManager>()
                                            : std::make_unique<DataBaseManager>(databasePath))
{
}

ServerListAlarms::~ServerListAlarms() = default;

void ServerListAlarms::observe()
{
    // The token list doubles as the "already observing" mark. Without this check a second call
    // would register the handlers twice and each push would be handled twice.
    if (!tokens_.empty())
        return;
    auto &center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<ServerListAlarms> weak = weak_from_this();
    // A shared_ptr captured here would let the notification center keep this object alive for as
    // long as the observer is registered.
    tokens_.push_back(center.addObserver(PushRegistration::kRegistOK, [weak](const platform::Notification &) {
        platform::Dispatch::mainAsync([weak] {
            if (auto self = weak.lock())
                self->setClientWithDeviceParam();
        });
    }));
    tokens_.push_back(center.addObserver(PushRegistration::kAlarmMsg, [weak](const platform::Notification &n) {
        // The pointer form of any_cast gives null instead of throwing when the notification
        // carries another type. The message pointer is then copied into the lambda, since n is
        // just a reference and the main queue runs later.
        const auto *message = std::any_cast<std::shared_ptr<AlarmMessage>>(&n.object);
        if (!message || !*message)
            return;
        platform::Dispatch::mainAsync([weak, m = *message] {
            if (auto self = weak.lock())
                self->onAlarmMsgHandle(m);
        });
    }));
}

void ServerListAlarms::stopObserving()
{
    // Blocks that a handler has already put on the main queue still run after this, as long as the
    // object lives.
    tokens_.clear();
}

bool ServerListAlarms::setClientWithDeviceParam()
{
    AppDelegate *app = AppDelegate::shared();
    // _isListModify says that the alarm server has yet to accept the present list. It is cleared
    // after an Accepted reply, so a failed registration leaves it set.
    if (!app || !app->_isListModify)
        return true;
    const std::string clientId = app->pushRegistration()._strClientID();
    const ServerListModel::DeviceList list = model_->serverList();
    // The flag stays set here too, so the list goes out at a later call, for example when
    // kRegistOK arrives and a client id exists.
    if (clientId.empty() || list.empty())
        return true;
    platform::Dispatch::globalAsync([clientId, list] {
        if (AlarmServerClient::ClientWithDeivceArrayRegistered(clientId, list) != AlarmReplyKind::Accepted)
            return; // registered again at the next call
        platform::Dispatch::mainAsync([] {
            if (AppDelegate *a = AppDelegate::shared())
                a->_isListModify = false;
        });
    });
    return true;
}

void ServerListAlarms::playAlarmNotice()
{
    AppDelegate *app = AppDelegate::shared();
    if (app && app->_isAlarmSound) {
        // The effect is loaded at the first alarm and kept. If loading gives nothing, the pointer
        // stays null and the next alarm tries again; the counter rises either way.
        if (!alarmSound_)
            alarmSound_ = SoundEffect::named(QStringLiteral("alarm.wav"));
        if (alarmSound_)
            alarmSound_->play();
        ++alarmSounds_;
    }
    if (app && app->_isAlarmVibrate)
        ++vibrations_; // a desktop has no vibration motor
}

void ServerListAlarms::playAudioAndVibrateNotice()
{
    AppDelegate *app = AppDelegate::shared();
    if (app && app->_isAlarmSound) {
        if (!audioPlayer_) {
            audioPlayer_ = SoundEffect::named(QStringLiteral("message.wav"));
            if (audioPlayer_)
                audioPlayer_->setVolume(1.0);
        }
        if (audioPlayer_)
            audioPlayer_->play();
        ++messageSounds_;
    }
    if (app && app->_isAlarmVibrate)
        ++vibrations_;
}

void ServerListAlarms::storeAlarmInfo(const WQDevice &device, const std::string &user, const std::string &pwd,
                                      bool cloud)
{
    // The caller reads the log-in state once and passes it in, so all entries of one poll go to
    // the same store even if the user logs in or out meanwhile.
    if (cloud)
        CLDDatabaseManager::defaultManager().updateAlarmInfo(device);
    else
        databaseManager_->updateDeviceAlarmInfoDevID(device.NDevID(), device.nAlarmMsgCount, device.lLastFreshTime,
                                                     device.lLastGetTime, user, pwd);
}

void ServerListAlarms::onAlarmMsgHandle(const std::shared_ptr<AlarmMessage> &message)
{
    // A null message or an ID below 1 skips the rows and goes straight to the badge recount.
    if (message && message->nDevID > 0) {
        const bool cloud = loggedIn();
        // The loop runs over a copy of the list, but the records in it are shared with the model.
        // It does not stop at the first hit: the same device ID can be listed with different
        // credentials, and each such row is updated.
        for (const auto &d : model_->serverList()) {
            if (d->NDevID() != message->nDevID)
                continue;
            playAlarmNotice();
            std::weak_ptr<ServerListAlarms> weak = weak_from_this();
            platform::Dispatch::globalAsync(platform::Dispatch::Priority::High, [weak, d] {
                if (auto self = weak.lock())
                    self->updateDeviceFaceFunc(d);
            });
            // One unread alarm, not one more: the poll brings the true count.
            d->nAlarmMsgCount = 1;
            d->lLastFreshTime = message->llAlarmTime;
            if (onRowBadge)
                onRowBadge(d->NDevID(), 1);
            // Must follow the two assignments above, because storeAlarmInfo() takes the count and
            // the time from the record.
            storeAlarmInfo(*d, textOf(d->strUsername), textOf(d->strPassword), cloud);
        }
    }
    UpdateBubleMessage();
}

void ServerListAlarms::viewDidAppear()
{
    startMessagePoll();
    ClearExpireAlarmMessage();
}

void ServerListAlarms::startMessagePoll()
{
    AppDelegate *app = AppDelegate::shared();
    if (app && !app->_isRecvMsg)
        return;
    const int64_t now = static_cast<int64_t>(std::floor(absoluteTimeNow()));
    // The comparison lets the full interval pass: with a last poll at 1000, an appearance at 1060
    // returns and one at 1061 polls. The initial 0 makes the first appearance poll at once.
    if (now - llAlarmGetTime.load() <= kPollInterval)
        return;
    // Stamped at the start and not at the answer, so a poll that fails also waits out the
    // interval.
    llAlarmGetTime = now;
    // Raising the number makes an earlier poll stale; its blocks still waiting on the main queue
    // compare their own number and do nothing.
    const int32_t generation = ++nMsgGetterThreadID;
    std::weak_ptr<ServerListAlarms> weak = weak_from_this();
    platform::Dispatch::globalAsync(platform::Dispatch::Priority::High, [weak, generation] {
        // Let the list settle on screen first.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (auto self = weak.lock())
            self->alarmMsgGetterThreadFunc(generation);
    });
}

void ServerListAlarms::alarmMsgGetterThreadFunc(int32_t generation)
{
    const ServerListModel::DeviceList polled = model_->alarmServerList();
    if (generation != nMsgGetterThreadID || polled.empty())
        return;
    // A failed request and an empty answer both end here, before the message sound is queued.
    const auto counts = AlarmServerClient::AlarmSelectServletMsg(polled);
    if (!counts || counts->empty())
        return;
    const bool cloud = loggedIn();
    std::weak_ptr<ServerListAlarms> weak = weak_from_this();
    for (const AlarmUnreadCount &e : *counts) {
        std::shared_ptr<WQDevice> r;
        for (const auto &d : polled)
            if (d->isMatch(e.devId, e.username, e.password)) {
                r = d;
                break;
            }
        if (!r)
            continue;
        // The server's number is added to the count in the record: 3 unread and a msgCount of 2
        // give 5.
        r->nAlarmMsgCount += e.msgCount;
        r->lLastFreshTime = e.lastFreshTime;
        storeAlarmInfo(*r, e.username, e.password, cloud);
        // The values are copied now, so the main queue shows what this entry produced even if the
        // record changes before the block runs.
        platform::Dispatch::mainAsync([weak, generation, rowId = r->nID, devId = r->NDevID(),
                                       count = r->nAlarmMsgCount, time = r->lLastFreshTime, e] {
            auto self = weak.lock();
            if (self && generation == self->nMsgGetterThreadID)
                self->onAlarmRefresh(rowId, devId, count, time, e.username, e.password);
        });
    }
    // One sound after all entries, whatever their counts.
    platform::Dispatch::mainAsync([weak, generation] {
        auto self = weak.lock();
        if (self && generation == self->nMsgGetterThreadID)
            self->playAudioAndVibrateNotice();
    });
}

void ServerListAlarms::onAlarmRefresh(int32_t rowId, int32_t devId, int32_t msgs, int64_t freshTime,
                                      const std::string &user, const std::string &pwd)
{
    // An unset callback counts as the normal list. While the edit list is shown the row and icon
    // badges wait, but the worker has already changed the record and the store.
    if (isNormalList && !isNormalList())
        return;
    std::weak_ptr<ServerListAlarms> weak = weak_from_this();
    for (const auto &d : model_->serverList()) {
        if (!d->isMatch(devId, user, pwd))
            continue;
        // Rows with the same credentials all take the count, but just the row with this ID fetches
        // the picture. One fetch is enough, as updateDeviceFace() gives the result to each
        // matching row.
        if (d->nID == rowId)
            platform::Dispatch::globalAsync(platform::Dispatch::Priority::High, [weak, d] {
                if (auto self = weak.lock())
                    self->updateDeviceFaceFunc(d);
            });
        d->nAlarmMsgCount = msgs;
        d->lLastFreshTime = freshTime;
        if (onRowBadge)
            onRowBadge(devId, msgs);
    }
    UpdateBubleMessage();
}

void ServerListAlarms::UpdateBubleMessage()
{
    // Devices are counted, not messages: unread counts of 3, 0 and 1 give a badge of 2.
    int count = 0;
    for (const auto &d : model_->serverList())
        if (d->nAlarmMsgCount > 0)
            ++count;
    platform::Push::setApplicationIconBadgeNumber(count);
}

void ServerListAlarms::ClearExpireAlarmMessage()
{
    // The limit is in milliseconds: at a clock of 1000000 seconds it is (1000000 - 432000) * 1000
    // = 568000000.
    const int64_t limit = static_cast<int64_t>(std::floor((platform::Clock::now() - kExpireSeconds) * 1000.0));
    databaseManager_->deleteExpireAlarmInfo(limit);
}

void ServerListAlarms::updateDeviceFaceFunc(const std::shared_ptr<WQDevice> &device)
{
    if (!device)
        return;
    // Starting or cancelling a login raises this number, so a picture requested before that is
    // dropped when it comes back.
    const int32_t generation = model_->m_nLoginID.load();
    const int32_t devId = device->NDevID();
    const std::string user = textOf(device->strUsername);
    const std::string pwd = textOf(device->strPassword);
    const std::optional<QByteArray> picture = AlarmServerClient::AlarmSelectServletPicture(*device);
    if (!picture || picture->isEmpty())
        return;
    std::weak_ptr<ServerListAlarms> weak = weak_from_this();
    platform::Dispatch::mainAsync([weak, generation, devId, user, pwd, image = *picture] {
        auto self = weak.lock();
        if (self && self->model_->m_nLoginID.load() == generation)
            self->updateDeviceFace(devId, user, pwd, image);
    });
}

void ServerListAlarms::updateDeviceFace(int32_t devId, const std::string &user, const std::string &pwd,
                                        const QByteArray &image)
{
    if (devId < 1 || image.isEmpty())
        return;
    // The records and the screen take the decoded image, while the local database takes the
    // encoded bytes as they came.
    const QImage face = QImage::fromData(image);
    const auto shared = std::make_shared<const QImage>(face);
    if (loggedIn()) {
        std::shared_ptr<WQDevice> cached = CLDDatabaseManager::defaultManager().deviceWithID(devId);
        // A device that has left the cloud cache ends the update here, before a shown record or a
        // row is touched.
        if (!cached)
            return;
        cached->strUsername = user;
        cached->strPassword = pwd;
        cached->imageFace = shared;
        CLDDatabaseManager::defaultManager().updateDeviceFace(*cached);
        // Marks the list as changed, so the next setClientWithDeviceParam() registers the devices
        // again.
        if (AppDelegate *app = AppDelegate::shared())
            app->_isListModify = true;
    } else {
        databaseManager_->updateFaceDataDevID(devId, user, pwd, image);
    }
    // The shown records take the picture too, as the store holds it now:
    // a row drawn again from its record (any reload of the table) must not
    // fall back to the older face, and a record written back to the store
    // later must not carry the older face into it.
    const bool shown = model_->withServerList([&](ServerListModel::DeviceList &list) {
        bool any = false;
        for (const auto &d : list)
            if (d->isMatch(devId, user, pwd)) {
                d->imageFace = shared;
                any = true;
            }
        return any;
    });
    if (shown && onRowFace)
        onRowFace(devId, face);
}
