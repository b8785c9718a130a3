// What the cloud recording screens' tests share: the playback screens'
// world (a shown window, the cloud storage with three recordings), a
// simulated cloud file server holding a camera's recordings of two days,
// the simulated cloud account server, and a logged-in account whose access
// token all three accept. The client's clock stands at the real time, so
// that the web API's signed requests are accepted and "today" is today.
#pragma once

#include "PlaybackWorld.h"

#include "app/cloud/CLDDatabaseManager.h"
#include "app/cloud/CloudExchanges.h"
#include "app/cloud/WQDeviceCloud.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/settings/UserSettings.h"
#include "platform/UserDefaults.h"
#include "sim/CloudFileServer.h"
#include "tests/app/cloud/CloudApiWorld.h"

#include <QLabel>
#include <QTemporaryDir>

namespace cloudfilestest {

using namespace std::chrono_literals;
using playbacktest::kDeviceId;

constexpr int32_t kUserId = 900001;
constexpr int64_t kServiceId = 7101;

// A recording the cloud storage keeps (file IDs 1 to 3), starting at the time.
inline sim::CloudFile cloudFile(int32_t id, int h, int m, int s, uint16_t length, int32_t size)
{
    return sim::CloudFile { id, size, std::to_string(id) + "_sample-stream-320x240.h264", uint8_t(h), uint8_t(m),
        uint8_t(s), length };
}

inline QString overlayText()
{
    QWidget *overlay = ProgressOverlay::view();
    auto *status = overlay ? overlay->findChild<QLabel *>(QStringLiteral("ProgressStatus")) : nullptr;
    return status && status->isVisible() ? status->text() : QString();
}

class CloudFilesTest : public playbacktest::PlaybackTest {
protected:
    void SetUp() override
    {
        playbacktest::PlaybackTest::SetUp();
        if (HasFatalFailure())
            return;
        clock.set(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
        api = std::make_unique<cloudtest::CloudApiWorld>();
        CLDDatabaseManager::defaultManager().setDatabasePath(dir.filePath(QStringLiteral("cloud.db")).toStdString());
        sim::CloudAccount account;
        account.username = account.mobile = "13800138000";
        account.password = "demo1234";
        account.userID = kUserId;
        api->server->addAccount(account);
        token = api->server->issueToken(kUserId);
        storeAccount(account.username);
        platform::UserDefaults::standard().setBool(UserSettingsKey::userLoginStatus, true);

        // Two days of recordings, today's delivered out of time order.
        const QDate today = QDate::currentDate();
        const QDate yesterday = today.addDays(-1);
        files.addToken(token, kUserId);
        files.setOwner(kDeviceId, kUserId);
        files.addFiles(kDeviceId, today.year(), today.month(), today.day(),
            { cloudFile(2, 7, 5, 9, 3725, 1048576), cloudFile(1, 9, 0, 0, 30, 1023) });
        files.addFiles(kDeviceId, yesterday.year(), yesterday.month(), yesterday.day(),
            { cloudFile(3, 8, 45, 0, 2, 0) });
        std::string why;
        ASSERT_TRUE(fileServer.start("127.0.0.1", 0, &why)) << why;
        ShellConfig config = ShellConfig::current();
        config.cloudFileServer = fileServer.address();
        config.cloudFilePort = fileServer.port();
        ShellConfig::set(config);
        CloudExchangeTimings t;
        t.fileHeaderWait = t.fileRecordWait = 1000ms;
        t.fileIdleLimit = 1;
        CloudExchangeTimings::set(t);
        peers->cloud->setCloudAccount(kUserId, token);
    }
    void TearDown() override
    {
        ProgressOverlay::dismiss();
        for (QWidget *screen : Presenter::presented())
            Presenter::dismiss(screen, false);
        fileServer.stop();
        CloudExchangeTimings::reset();
        platform::UserDefaults::standard().setBool(UserSettingsKey::userLoginStatus, false);
        playbacktest::PlaybackTest::TearDown();
        api.reset();
    }

    void storeAccount(const std::string &username)
    {
        CLDUser user;
        user.userID = kUserId;
        user.username = username;
        user.accessToken = token;
        user.ecsIP = "127.0.0.1";
        user.ecsPort = std::to_string(peers->storage->port());
        ASSERT_TRUE(CLDDatabaseManager::defaultManager().updateUserInfo(user));
        ASSERT_TRUE(CLDDatabaseManager::defaultManager().updateAccessToken(token));
    }

    // The camera, with its cloud service when asked.
    static std::shared_ptr<WQDevice> camera(bool withService = true)
    {
        std::shared_ptr<WQDevice> d = playbacktest::Peers::device();
        d->strName = std::string("Porch");
        if (withService)
            WQDeviceCloud::setServiceID(d, kServiceId);
        return d;
    }

    // Waits for the cloud list to come up on top.
    template <typename Screen> Screen *topmostAs(std::chrono::milliseconds bound = 20s)
    {
        Screen *found = nullptr;
        wqtest::waitUntil([&] { return (found = qobject_cast<Screen *>(Presenter::topmost())) != nullptr; }, bound);
        return found;
    }

    QTemporaryDir dir;
    std::unique_ptr<cloudtest::CloudApiWorld> api;
    std::string token;
    sim::CloudFileServer files;
    sim::TcpServer fileServer { files.handler(), "cloud-files" };
};

} // namespace cloudfilestest
