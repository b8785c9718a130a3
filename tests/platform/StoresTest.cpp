// The keychain file, the user defaults and the replaceable clock. The stores
// are checked across a second process, which is how the install identifier
// and the settings must survive.
#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "tests/platform/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using platform::Clock;
using platform::Keychain;
using platform::UserDefaults;
using platformtest::childRole;
using platformtest::runChildTest;

namespace {

int modeOf(const std::string &path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

const char *kService = "SEND_TO_DISPA_KEYCHAIN_KEY_UUID";

std::string allBytes()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s.push_back(char(i));
    return s;
}

} // namespace

TEST(Keychain, SaveLoadReplaceRemove)
{
    EXPECT_FALSE(Keychain::load(kService, kService).has_value());
    ASSERT_TRUE(Keychain::save(kService, kService, "first"));
    ASSERT_TRUE(Keychain::save("other service", "acct", allBytes()));
    ASSERT_TRUE(Keychain::save(kService, kService, "second"));
    EXPECT_EQ(Keychain::load(kService, kService), std::optional<std::string>("second"));
    EXPECT_EQ(Keychain::load("other service", "acct"), std::optional<std::string>(allBytes()));
    EXPECT_FALSE(Keychain::load(kService, "another account").has_value());

    EXPECT_TRUE(Keychain::remove(kService, kService));
    EXPECT_FALSE(Keychain::load(kService, kService).has_value());
    EXPECT_TRUE(Keychain::remove(kService, kService)); // gone already
    EXPECT_EQ(Keychain::load("other service", "acct"), std::optional<std::string>(allBytes()));
}

TEST(Keychain, FileIsPrivateAndReplacedWhole)
{
    const std::string path = Keychain::storePath();
    EXPECT_EQ(path, std::string(std::getenv("XDG_DATA_HOME")) + "/wqclient/keychain");
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Keychain::save("svc", "acct", "value " + std::to_string(i)));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(std::filesystem::path(path).parent_path().string()), 0700);
    // No temporary files are left beside it.
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"keychain", "keychain.lock"}));
    EXPECT_EQ(Keychain::load("svc", "acct"), std::optional<std::string>("value 4"));
}

TEST(Keychain, DamagedOrUnwritableStoreFailsCleanly)
{
    const std::string dir = wqtest::tempHome() + "/damaged";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/keychain";
    Keychain::setStorePath(path);
    const struct {
        const char *name;
        std::string content;
    } files[] = {
        {"garbage", "not a keychain at all\n\x01\x02"},
        {"damaged line", "wqkeychain 1\nc3Zj YWNjdA\n!!! ### $$$\n"},
        {"empty", ""},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << f.content;
        EXPECT_FALSE(Keychain::load("svc", "acct").has_value());
        // A save repairs the store rather than failing for ever.
        EXPECT_TRUE(Keychain::save("svc", "acct", "fresh"));
        EXPECT_EQ(Keychain::load("svc", "acct"), std::optional<std::string>("fresh"));
    }
    Keychain::setStorePath("/dev/null/keychain");
    EXPECT_FALSE(Keychain::save("svc", "acct", "x"));
    EXPECT_FALSE(Keychain::load("svc", "acct").has_value());
    Keychain::setStorePath("");
}

TEST(Keychain, SecondProcessSeesTheSameIdentifier)
{
    const std::string id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    ASSERT_TRUE(Keychain::save(kService, kService, id));
    const auto r = runChildTest("KeychainChild.ReadsParentItemAndSavesOne",
                                {{platformtest::kChildVar, "keychain"},
                                 {"WQ_PARENT_DATA_HOME", std::getenv("XDG_DATA_HOME")},
                                 {"WQ_EXPECTED_ID", id}});
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
    EXPECT_EQ(Keychain::load(kService, "child"), std::optional<std::string>("written by the child"));
    EXPECT_EQ(Keychain::load(kService, kService), std::optional<std::string>(id));
    EXPECT_EQ(modeOf(Keychain::storePath()), 0600);
}

// Runs only inside the child process that the test above starts.
TEST(KeychainChild, ReadsParentItemAndSavesOne)
{
    if (childRole() != "keychain")
        GTEST_SKIP() << "runs as the second process of Keychain.SecondProcessSeesTheSameIdentifier";
    // The child's test main made a home of its own; take the parent's data
    // folder so that the default store path is the parent's.
    setenv("XDG_DATA_HOME", std::getenv("WQ_PARENT_DATA_HOME"), 1);
    Keychain::setStorePath("");
    EXPECT_EQ(Keychain::load(kService, kService), std::optional<std::string>(std::getenv("WQ_EXPECTED_ID")));
    EXPECT_TRUE(Keychain::save(kService, "child", "written by the child"));
}

namespace {

void writeSampleDefaults()
{
    UserDefaults &d = UserDefaults::standard();
    d.setInteger("zone_index", 7);
    d.setInteger("negative", -12);
    d.setInteger("large", 1LL << 40);
    d.setBool("UserLoginStatus", true);
    d.setBool("sound_enable", false);
    d.setDouble("ratio", 0.1);
    d.setDouble("big", -2.5e10);
    d.setString("lanName", "cn");
    d.setString("unicode", "Z\xC3\xBCrich \xE4\xB8\x9C\xE4\xBA\xAC");
    d.setString("at", "@Invalid()");
    d.setString("empty", "");
    d.setStringList("list", {"a", "b c", "d=e;f"});
    d.setStringList("single", {"only"});
    d.setData("bytes", allBytes());
}

void expectSampleDefaults()
{
    UserDefaults &d = UserDefaults::standard();
    EXPECT_EQ(d.integerForKey("zone_index"), 7);
    EXPECT_EQ(d.integerForKey("negative"), -12);
    EXPECT_EQ(d.integerForKey("large"), 1LL << 40);
    EXPECT_TRUE(d.boolForKey("UserLoginStatus"));
    EXPECT_FALSE(d.boolForKey("sound_enable"));
    EXPECT_TRUE(d.contains("sound_enable"));
    EXPECT_DOUBLE_EQ(d.doubleForKey("ratio"), 0.1);
    EXPECT_DOUBLE_EQ(d.doubleForKey("big"), -2.5e10);
    EXPECT_EQ(d.stringForKey("lanName"), "cn");
    EXPECT_EQ(d.stringForKey("unicode"), "Z\xC3\xBCrich \xE4\xB8\x9C\xE4\xBA\xAC");
    EXPECT_EQ(d.stringForKey("at"), "@Invalid()");
    EXPECT_EQ(d.stringForKey("empty"), "");
    EXPECT_EQ(d.stringListForKey("list"), (std::vector<std::string>{"a", "b c", "d=e;f"}));
    EXPECT_EQ(d.stringListForKey("single"), (std::vector<std::string>{"only"}));
    EXPECT_EQ(d.dataForKey("bytes"), std::optional<std::string>(allBytes()));
}

} // namespace

TEST(UserDefaults, MissingKeysReadAsZeroAndEmpty)
{
    UserDefaults &d = UserDefaults::standard();
    EXPECT_FALSE(d.contains("never set"));
    EXPECT_EQ(d.integerForKey("never set"), 0);
    EXPECT_FALSE(d.boolForKey("never set"));
    EXPECT_EQ(d.doubleForKey("never set"), 0.0);
    EXPECT_EQ(d.stringForKey("never set"), "");
    EXPECT_TRUE(d.stringListForKey("never set").empty());
    EXPECT_FALSE(d.dataForKey("never set").has_value());
    d.setInteger("zone_index", 3);
    d.remove("zone_index");
    EXPECT_FALSE(d.contains("zone_index"));
    EXPECT_EQ(d.integerForKey("zone_index"), 0);
}

TEST(UserDefaults, ValuesRoundTripInProcessAndThroughTheFile)
{
    writeSampleDefaults();
    expectSampleDefaults();
    UserDefaults::standard().sync();
    const std::string file = std::string(std::getenv("XDG_CONFIG_HOME")) + "/wqclient/wqclient.conf";
    ASSERT_TRUE(std::filesystem::exists(file));
    // Another process reads the file back with every type intact.
    const auto r = runChildTest("UserDefaultsChild.ReadsWhatParentWrote",
                                {{platformtest::kChildVar, "defaults"},
                                 {"WQ_PARENT_CONFIG_HOME", std::getenv("XDG_CONFIG_HOME")}});
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
}

TEST(UserDefaultsChild, ReadsWhatParentWrote)
{
    if (childRole() != "defaults")
        GTEST_SKIP() << "runs as the second process of UserDefaults.ValuesRoundTripInProcessAndThroughTheFile";
    setenv("XDG_CONFIG_HOME", std::getenv("WQ_PARENT_CONFIG_HOME"), 1);
    expectSampleDefaults();
}

TEST(Clock, ManualClockStandsStillUntilMovedThenSystemClockReturns)
{
    const double system = double(std::time(nullptr));
    EXPECT_NEAR(Clock::now(), system, 5.0);
    {
        Clock::Manual manual(1000.0);
        EXPECT_EQ(Clock::now(), 1000.0);
        EXPECT_EQ(Clock::now(), 1000.0); // stands still
        manual.advance(2.5);
        EXPECT_EQ(Clock::now(), 1002.5);
        EXPECT_EQ(manual.value(), 1002.5);
        manual.set(50.0);
        std::atomic<double> seen{0};
        std::thread([&] { seen = Clock::now(); }).join();
        EXPECT_EQ(seen.load(), 50.0); // every thread sees it
    }
    EXPECT_NEAR(Clock::now(), double(std::time(nullptr)), 5.0);
    Clock::setSource([] { return 12.0; });
    EXPECT_EQ(Clock::now(), 12.0);
    Clock::setSource({});
    EXPECT_GT(Clock::now(), 1.6e9);
}
