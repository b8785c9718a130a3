// The phone's side of alarm pushes: starts and stops push reception
// (platform::Push), turns the device token into the client id (lower-case
// hex), registers that client id with the user's alarm preferences at the
// alarm server, and turns each alarm push into an AlarmMessage posted as
// "ON_ALARM_MSG". Payment results go out as "ORDER_PAY_NOTIFICATION".
//
// Registration: registDeviceToServer starts a worker unless the phone is
// registered. A worker whose request got no usable answer (no server, empty
// or non-JSON body) waits retrySeconds on the replaceable clock and, when no
// newer worker was started meanwhile, starts the next one; a refusal
// ("result" below 1) is not retried. A success marks the phone registered
// and posts "ON_CLIENT_REGIST_OK" - only from the newest worker: a superseded
// worker's answer came for preferences that may have changed since.
//
// Owned by the application delegate; main thread, apart from the workers,
// which share only State with it.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PushRegistration {
public:
    static constexpr const char *kAlarmMsg = "ON_ALARM_MSG";
    static constexpr const char *kRegistOK = "ON_CLIENT_REGIST_OK";
    static constexpr const char *kOrderPay = "ORDER_PAY_NOTIFICATION";

    // What the registration sends of the user's settings, read when a worker
    // starts (main thread).
    struct Preferences {
        bool recvMsg = true;
        bool sound = false;
        bool vibrate = false;
        std::string phoneNumber = "unknow";
    };

    PushRegistration();
    ~PushRegistration();
    PushRegistration(const PushRegistration &) = delete;
    PushRegistration &operator=(const PushRegistration &) = delete;

    // The two hex digits of each byte, lower case, no separators.
    static std::string clientIdFromToken(const std::vector<uint8_t> &token);

    std::function<Preferences()> preferences;

    // Starts (YES) or stops (NO) push reception.
    void initPush(bool on);
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t> &token);
    void didFailToRegisterForRemoteNotificationsWithError(const std::string &reason);
    // Starts a worker unless registered; returns whether registered.
    bool registDeviceToServer(bool unused = true);
    void set_isDevcieRegisted(bool on);
    bool _isDevcieRegisted() const;
    const std::string &_strClientID() const { return strClientID_; }
    int32_t _nRegistClientThreadID() const;
    // The generation of the worker now waiting to retry; 0 when none is.
    int32_t waitingWorker() const;

    // A remote notification's user info: its "cont" as an alarm push. The
    // plain and the background delivery both take the alarm time from "att".
    void didReceiveRemoteNotification(const nlohmann::json &userInfo);
    // The payment app's answer: error code 0 is "success", else "fail".
    static void onPayResult(int errorCode);

    // Seconds between a failed attempt and the next, counted on the
    // replaceable clock.
    double retrySeconds = 5;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::string strClientID_;
    std::string strAPIKey_;
    std::string strSecretKey_;
    int64_t lChennelID_ = 0;
    bool hasKeys_ = false;
};
