// What the launch tests share: the shell's clean stores and manual clock, the
// simulated advertising server on loopback with the client's setting
// pointing at it, the advertisement's keys and the caches folder cleared
// before and after each test, and days on the manual clock.
#pragma once

#include "app/account/LoginController.h"
#include "app/settings/ClientSettings.h"
#include "app/shell/LaunchAdvert.h"
#include "app/shell/MainTabViewController.h"
#include "app/widgets/UIButton.h"
#include "platform/AppFolders.h"
#include "platform/Dispatch.h"
#include "sim/AdvertServer.h"
#include "sim/HttpServer.h"
#include "tests/app/shell/ShellFixture.h"

#include <QDateTime>
#include <QDir>
#include <QTest>

#include <chrono>
#include <memory>

namespace launchtest {

class LaunchWorld : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        clearAdvertisement();
        advert = std::make_shared<sim::AdvertServer>();
        http = std::make_unique<sim::HttpServer>(advert->handler(), "advert");
        std::string why;
        ASSERT_TRUE(http->start({ "127.0.0.1" }, 0, &why)) << why;
        ShellConfig c;
        c.adServer = "127.0.0.1:" + std::to_string(http->port());
        c.adAppId = kAppId;
        ShellConfig::set(c);
        // Noon of a day in local time, so that a day later is the next day.
        clock.set(double(QDateTime(QDate(2024, 3, 10), QTime(12, 0)).toSecsSinceEpoch()));
    }

    void TearDown() override
    {
        // The screens go first: the device list's workers end with them.
        delegate.reset();
        MainTabViewController::attemptDealloc();
        platform::Dispatch::waitForIdle(std::chrono::seconds(10));
        http->stop();
        ShellConfig::set(ShellConfig {});
        clearAdvertisement();
        ShellTest::TearDown();
    }

    static void clearAdvertisement()
    {
        platform::UserDefaults &s = platform::UserDefaults::standard();
        for (const char *key : { AdKey::year, AdKey::month, AdKey::day, AdKey::appLaunchImage, AdKey::duration,
                 AdKey::frequency, AdKey::adId, AdKey::adImageName, AdKey::msId, AdKey::stringMessage, AdKey::title,
                 AdKey::message, AdKey::priority })
            s.remove(key);
        s.sync();
        QDir(QString::fromStdString(platform::AppFolders::cacheFolder())).removeRecursively();
    }

    // The stored date is yesterday's: this start is the first of a day.
    static void startedYesterday()
    {
        platform::UserDefaults &s = platform::UserDefaults::standard();
        s.setString(AdKey::year, "2024");
        s.setString(AdKey::month, "3");
        s.setString(AdKey::day, "9");
    }

    // A picture stored by an earlier day's reply.
    static void pictureStored(int duration)
    {
        platform::UserDefaults &s = platform::UserDefaults::standard();
        s.setData(AdKey::appLaunchImage, sim::AdvertServer::picture());
        s.setInteger(AdKey::duration, duration);
        s.setInteger(AdKey::frequency, 4);
    }

    // Every request and download has ended.
    static bool settled()
    {
        const bool idle = platform::Dispatch::waitForIdle(std::chrono::seconds(10));
        QCoreApplication::processEvents();
        return idle;
    }

    void settings(const std::function<void(sim::AdvertSettings &)> &change)
    {
        sim::AdvertSettings s = advert->settings();
        change(s);
        advert->set(s);
    }

    ADVC *shownAdvertisement() const { return qobject_cast<ADVC *>(delegate->viewController()); }
    bool loginIsRoot() const { return qobject_cast<LoginController *>(delegate->viewController()) != nullptr; }

    // The application without an account, then "try out": the main tab
    // screen becomes the root and appears.
    MainTabViewController *tryOut()
    {
        auto *login = qobject_cast<LoginController *>(Presenter::topmost());
        EXPECT_NE(login, nullptr);
        if (!login)
            return nullptr;
        QTest::mouseClick(login->tryoutButton(), Qt::LeftButton);
        return MainTabViewController::existingInstance();
    }

    static constexpr uint32_t kAppId = 4242;
    std::shared_ptr<sim::AdvertServer> advert;
    std::unique_ptr<sim::HttpServer> http;
};

} // namespace launchtest
