// The stand-ins later screens use: the presenter, the progress overlay, the
// orientation turn, the settings file and the command line.
#include "app/settings/ClientSettings.h"
#include "app/shell/LaunchOptions.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Orientation.h"
#include "app/screenkit/Presenter.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/widgets/UIWQMenu.h"
#include "app/widgets/ViewLayout.h"
#include "WQSDK/connect/SdkSettings.h"
#include "platform/JsonNesting.h"
#include "platform/NotificationCenter.h"
#include "platform/PlatformInfo.h"
#include "tests/app/widgets/InputEvents.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QLabel>
#include <QStackedWidget>
#include <QPointer>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Each test gets its own main window, shown and exposed before the body runs, because the overlay
// and the presented screens take their size from it and isVisible() depends on it being shown.
class StandIns : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With animations off a presentation or dismissal is complete when the call returns, so
        // the tests can check its callback and the screen stack on the next line.
        Presenter::setAnimationsEnabled(false);
        window.show();
        ASSERT_TRUE(widgetstest::waitForExposed(&window));
    }
    MainWindow window;
};

// A screen states which turns it accepts by implementing RotationPolicy beside QWidget. This one
// refuses landscape.
class PortraitOnly : public QWidget, public RotationPolicy {
public:
    bool mayRotateTo(InterfaceOrientation o) const override { return o == InterfaceOrientation::Portrait; }
};

class AnyWay : public QWidget, public RotationPolicy {
public:
    bool mayRotateTo(InterfaceOrientation) const override { return true; }
};

// What happens to a dismissed screen depends on its parent before it was presented: one with a
// parent goes back to it hidden, one without is deleted.
TEST_F(StandIns, PresenterStacksScreensAndGivesThemBack)
{
    auto *root = new QWidget;
    window.setRootViewController(root);
    EXPECT_EQ(Presenter::topmost(), root);

    QWidget owner;
    auto *kept = new QWidget(&owner);
    // The QPointer turns null when the widget is destroyed, which is how the deletion is seen
    // further down without touching freed memory.
    QPointer<QWidget> loose = new QWidget;
    bool shown = false;
    Presenter::present(kept, true, [&] { shown = true; });
    Presenter::present(loose);
    EXPECT_TRUE(shown);
    EXPECT_EQ(Presenter::topmost(), loose.data());
    EXPECT_EQ(loose->geometry(), window.rect());
    // The list runs from the lowest screen to the topmost and leaves out the root.
    EXPECT_EQ(Presenter::presented(), (std::vector<QWidget *> { kept, loose.data() }));

    // Dismissing the first takes the one above it along; the kept screen
    // returns to its owner, the loose one is deleted.
    bool gone = false;
    Presenter::dismiss(kept, true, [&] { gone = true; });
    EXPECT_TRUE(gone);
    EXPECT_TRUE(Presenter::presented().empty());
    EXPECT_EQ(kept->parentWidget(), &owner);
    EXPECT_TRUE(kept->isHidden());
    // Deferred deletions normally wait for an event loop, and none runs here, so they are
    // delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(loose.isNull());
    EXPECT_EQ(Presenter::topmost(), root);
}

// The overlay is reached through static calls and has one state at a time, so the order of the
// calls below matters: each show replaces what the one before it displayed.
TEST_F(StandIns, ProgressOverlayShowsStatesAndDismissesAfterADelay)
{
    ProgressOverlay::setDefaultStyle(ProgressOverlay::Style::Light);
    ProgressOverlay::setDefaultMaskType(ProgressOverlay::MaskType::Black);
    ProgressOverlay::showWithStatus(QStringLiteral("Loading"));
    ASSERT_TRUE(ProgressOverlay::isVisible());
    QWidget *overlay = ProgressOverlay::view();
    EXPECT_EQ(overlay->parentWidget(), &window);
    EXPECT_EQ(overlay->geometry(), window.rect());
    EXPECT_TRUE(overlay->findChild<QWidget *>(QStringLiteral("ProgressSpinner"))->isVisible());

    // A new state replaces the old and cancels its pending dismissal.
    int firstDone = 0, secondDone = 0;
    // This dismissal is still pending when the next show arrives, since no events run in between.
    // Its callback must then not run at all, neither at once nor later.
    ProgressOverlay::dismissWithDelay(0.05, [&] { ++firstDone; });
    ProgressOverlay::showSuccessWithStatus(QStringLiteral("Saved"));
    QWidget *mark = ProgressOverlay::view()->findChild<QWidget *>(QStringLiteral("ProgressMark"));
    // The mark names its kind in a property, so the test can tell success from information without
    // comparing pixels.
    EXPECT_EQ(mark->property("wqMark").toString(), QLatin1String("success"));
    EXPECT_EQ(ProgressOverlay::view()->findChild<QLabel *>(QStringLiteral("ProgressStatus"))->text(),
        QLatin1String("Saved"));
    EXPECT_FALSE(ProgressOverlay::view()->findChild<QWidget *>(QStringLiteral("ProgressSpinner"))->isVisible());
    wqtest::saveScreenPicture(&window, "shell-progress-overlay");
    ProgressOverlay::dismissWithDelay(0.2, [&] { ++secondDone; });
    EXPECT_TRUE(ProgressOverlay::isVisible()); // not before the delay
    ASSERT_TRUE(wqtest::waitUntil([&] { return secondDone == 1; }));
    EXPECT_FALSE(ProgressOverlay::isVisible());
    // Checked only now because the wait for the second dismissal took at least 0.2 s, well past
    // the 0.05 s after which the first would have fired.
    EXPECT_EQ(firstDone, 0);

    // An information message goes by itself after the minimum time.
    ProgressOverlay::setMinimumDismissTime(0.05);
    ProgressOverlay::showInfoWithStatus(QStringLiteral("Note"));
    EXPECT_EQ(ProgressOverlay::view()->findChild<QWidget *>(QStringLiteral("ProgressMark"))->property("wqMark"),
        QStringLiteral("info"));
    EXPECT_TRUE(wqtest::waitUntil([] { return !ProgressOverlay::isVisible(); }));
    ProgressOverlay::setMinimumDismissTime(5);
}

// Three answers in turn: a presented screen that refuses, a root with no policy, and a root that
// agrees. A refusal returns false and leaves the window's size alone.
TEST_F(StandIns, OrientationAsksTheTopmostScreenResizesAndClosesAnOpenMenu)
{
    window.setRootViewController(new QWidget);
    auto *form = new PortraitOnly;
    // The presented form lies above the root, so it is the one asked.
    Presenter::present(form);
    EXPECT_FALSE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    EXPECT_EQ(window.size(), MainWindow::kPortrait);
    Presenter::dismiss(form);

    // A screen without a policy stays upright.
    EXPECT_FALSE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    EXPECT_EQ(window.size(), MainWindow::kPortrait);
    auto *turning = new AnyWay;
    window.setRootViewController(turning);

    int turned = 0;
    // Counts the notices of the turn. Exactly one is expected, even though the window and the
    // views inside it are resized along the way.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        Orientation::kDidChange, [&](const platform::Notification &) { ++turned; });
    QObject target;
    // The menu is opened before the turn because it is placed by a rectangle in the upright
    // window, a place that means nothing once the sides are swapped.
    UIWQMenu::showMenuInView(&window, QRectF(10, 10, 20, 20),
        { UIWQMenuItem::menuItem(QStringLiteral("A"), QImage(), &target, 0, [](UIWQMenuItem &) {}) }, 0);
    ASSERT_NE(UIWQMenu::sharedMenu()->menuView(), nullptr);

    EXPECT_TRUE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    // The window system may apply a new size later than the call that asks for it, so the size is
    // waited for before anything that depends on it is checked.
    ASSERT_TRUE(wqtest::waitUntil([&] { return window.size() == MainWindow::kLandscape; }));
    EXPECT_EQ(Orientation::current(), InterfaceOrientation::Landscape);
    EXPECT_EQ(turned, 1);
    // The layout's screen size must follow the turn from 320x568 to 568x320, or screens that
    // compute their frames from it would be laid out for the wrong shape.
    EXPECT_EQ(ViewLayout::screenwidth(), 568);
    EXPECT_EQ(ViewLayout::screenheight(), 320);
    EXPECT_EQ(window.rootStack()->geometry(), window.rect());
    EXPECT_EQ(UIWQMenu::sharedMenu()->menuView(), nullptr); // the menu closed

    // Toggling from landscape goes back to portrait and leaves the shared orientation upright for
    // the tests that follow.
    EXPECT_TRUE(Orientation::toggle());
    ASSERT_TRUE(wqtest::waitUntil([&] { return window.size() == MainWindow::kPortrait; }));
    EXPECT_EQ(ViewLayout::screenwidth(), 320);
}

// One file feeds two process-wide stores: the connection values go to SdkSettings and the
// messaging id to ShellConfig. Both are cleared at the end so that later tests do not see these
// values.
TEST(ClientSettings, AFileReplacesNamedValuesAndRefusesWhatItDoesNotKnow)
{
    // Starts from the defaults, so the relay port that the file does not name can be checked
    // against a known value.
    SdkSettings::reset();
    std::string error;
    ASSERT_TRUE(ClientSettings::apply(
        R"({"dispatchHost": "127.0.0.1", "dispatchPort": 41000, "chinaRelayHosts": ["127.0.0.2"],
            "loginKey": "0123456789abcdef", "messagingAppId": "demo-app"})",
        &error))
        << error;
    SdkSettings s = SdkSettings::current();
    EXPECT_EQ(s.dispatchHost, "127.0.0.1");
    EXPECT_EQ(s.dispatchPort, 41000u);
    EXPECT_EQ(s.chinaRelayHosts, std::vector<std::string> { "127.0.0.2" });
    EXPECT_EQ(s.loginKey, "0123456789abcdef");
    EXPECT_EQ(s.relayPort, 8800u); // not named: unchanged
    EXPECT_EQ(ShellConfig::current().messagingAppId, "demo-app");

    struct Bad {
        const char *text;
        const char *reason;
    };
    // Each reason is compared word for word, as it is what the user gets to read. The first row
    // puts a valid port before the misspelled name, so the later check that the port is still
    // 41000 also proves that nothing is applied from a file refused halfway. A port of 70000 is
    // above 65535 and counts as the wrong type.
    for (const Bad &b : { Bad { R"({"dispatchPort": 1, "dispachHost": "x"})", "unknown setting \"dispachHost\"" },
             Bad { R"({"relayPort": "8800"})", "setting \"relayPort\" has a value of the wrong type" },
             Bad { R"({"relayPort": 70000})", "setting \"relayPort\" has a value of the wrong type" },
             Bad { R"({"zoneHosts": ["a"]})", "setting \"zoneHosts\" has a value of the wrong type" },
             Bad { R"(["relayPort"])", "the settings are not a JSON object" },
             Bad { "{", "the settings are not a JSON object" } }) {
        EXPECT_FALSE(ClientSettings::apply(b.text, &error)) << b.text;
        EXPECT_EQ(error, b.reason);
    }
    // A file nested past the JSON bound is read as no JSON at all, however
    // deep; at the bound it is read, and its value judged.
    const auto nested = [](size_t levels) {
        // The outer object is itself one level, hence one array fewer than asked for. With levels
        // = 3 the text is {"chinaRelayHosts":[[]]}, three deep.
        return "{\"chinaRelayHosts\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    // The two messages show how far the reading got. At the bound the text parses and fails
    // because the list holds an array where a host name belongs. One level more fails in the
    // parsing.
    for (const auto &[levels, reason] : { std::pair { wire::kMaxJsonNesting, "setting \"chinaRelayHosts\" has a value of the wrong type" },
             std::pair { wire::kMaxJsonNesting + 1, "the settings are not a JSON object" },
             std::pair { size_t(100000), "the settings are not a JSON object" } }) {
        EXPECT_FALSE(ClientSettings::apply(nested(levels), &error)) << levels;
        EXPECT_EQ(error, reason);
    }
    // A refused file changes nothing.
    EXPECT_EQ(SdkSettings::current().dispatchPort, 41000u);
    // A file that cannot be opened is an error that names the path, not a silent return to the
    // defaults.
    EXPECT_FALSE(ClientSettings::loadFile(wqtest::tempHome() + "/missing.json", &error));
    EXPECT_NE(error.find("missing.json"), std::string::npos);
    SdkSettings::reset();
    ShellConfig::set({});
}

// Parsing has three outcomes: run with the options filled in, leave successfully after the help,
// or leave with an error and a message. The message carries the help text as well as the
// explanations.
TEST(LaunchOptions, ParsesTheOptionsAndExplainsMistakes)
{
    LaunchOptions o;
    QString message;
    EXPECT_EQ(LaunchOptions::parse({ "wqclient", "--help" }, &o, &message), LaunchOptions::Outcome::ExitOk);
    // The help must mention each of these options, so one that is renamed or dropped from the text
    // fails here by name.
    for (const char *option :
        { "--settings", "--demo-fleet", "--demo-devices", "--language", "--screenshot", "--live-view" })
        EXPECT_TRUE(message.contains(QLatin1String(option))) << option;

    ASSERT_EQ(LaunchOptions::parse({ "wqclient", "--settings", "/tmp/s.json", "--demo-fleet", "on", "--language",
                                       "cn", "--live-view", "10001", "--demo-devices", "/tmp/fleet.json" },
                  &o, &message),
        LaunchOptions::Outcome::Run);
    EXPECT_EQ(o.settingsFile, QLatin1String("/tmp/s.json"));
    EXPECT_EQ(o.demoDevicesFile, QLatin1String("/tmp/fleet.json"));
    EXPECT_TRUE(o.demoFleet);
    EXPECT_EQ(o.language, QLatin1String("cn"));
    // The device number is given as text and must arrive as a number. The error rows below refuse
    // both zero and a word.
    EXPECT_EQ(o.liveViewDevice, 10001);

    // Files named from where the program was started, kept as full paths.
    ASSERT_EQ(LaunchOptions::parse({ "wqclient", "--settings", "mine/s.json", "--screenshot=../shot.png",
                                       "--demo-fleet", "on", "--demo-devices", "./fleet.json" },
                  &o, &message),
        LaunchOptions::Outcome::Run);
    // The expected paths are built from the current directory with the dots resolved: started in
    // /a/b, ../shot.png becomes /a/shot.png and ./fleet.json becomes /a/b/fleet.json.
    const QDir here = QDir::current();
    EXPECT_EQ(o.settingsFile, here.absoluteFilePath("mine/s.json"));
    EXPECT_EQ(o.screenshotFile, QDir::cleanPath(here.absoluteFilePath("../shot.png")));
    EXPECT_EQ(o.demoDevicesFile, here.absoluteFilePath("fleet.json"));

    // The rows cover a value outside the allowed set, an unknown option, a stray argument and
    // device numbers that are not usable. The last row is a combination error: a fleet file is
    // refused unless the demo fleet is switched on.
    for (const QStringList &bad : { QStringList { "wqclient", "--demo-fleet", "yes" },
             QStringList { "wqclient", "--language", "fr" }, QStringList { "wqclient", "--colour" },
             QStringList { "wqclient", "extra" }, QStringList { "wqclient", "--live-view", "0" },
             QStringList { "wqclient", "--live-view", "front" },
             QStringList { "wqclient", "--demo-devices", "/tmp/fleet.json" } }) {
        // Cleared before each parse, so text left from the previous row cannot pass for this row's
        // explanation.
        message.clear();
        EXPECT_EQ(LaunchOptions::parse(bad, &o, &message), LaunchOptions::Outcome::ExitError) << bad.join(' ').toStdString();
        EXPECT_FALSE(message.isEmpty());
    }
}

// The languages every web request names, as the phone's URL loading does.
TEST(PlatformInfo, TheAcceptLanguageHeaderNamesThePreferredLanguagesInOrder)
{
    const struct {
        std::vector<std::string> languages;
        std::string header;
    } cases[] = {
        { { "zh-Hans-CN" }, "zh-Hans-CN" },
        { { "zh-Hans-CN", "en-US", "en" }, "zh-Hans-CN, en-US;q=0.9, en;q=0.8" },
        // What a header cannot carry is left out.
        { { "en\r\nX-Evil: 1", "de-DE" }, "de-DE" },
    };
    for (const auto &c : cases) {
        platform::PlatformInfo::setPreferredLanguages(c.languages);
        EXPECT_EQ(platform::PlatformInfo::acceptLanguage(), c.header);
    }
    // The list is shared by the whole process, so it is emptied again for the tests that follow.
    platform::PlatformInfo::setPreferredLanguages({});
}

TEST(PlatformInfo, AnswersAsAPhoneOnVersionEight)
{
    EXPECT_TRUE(platform::PlatformInfo::isSystemVersionAtLeast(8));
    EXPECT_EQ(platform::PlatformInfo::userInterfaceIdiom(), platform::PlatformInfo::Idiom::Phone);
    platform::PlatformInfo::setSystemVersion("7.1");
    EXPECT_FALSE(platform::PlatformInfo::isSystemVersionAtLeast(8));
    // Versions must be compared as numbers. Compared as text, "10.2" would sort before "8" and the
    // answer would be wrong.
    platform::PlatformInfo::setSystemVersion("10.2");
    EXPECT_TRUE(platform::PlatformInfo::isSystemVersionAtLeast(8));
    // Puts version eight back, since the setting is static and other code asks the same question.
    platform::PlatformInfo::setSystemVersion("8.0");
}

} // namespace
