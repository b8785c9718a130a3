// The alarm side of the device list: registers the listed devices at the
// alarm server, handles an alarm push ("ON_ALARM_MSG": sound, unread count 1,
// store, a fresh face picture), polls the unread counts once when the list
// comes on screen, keeps the application icon's badge equal to the number of
// devices with unread alarms, deletes stored alarms older than five days,
// and keeps each device's face picture (the newest alarm picture) current,
// in the shown records as in the store.
//
// The list screen owns one and tells it when the list appears and loads;
// workers hold it shared, so a worker that outlives the screen only finds
// its generation moved on. The screen hears row changes through onRowBadge
// and onRowFace (main thread). Stores: the cloud account's copy when an
// account is logged in, else the local database.
//
// Threads: the handlers of the notifications may run on any thread; the
// registration, the poll and the picture fetches run on global queues; row,
// badge and sound work on the main queue.
#pragma once

#include "app/alarms/AlarmMessage.h"
#include "app/devices/ServerListModel.h"

#include "platform/NotificationCenter.h"

#include <QByteArray>
#include <QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DataBaseManager;
class SoundEffect;

class ServerListAlarms : public std::enable_shared_from_this<ServerListAlarms> {
public:
    // Alarms stored longer than this are deleted when the list appears.
    static constexpr int64_t kExpireSeconds = 432000;
    // The poll runs at most once per this many seconds of appearances.
    static constexpr double kPollInterval = 60;

    static std::shared_ptr<ServerListAlarms> create(std::shared_ptr<ServerListModel> model,
                                                    const std::string &databasePath = {});
    ~ServerListAlarms();

    // Hears "ON_CLIENT_REGIST_OK" and "ON_ALARM_MSG" until stopObserving().
    void observe();
    void stopObserving();

    // Registers the listed devices when the list changed since the last
    // accepted registration and the phone has a client id. Returns true.
    bool setClientWithDeviceParam();
    void onAlarmMsgHandle(const std::shared_ptr<AlarmMessage> &message);
    // The list came on screen: the poll (when due) and the expiry.
    void viewDidAppear();
    void startMessagePoll();
    void alarmMsgGetterThreadFunc(int32_t generation);
    void onAlarmRefresh(int32_t rowId, int32_t devId, int32_t msgs, int64_t freshTime, const std::string &user,
                        const std::string &pwd);
    void UpdateBubleMessage();
    void ClearExpireAlarmMessage();
    // The face-picture fetch of one device (a worker) and its hand-back.
    void updateDeviceFaceFunc(const std::shared_ptr<WQDevice> &device);
    void updateDeviceFace(int32_t devId, const std::string &user, const std::string &pwd, const QByteArray &image);

    std::atomic<int32_t> nMsgGetterThreadID{0};
    std::atomic<int64_t> llAlarmGetTime{0}; // seconds since 2001, whole

    // The screen's part, main thread: a device's row badge and face picture.
    std::function<void(int32_t devId, int32_t count)> onRowBadge;
    std::function<void(int32_t devId, const QImage &face)> onRowFace;
    // Whether the normal list is shown (the edit list takes no row refresh).
    std::function<bool()> isNormalList;

    // What was played, for whoever wants to know (main thread).
    int alarmSoundsPlayed() const { return alarmSounds_; }
    int messageSoundsPlayed() const { return messageSounds_; }
    int vibrations() const { return vibrations_; }

private:
    ServerListAlarms(std::shared_ptr<ServerListModel> model, const std::string &databasePath);
    void playAlarmNotice();
    void playAudioAndVibrateNotice();
    void storeAlarmInfo(const WQDevice &device, const std::string &user, const std::string &pwd, bool cloud);

    std::shared_ptr<ServerListModel> model_;
    std::unique_ptr<DataBaseManager> databaseManager_;
    std::vector<platform::NotificationCenter::Token> tokens_;
    std::unique_ptr<SoundEffect> alarmSound_; // main thread
    std::unique_ptr<SoundEffect> audioPlayer_; // main thread
    int alarmSounds_ = 0;
    int messageSounds_ = 0;
    int vibrations_ = 0;
};
