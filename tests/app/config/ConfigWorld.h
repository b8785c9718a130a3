// What the configuration screen tests share: a simulated camera on
// 127.0.0.1 that answers the logins and the settings commands (its settings
// in its model, its requests in its log), the application started without
// an account with the camera (and a second, nameless entry) in the local
// store, and the settings tab opened on the tab screen.
#pragma once

#include "app/config/ConfigPanelView.h"
#include "app/config/ConfigViewController.h"
#include "app/config/UIConfigItemView.h"
#include "app/shell/MainTabViewController.h"
#include "app/widgets/Localization.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/PlayBackDeviceTableViewCell.h"
#include "app/shell/WQTabButton.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/UIWQDeviceSelectView.h"
#include "sim/CameraCommands.h"
#include "sim/CameraLogin.h"
#include "sim/CameraModel.h"
#include "sim/TcpServer.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/support/TestSupport.h"

#include "WQSDK/connect/WQDevice.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>

namespace configtest {

constexpr int32_t kCameraId = 10001;
constexpr int32_t kNamelessId = 10002;
const char *const kPassword = "sim-pass";

// The language of the next pictures: its texts in the string tables, and the
// tab bar, made before, relaid as the window's next resize lays it, which
// puts the language's titles on its buttons. The screens' own texts follow
// when a test reopens them or calls their initSurfacelanguage().
inline void loadLanguage(const char *language)
{
    Localization::load(QString::fromLatin1(language));
    if (MainTabViewController *tabs = MainTabViewController::existingInstance()) {
        QResizeEvent relayout(tabs->size(), tabs->size());
        QCoreApplication::sendEvent(tabs, &relayout);
    }
}

struct Camera {
    Camera()
        : model(std::make_shared<sim::CameraModel>(data()))
        , commands(model)
        , login(model)
        , server(login.handler(commands.requestHandler()), "camera")
    {
        std::string why;
        EXPECT_TRUE(server.start("127.0.0.1", 0, &why)) << why;
    }
    ~Camera() { server.stop(); }

    static sim::CameraData data()
    {
        sim::CameraData c;
        c.deviceId = kCameraId;
        c.name = "Front door";
        c.user = "admin";
        c.password = kPassword;
        return c;
    }

    // How many requests of that command the camera read.
    size_t seen(int32_t code) const
    {
        const auto all = commands.seen();
        return size_t(std::count_if(all.begin(), all.end(), [code](const sim::CommandSeen &s) { return s.code == code; }));
    }

    std::shared_ptr<sim::CameraModel> model;
    sim::CameraCommands commands;
    sim::CameraLogin login;
    sim::TcpServer server;
};

class ConfigTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(DataBaseManager().CleanLoginInfo());
        // The nameless entry first: the store lists the newest first.
        WQDevice nameless;
        nameless.setDevID(kNamelessId);
        nameless.strName = std::string();
        nameless.strServer = "127.0.0.1";
        nameless.nPort = camera.server.port();
        nameless.strUsername = "admin";
        nameless.strPassword = kPassword;
        ASSERT_TRUE(DataBaseManager().addLoginInfo(nameless));
        WQDevice named = nameless;
        named.setDevID(kCameraId);
        named.strName = "Front door";
        ASSERT_TRUE(DataBaseManager().addLoginInfo(named));
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        MainTabViewController::attemptDealloc();
        DataBaseManager().CleanLoginInfo();
    }

    // The application without an account, "try out", then the settings tab.
    ConfigViewController *openSettingsTab()
    {
        tabs = launchAndTryOut();
        if (!tabs)
            return nullptr;
        EXPECT_TRUE(wqtest::waitUntil([&] { return tabs->nItemIndex() != 0; }));
        QTest::mouseClick(tabs->btnTabRemoteSetting(), Qt::LeftButton);
        ConfigViewController *config = tabs->configViewController();
        EXPECT_EQ(tabs->nItemIndex(), MainTabViewController::kTabConfig);
        EXPECT_TRUE(wqtest::waitUntil([&] { return config->isVisible(); }));
        return config;
    }

    static void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    static void click(UIConfigItemView *item) { click(item->btnAction()); }

    // The text of the newest toast on the window, empty when none is up.
    QString lastToast() const
    {
        const QList<ToastView *> toasts = delegate->window()->findChildren<ToastView *>();
        return toasts.isEmpty() ? QString() : toasts.last()->text();
    }
    void dismissToasts() const
    {
        for (ToastView *t : delegate->window()->findChildren<ToastView *>())
            t->dismiss();
    }

    // Waits for the panel's read to come back (the screen counts results).
    bool waitForResults(ConfigViewController *config, int count)
    {
        return wqtest::waitUntil([&] { return config->handledResults() >= count; });
    }

    Camera camera;
    MainTabViewController *tabs = nullptr;
};

} // namespace configtest
