// The keychain file, the user defaults and the replaceable clock. The stores
// are checked across a second process, which is how the install identifier
// and the settings must survive.
#include "platform/Clock.h"
#include "platform/AppFolders.h"
#include "platform/Keychain.h"
#include "platform/KeychainFile.h"
#include "platform/SecretStore.h"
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
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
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

// The keychain's two roads: the desktop's Secret Service (the test command
// runs one on a session bus of its own) and the private file where none
// answers. Each test has a store of its own, which also names its items in
// the Secret Service.
class KeychainRoads : public ::testing::Test {
protected:
    static constexpr Keychain::Road kRoads[] = { Keychain::Road::SecretService, Keychain::Road::File };
    static const char *nameOf(Keychain::Road road)
    {
        return road == Keychain::Road::SecretService ? "Secret Service" : "file";
    }
    // Takes the road with a store of its own; false when the road cannot be
    // had.
    bool use(Keychain::Road road)
    {
        road_ = road;
        Keychain::setSecretServiceAllowed(road == Keychain::Road::SecretService);
        dir = wqtest::tempHome() + "/keychain-" + std::to_string(++stores);
        path = dir + "/store/keychain";
        Keychain::setStorePath(path);
        EXPECT_EQ(Keychain::road(), road) << "the test command runs a Secret Service on its session bus";
        return Keychain::road() == road;
    }
    void TearDown() override
    {
        Keychain::setStorePath("");
        Keychain::setSecretServiceAllowed(true);
        Keychain::takeSetAsideFiles();
    }
    bool onSecretService() const { return road_ == Keychain::Road::SecretService; }

    static inline int stores = 0;
    Keychain::Road road_ = Keychain::Road::File;
    std::string dir, path;
};

std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(KeychainRoads, SaveLoadReplaceRemove)
{
    for (const Keychain::Road road : kRoads) {
        SCOPED_TRACE(nameOf(road));
        ASSERT_TRUE(use(road));
        EXPECT_EQ(Keychain::find(kService, kService).found, Keychain::Lookup::Found::No);
        ASSERT_TRUE(Keychain::save(kService, kService, "first"));
        ASSERT_TRUE(Keychain::save("other service", "acct", allBytes()));
        ASSERT_TRUE(Keychain::save(kService, kService, "second"));
        ASSERT_TRUE(Keychain::save("", "", "")); // empty names and value are items too
        EXPECT_EQ(Keychain::load(kService, kService), std::optional<std::string>("second"));
        EXPECT_EQ(Keychain::load("other service", "acct"), std::optional<std::string>(allBytes()));
        EXPECT_EQ(Keychain::load("", ""), std::optional<std::string>(""));
        EXPECT_FALSE(Keychain::load(kService, "another account").has_value());

        EXPECT_TRUE(Keychain::remove(kService, kService));
        EXPECT_FALSE(Keychain::load(kService, kService).has_value());
        EXPECT_TRUE(Keychain::remove(kService, kService)); // gone already
        EXPECT_EQ(Keychain::load("other service", "acct"), std::optional<std::string>(allBytes()));
        // On the Secret Service's road nothing of it is in the application's
        // files; on the other, the file is the store.
        EXPECT_EQ(std::filesystem::exists(path), !onSecretService());
    }
}

// A file that cannot be read whole is renamed aside, byte for byte, never
// written over; the store starts empty and says so once.
TEST_F(KeychainRoads, DamagedFileIsKeptAsideNeverWrittenOver)
{
    for (const Keychain::Road road : kRoads) {
        SCOPED_TRACE(nameOf(road));
        ASSERT_TRUE(use(road));
        const std::string whole
            = platform::keychainfile::serialize({ { "svc", "acct", "sealed key" }, { "a", "b", "c" } });
        const struct {
            const char *name;
            std::string content;
        } files[] = {
            { "damaged header", "wqkeychaim 2" + whole.substr(12) },
            { "cut at a line's end", whole.substr(0, whole.rfind("end")) },
            { "cut inside a line", whole.substr(0, whole.size() / 2) },
            { "empty", "" },
            { "a damaged line", "wqkeychain 1\nc3Zj YWNjdA\n!!! ### $$$\n" },
        };
        int n = 0;
        for (const auto &f : files) {
            SCOPED_TRACE(f.name);
            // A store of its own for each file (its items in the Secret Service too).
            const std::string store = dir + "/" + std::to_string(++n) + "/keychain";
            std::filesystem::create_directories(dir + "/" + std::to_string(n));
            Keychain::setStorePath(store);
            std::ofstream(store, std::ios::binary) << f.content;

            EXPECT_EQ(Keychain::find("svc", "acct").found, Keychain::Lookup::Found::No);
            const std::vector<std::string> aside = Keychain::takeSetAsideFiles();
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(aside[0].rfind(store + ".damaged-20", 0), 0u) << aside[0];
            EXPECT_EQ(fileText(aside[0]), f.content);
            EXPECT_EQ(modeOf(aside[0]), 0600);

            ASSERT_TRUE(Keychain::save("svc", "acct", "fresh"));
            EXPECT_EQ(Keychain::load("svc", "acct"), std::optional<std::string>("fresh"));
            EXPECT_EQ(fileText(aside[0]), f.content); // still as it was
            EXPECT_TRUE(Keychain::takeSetAsideFiles().empty()); // told once
        }
    }
}

TEST_F(KeychainRoads, FileIsPrivateAndReplacedWhole)
{
    ASSERT_TRUE(use(Keychain::Road::File));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Keychain::save("svc", "acct", "value " + std::to_string(i)));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(dir + "/store"), 0700);
    // No temporary files are left beside it.
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir + "/store"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "keychain", "keychain.lock" }));
    EXPECT_EQ(Keychain::load("svc", "acct"), std::optional<std::string>("value 4"));

    // Where the file cannot be had, nothing is taken as missing.
    Keychain::setStorePath("/dev/null/keychain");
    EXPECT_FALSE(Keychain::save("svc", "acct", "x"));
    Keychain::setStorePath(dir);
    EXPECT_EQ(Keychain::find("svc", "acct").found, Keychain::Lookup::Found::Unknown); // a folder, not a file
}

// Items a run without a Secret Service left in the file move over at the
// first call that finds one, and the file goes once they are all there. A
// different value the Secret Service holds for an item is never replaced:
// it stays the item's, and the file's is set aside beside it, once.
TEST_F(KeychainRoads, FileItemsMoveToTheSecretServiceBesideADifferentValue)
{
    ASSERT_TRUE(use(Keychain::Road::SecretService));
    ASSERT_TRUE(
        platform::secretstore::write(path, "svc", "acct", "the service's own") == platform::secretstore::Outcome::Ok);
    for (const char *fileValue : {"from the file", "from the file", "another from the file"}) {
        SCOPED_TRACE(fileValue);
        Keychain::setSecretServiceAllowed(false);
        ASSERT_TRUE(Keychain::save("svc", "acct", fileValue));
        ASSERT_TRUE(Keychain::save("other", "acct", allBytes()));
        ASSERT_TRUE(std::filesystem::exists(path));
        Keychain::setSecretServiceAllowed(true);
        ASSERT_EQ(Keychain::road(), Keychain::Road::SecretService);
        EXPECT_EQ(Keychain::load("svc", "acct"), std::optional<std::string>("the service's own"));
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Each different value once, oldest first; the same value is not set
    // aside twice.
    const Keychain::Lookups all = Keychain::findWithSetAside("svc", "acct");
    EXPECT_EQ(all.item.data, "the service's own");
    EXPECT_EQ(all.setAside, (std::vector<std::string>{"from the file", "another from the file"}));
    const auto held = platform::secretstore::read(path, "other", "acct");
    EXPECT_EQ(held.outcome, platform::secretstore::Outcome::Ok);
    EXPECT_EQ(held.data, allBytes());
    EXPECT_TRUE(Keychain::findWithSetAside("other", "acct").setAside.empty());

    // Another store's items are apart from these.
    EXPECT_EQ(platform::secretstore::read(path + "-other", "svc", "acct").outcome,
        platform::secretstore::Outcome::NotFound);
}

// Where no Secret Service answers (here: a session bus address where none
// listens), the items go to the private file, and the log says so once.
TEST(Keychain, WithoutASecretServiceTheFileServesAndTheLogSaysSoOnce)
{
    const auto r = runChildTest("KeychainChild.KeepsItemsInThePrivateFile",
        {{platformtest::kChildVar, "no-secret-service"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + wqtest::tempHome() + "/no-bus-here"},
            {"QT_LOGGING_RULES", "wq.keychain.warning=true"}});
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
    size_t said = 0;
    for (size_t at = r.output.find("no Secret Service answers"); at != std::string::npos;
         at = r.output.find("no Secret Service answers", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << r.output;
}

TEST(KeychainChild, KeepsItemsInThePrivateFile)
{
    if (childRole() != "no-secret-service")
        GTEST_SKIP() << "runs as the second process of Keychain.WithoutASecretServiceTheFileServesAndTheLogSaysSoOnce";
    EXPECT_EQ(Keychain::road(), Keychain::Road::File);
    ASSERT_TRUE(Keychain::save("svc", "one", "1"));
    ASSERT_TRUE(Keychain::save("svc", "two", "2"));
    EXPECT_EQ(Keychain::load("svc", "one"), std::optional<std::string>("1"));
    EXPECT_EQ(modeOf(Keychain::storePath()), 0600);
    EXPECT_EQ(modeOf(std::filesystem::path(Keychain::storePath()).parent_path().string()), 0700);
}

TEST(KeychainFile, OnlyAWholeFileParses)
{
    namespace kf = platform::keychainfile;
    const std::vector<kf::Item> items{{"svc", "acct", allBytes()}, {"", "", ""}};
    const std::string whole = kf::serialize(items);
    const struct {
        const char *name;
        std::string text;
        bool whole;
        size_t items;
    } cases[] = {
        {"written", whole, true, 2},
        {"no items", kf::serialize({}), true, 0},
        {"first format", "wqkeychain 1\nc3Zj YWNjdA== dmFsdWU=\n", true, 1},
        {"first format, no items", "wqkeychain 1\n", true, 0},
        {"empty", "", false, 0},
        {"header only, cut", "wqkeychain 2", false, 0},
        {"no last line", whole.substr(0, whole.rfind("end")), false, 0},
        {"cut in the last line", whole.substr(0, whole.size() - 1), false, 0},
        {"count says fewer", "wqkeychain 2\nc3Zj YWNjdA== dmFsdWU=\nend 0\n", false, 0},
        {"count says more", "wqkeychain 2\nc3Zj YWNjdA== dmFsdWU=\nend 2\n", false, 0},
        {"something after the end", whole + "c3Zj YWNjdA== dmFsdWU=\n", false, 0},
        {"four fields", "wqkeychain 2\nc3Zj YWNjdA== dmFsdWU= eA==\nend 1\n", false, 0},
        {"not Base64", "wqkeychain 2\nc3Zj YWNjdA== !!!\nend 1\n", false, 0},
        {"another format", "wqkeychain 3\nend 0\n", false, 0},
        {"too large", "wqkeychain 1\n" + std::string(platform::keychainfile::kMaxFileBytes, 'A'), false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<kf::Item> read;
        EXPECT_EQ(kf::parse(c.text, read), c.whole);
        EXPECT_EQ(read.size(), c.items);
    }
    std::vector<kf::Item> read;
    ASSERT_TRUE(kf::parse(whole, read));
    EXPECT_EQ(read, items);
}

// Files an earlier version left open to others become private, folders too,
// without following links out of the folder; new files are private.
TEST(AppFolders, MakePrivateTightensWhatIsThereAndWhatComes)
{
    const std::string root = wqtest::tempHome() + "/private-check";
    const std::string outside = wqtest::tempHome() + "/outside.txt";
    std::filesystem::create_directories(root + "/deep/er");
    std::ofstream(root + "/deep/er/store.sqlite") << "x";
    std::ofstream(root + "/settings.conf") << "x";
    std::ofstream(outside) << "x";
    for (const char *p : {"/deep/er/store.sqlite", "/settings.conf"})
        chmod((root + p).c_str(), 0644);
    for (const char *p : {"", "/deep", "/deep/er"})
        chmod((root + p).c_str(), 0755);
    chmod(outside.c_str(), 0644);
    std::filesystem::create_symlink(outside, root + "/link");

    const mode_t before = umask(022);
    platform::AppFolders::makePrivate({root});
    for (const char *p : {"/deep/er/store.sqlite", "/settings.conf"})
        EXPECT_EQ(modeOf(root + p), 0600) << p;
    for (const char *p : {"", "/deep", "/deep/er"})
        EXPECT_EQ(modeOf(root + p), 0700) << p;
    EXPECT_EQ(modeOf(outside), 0644); // not followed
    std::ofstream(root + "/new.txt") << "x";
    std::filesystem::create_directory(root + "/new");
    EXPECT_EQ(modeOf(root + "/new.txt"), 0600);
    EXPECT_EQ(modeOf(root + "/new"), 0700);
    umask(before);
}

TEST(AppFolders, ARunWithoutARuntimeFolderMakesAPrivateOneOfItsOwn)
{
    // The variables as they were, for the tests after this one.
    const auto saved = [](const char *name) {
        const char *v = std::getenv(name);
        return std::pair<bool, std::string>(v != nullptr, v ? v : "");
    };
    const auto restore = [](const char *name, const std::pair<bool, std::string> &v) {
        if (v.first)
            setenv(name, v.second.c_str(), 1);
        else
            unsetenv(name);
    };
    const auto runtimeWas = saved("XDG_RUNTIME_DIR");
    const auto tmpWas = saved("TMPDIR");
    const std::string tmp = wqtest::tempHome() + "/runtime-tmp";
    std::filesystem::create_directories(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);

    for (const char *unusable : {"", "relative/runtime"}) {
        if (*unusable)
            setenv("XDG_RUNTIME_DIR", unusable, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        const mode_t before = umask(022);
        const std::string made = platform::AppFolders::makeRuntimeFolderIfNone();
        umask(before);
        ASSERT_FALSE(made.empty()) << unusable;
        EXPECT_EQ(made.rfind(tmp + "/", 0), 0u) << made;
        EXPECT_EQ(modeOf(made), 0700);
        EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), made);
        // Set now: a second call leaves it.
        EXPECT_TRUE(platform::AppFolders::makeRuntimeFolderIfNone().empty());
        EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), made);
        std::ofstream(made + "/socket") << "x";
        platform::AppFolders::removeFolder(made);
        EXPECT_FALSE(std::filesystem::exists(made));
    }

    restore("TMPDIR", tmpWas);
    restore("XDG_RUNTIME_DIR", runtimeWas);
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
