// Keychain store and install identifier: items replace each other, unknown
// and broken items read as nothing, and the identifier made on a first launch
// is the one every later launch (another process) reads.
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/GSKeyChain.h"
#include "platform/JsonNesting.h"
#include "platform/Keychain.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The child launch finds the shared keychain file here.
const char *const kSharedKeychainVar = "WQ_TEST_SHARED_KEYCHAIN";

class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Keychain::setStorePath(wqtest::tempHome() + "/keychain-"
            + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { platform::Keychain::setStorePath(""); }
};

// One launch of the application as far as the identifier goes: read it, and
// make and save one when there is none. Prints what it ends with.
std::string launchOnce()
{
    if (auto id = FunctionTools::readUUID())
        return *id;
    const std::string made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    FunctionTools::saveUUID(made);
    return made;
}

std::string runChildLaunch(const std::string &keychainFile)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kSharedKeychainVar, QString::fromStdString(keychainFile));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { "--gtest_also_run_disabled_tests", "--gtest_filter=InstallIdChild.DISABLED_LaunchOnce" });
    if (!wqtest::waitUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(60))) {
        child.kill();
        wqtest::waitUntil([&] { return child.state() == QProcess::NotRunning; });
        ADD_FAILURE() << "child launch did not finish";
        return {};
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const int at = out.indexOf("INSTALL_ID=");
    if (at < 0)
        return {};
    return out.mid(at + 11, 36).toStdString();
}

} // namespace

TEST_F(KeychainTest, SaveReplacesAndLoadReadsBack)
{
    EXPECT_FALSE(GSKeyChain::load("never-saved"));
    ASSERT_TRUE(GSKeyChain::save("k", nlohmann::json { { "a", 1 } }));
    ASSERT_TRUE(GSKeyChain::save("k", nlohmann::json { { "b", "two" } }));
    const auto value = GSKeyChain::load("k");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, (nlohmann::json { { "b", "two" } })); // one item, the second value
    ASSERT_TRUE(GSKeyChain::remove("k"));
    EXPECT_FALSE(GSKeyChain::load("k"));

    const auto query = GSKeyChain::getKeychainQuery("k");
    EXPECT_EQ(query.at("service"), "k");
    EXPECT_EQ(query.at("account"), "k");
}

TEST_F(KeychainTest, ItemThatIsNoArchiveReadsAsNothing)
{
    ASSERT_TRUE(platform::Keychain::save("SEND_TO_DISPA_KEYCHAIN_KEY_UUID", "SEND_TO_DISPA_KEYCHAIN_KEY_UUID",
        std::string("\x01\x02 not an archive", 17)));
    EXPECT_FALSE(GSKeyChain::load("SEND_TO_DISPA_KEYCHAIN_KEY_UUID"));
    EXPECT_FALSE(FunctionTools::readUUID());
    // An archive of another shape is no identifier either.
    ASSERT_TRUE(GSKeyChain::save("SEND_TO_DISPA_KEYCHAIN_KEY_UUID", nlohmann::json { { "other", "x" } }));
    EXPECT_FALSE(FunctionTools::readUUID());
}

// A keychain item is read from outside: one nested past the JSON bound is no
// archive, however deep; at the bound it is one.
TEST_F(KeychainTest, ItemNestedPastTheBoundReadsAsNothing)
{
    for (const size_t levels : { wire::kMaxJsonNesting, wire::kMaxJsonNesting + 1, size_t(100000) }) {
        SCOPED_TRACE(levels);
        const std::string item = "{\"uuid\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
        ASSERT_TRUE(platform::Keychain::save("deep", "deep", item));
        const auto value = GSKeyChain::load("deep");
        EXPECT_EQ(value.has_value(), levels <= wire::kMaxJsonNesting);
    }
}

TEST_F(KeychainTest, InstallIdentifierSavedReadAndDeleted)
{
    EXPECT_FALSE(FunctionTools::readUUID());
    FunctionTools::saveUUID("6F1C2A3B-0000-4000-8000-123456789ABC");
    EXPECT_EQ(FunctionTools::readUUID(), std::optional<std::string>("6F1C2A3B-0000-4000-8000-123456789ABC"));
    // Kept as a one-entry dictionary under the product's key texts.
    const auto stored = GSKeyChain::load("SEND_TO_DISPA_KEYCHAIN_KEY_UUID");
    ASSERT_TRUE(stored);
    EXPECT_EQ(
        *stored, (nlohmann::json { { "SEND_TO_DISPA_KEY_UUID", "6F1C2A3B-0000-4000-8000-123456789ABC" } }));
    FunctionTools::deleteUUID();
    EXPECT_FALSE(FunctionTools::readUUID());
}

TEST_F(KeychainTest, InstallIdentifierStaysTheSameAcrossLaunches)
{
    const std::string shared = wqtest::tempHome() + "/shared-keychain";
    const std::string first = runChildLaunch(shared);
    ASSERT_EQ(first.size(), 36u);
    const std::string second = runChildLaunch(shared);
    EXPECT_EQ(second, first);
    // This process reads the same item from that file.
    platform::Keychain::setStorePath(shared);
    EXPECT_EQ(FunctionTools::readUUID(), first);
}

// Run only by InstallIdentifierStaysTheSameAcrossLaunches in a child process.
TEST(InstallIdChild, DISABLED_LaunchOnce)
{
    const char *file = std::getenv(kSharedKeychainVar);
    ASSERT_NE(file, nullptr);
    platform::Keychain::setStorePath(file);
    const std::string id = launchOnce();
    std::printf("INSTALL_ID=%s\n", id.c_str());
    std::fflush(stdout);
}
