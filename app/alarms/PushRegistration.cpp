/*
 * Runs the phone's registration at the alarm server and passes pushes on as notifications.
 * initPush hooks up the handlers; a device token then stores the client id and keys and starts a
 * worker through registDeviceToServer. Workers run off the main thread, come back to it through
 * mainAsync and hold State weakly, so they can outlast the owner. The generation in State ties
 * them together: each new worker and the destructor raise it, and a worker that finds another
 * number than its own gives up.
 */
#include "app/alarms/PushRegistration.h"

#include "app/alarms/AlarmMessage.h"
#include "app/alarms/AlarmServerClient.h"
#include "app/widgets/Localization.h"

#include "platform/CancelBell.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Push.h"

#include <chrono>
#include <thread>

namespace {

const char *const kLog = "push";

} // namespace

// What the workers share with the owner: the generation and the flag.
struct PushRegistration::State {
    // Counts up with each worker started and once more in the destructor. The first worker gets 1,
    // so 0 is free to mean that no worker is waiting.
    std::atomic<int32_t> generation{0};
    std::atomic<bool> registered{false};
    // Handlers and the retry test this before they touch the owner. A weak pointer that still
    // locks does not prove the owner exists, because a sleeping worker keeps State alive by
    // itself.
    std::atomic<bool> alive{true};
    std::atomic<int32_t> waiting{0};
};

PushRegistration::PushRegistration() : state_(std::make_shared<State>()) {}

PushRegistration::~PushRegistration()
{
    // A worker still on its way finds the generation moved on.
    state_->alive = false;
    ++state_->generation;
    // Wakes a worker asleep in its retry wait, so that it sees the new generation now and not when
    // its time is up.
    platform::CancelBell::ring();
}

std::string PushRegistration::clientIdFromToken(const std::vector<uint8_t> &token)
{
    // The same text the push endpoint takes deliveries with: the alarm
    // server sends it back with each push.
    return platform::pushTokenText(token);
}

void PushRegistration::initPush(bool on)
{
    if (!on) {
        platform::Push::shared().unregisterDevice();
        return;
    }
    const AlarmServerSettings keys = AlarmServerSettings::current();
    platform::Push::Handlers handlers;
    // The handlers outlive nothing: they check the state before using this.
    std::weak_ptr<State> weak = state_;
    handlers.onToken = [this, weak](const std::vector<uint8_t> &token) {
        if (auto s = weak.lock(); s && s->alive)
            didRegisterForRemoteNotificationsWithDeviceToken(token);
    };
    handlers.onTokenError = [this, weak](const std::string &reason) {
        if (auto s = weak.lock(); s && s->alive)
            didFailToRegisterForRemoteNotificationsWithError(reason);
    };
    handlers.onRemoteNotification = [this, weak](const nlohmann::json &userInfo) {
        if (auto s = weak.lock(); s && s->alive)
            didReceiveRemoteNotification(userInfo);
    };
    platform::Push::shared().start(keys.pushAccessId, keys.pushAccessKey, std::move(handlers));
}

void PushRegistration::didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t> &token)
{
    strClientID_ = clientIdFromToken(token);
    const AlarmServerSettings keys = AlarmServerSettings::current();
    lChennelID_ = keys.pushAccessId;
    strAPIKey_ = keys.pushAccessKey;
    strSecretKey_ = keys.pushSecretKey;
    hasKeys_ = true;
    registDeviceToServer();
}

void PushRegistration::didFailToRegisterForRemoteNotificationsWithError(const std::string &reason)
{
    platform::log::warning(kLog, "no device token: " + reason);
}

bool PushRegistration::_isDevcieRegisted() const
{
    return state_->registered.load();
}

void PushRegistration::set_isDevcieRegisted(bool on)
{
    state_->registered = on;
}

int32_t PushRegistration::_nRegistClientThreadID() const
{
    return state_->generation.load();
}

int32_t PushRegistration::waitingWorker() const
{
    return state_->waiting.load();
}

bool PushRegistration::registDeviceToServer(bool)
{
    // While the flag is set no request goes out, so changed preferences reach the server only
    // after set_isDevcieRegisted(false).
    if (state_->registered)
        return true;
    // With worker 1 under way, a second call makes this 2; worker 1 then compares 1 with 2 and
    // gives up, whatever its answer was.
    const int32_t generation = ++state_->generation;
    platform::CancelBell::ring(); // a worker waiting to retry gives way at once
    const Preferences prefs = preferences ? preferences() : Preferences{};
    PhoneRegistration phone;
    phone.sysLan = L("lanName").toStdString();
    if (!strClientID_.empty())
        phone.clientId = strClientID_;
    phone.phoneNum = prefs.phoneNumber;
    if (hasKeys_) {
        phone.apiKey = strAPIKey_;
        phone.secretKey = strSecretKey_;
        phone.channelId = lChennelID_;
    }
    phone.recvMsg = prefs.recvMsg;
    phone.vibrate = prefs.vibrate;
    phone.sound = prefs.sound;
    if (const std::string endpoint = platform::Push::shared().endpoint(); !endpoint.empty())
        phone.pushEndpoint = endpoint;
    const double wait = retrySeconds;
    std::weak_ptr<State> weak = state_;
    platform::Dispatch::globalAsync([this, weak, generation, phone, wait] {
        const AlarmReplyKind kind = AlarmServerClient::XGPhoneClientRegistered(phone);
        auto state = weak.lock();
        if (!state)
            return;
        if (kind == AlarmReplyKind::Accepted) {
            if (state->generation != generation)
                return; // a newer worker asks with newer preferences
            // The generation is compared again on the main thread, as another worker may start
            // between this post and its run. The flag is set before the notification so that
            // observers already find the phone registered.
            platform::Dispatch::mainAsync([weak, generation] {
                auto s = weak.lock();
                if (!s || s->generation != generation)
                    return;
                s->registered = true;
                platform::NotificationCenter::defaultCenter().post(kRegistOK);
            });
            return;
        }
        if (kind == AlarmReplyKind::Refused)
            return; // tried again at the next resign-active or settings change
        if (state->generation != generation)
            return;
        // The deadline is fixed before the waiting number is published, so a clock moved on after
        // seeing waitingWorker() counts towards this wait.
        const double until = platform::Clock::now() + wait;
        state->waiting = generation;
        // Until the time or a newer generation (each move rings the bell).
        const bool current = platform::CancelBell::sleepUntilClock(
            until, [&state, generation] { return state->generation == generation; });
        // Clears the number only if it is still this worker's: a newer one may have written its
        // own, say 3 over 2, which must stay. A failed exchange overwrites its first argument,
        // hence the copy.
        int32_t mine = generation;
        state->waiting.compare_exchange_strong(mine, 0);
        if (!current || state->generation != generation)
            return;
        // The retry goes through the full start again, so it reads preferences, client id and
        // endpoint afresh and runs under the next generation.
        platform::Dispatch::mainAsync([this, weak, generation] {
            auto s = weak.lock();
            if (s && s->alive && s->generation == generation)
                registDeviceToServer();
        });
    });
    return false;
}

void PushRegistration::didReceiveRemoteNotification(const nlohmann::json &userInfo)
{
    if (!userInfo.is_object())
        return;
    const auto cont = userInfo.find("cont");
    if (cont == userInfo.end() || !cont->is_string())
        return;
    // Both deliveries set the alarm time: without it the list's unread
    // count would read the alarm as time 0.
    auto message = AlarmMessage::fromPushPayload(cont->get<std::string>(), true);
    if (!message)
        return;
    platform::NotificationCenter::defaultCenter().post(kAlarmMsg, message);
}

void PushRegistration::onPayResult(int errorCode)
{
    platform::NotificationCenter::defaultCenter().post(kOrderPay, std::string(errorCode == 0 ? "success" : "fail"));
}
