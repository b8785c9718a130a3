// Secrets and files at rest, as a run of the client leaves them: device
// passwords and the access token sealed under a key that lives in the
// desktop's Secret Service (not in the data folder); a keychain file that
// cannot be read kept aside, the user told, and no sealed text ever sent to
// a camera as a password; every file and folder private to the user.
#include "tests/app/devices/DeviceListWorld.h"
#include "tests/app/shell/ShellFixture.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/LoginHelper.h"
#include "WQSDK/connect/OperationIds.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/screenkit/MainWindow.h"
#include "app/shell/TextAlertView.h"
#include "app/stores/DataBaseManager.h"
#include "app/stores/StoreSecrets.h"
#include "platform/AppFolders.h"
#include "platform/Keychain.h"
#include "platform/PhotoAlbum.h"
#include "platform/SecretStore.h"
#include "tests/support/SqliteCli.h"

#include <QImage>
#include <QLabel>
#include <QProcess>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

using platform::Keychain;
using shelltest::ShellTest;

// The paths grep finds the text in, below the folder (an outside witness).
std::string grepFor(const std::string &text, const std::string &folder)
{
    QProcess grep;
    grep.start(QStringLiteral("grep"),
        { QStringLiteral("-r"), QStringLiteral("-l"), QStringLiteral("-F"), QStringLiteral("-a"), QStringLiteral("--"),
            QString::fromStdString(text), QString::fromStdString(folder) });
    EXPECT_TRUE(grep.waitForFinished(30000));
    EXPECT_NE(grep.exitCode(), 2) << grep.readAllStandardError().toStdString();
    return grep.readAllStandardOutput().toStdString();
}

std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int modeOf(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

class SecretsAtRest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        StoreSecrets::forgetCachedKey();
        Keychain::takeSetAsideFiles();
        documents = FunctionTools::documentsFolder();
        // Stores of this test's own, beside the program's.
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        devicesFile = documents + "/" + info->name() + "-devices.sqlite";
        accountFile = documents + "/" + info->name() + "-account.sqlite";
        accountBefore = CLDDatabaseManager::defaultManager().databasePath();
        CLDDatabaseManager::defaultManager().setDatabasePath(accountFile);
    }
    void TearDown() override
    {
        CLDDatabaseManager::defaultManager().setDatabasePath(accountBefore);
        ShellTest::TearDown();
        Keychain::setSecretServiceAllowed(true);
        Keychain::takeSetAsideFiles();
        StoreSecrets::forgetCachedKey();
    }
    std::string documents, devicesFile, accountFile, accountBefore;
};

TEST_F(SecretsAtRest, TheSealKeyIsInTheSecretServiceAndNoSecretIsInTheDataFolder)
{
    ASSERT_EQ(Keychain::road(), Keychain::Road::SecretService) << "the test command runs a Secret Service";
    const std::string password = "Dev-Pass-4711-at-rest";
    const std::string token = "Token-Secret-0815-at-rest";
    DataBaseManager devices(devicesFile);
    auto device = std::make_shared<WQDevice>();
    device->setDevID(501);
    device->strServer = std::string("127.0.0.1");
    device->strUsername = std::string("admin");
    device->strPassword = password;
    ASSERT_TRUE(devices.addLoginInfo(*device));
    CLDUser user;
    user.userID = 42;
    user.username = "13800000000";
    user.accessToken = token;
    ASSERT_TRUE(CLDDatabaseManager::defaultManager().updateUserInfo(user));

    const auto key = platform::secretstore::read(Keychain::storePath(), "wqclient.store", "seal-key");
    ASSERT_EQ(key.outcome, platform::secretstore::Outcome::Ok);
    EXPECT_EQ(key.data.size(), 88u); // 64 bytes in Base64
    EXPECT_FALSE(std::filesystem::exists(Keychain::storePath()));

    for (const std::string &secret : { password, token, key.data })
        EXPECT_EQ(grepFor(secret, wqtest::tempHome()), "") << "found in clear";
    for (const std::string &file : { devicesFile, accountFile }) {
        const std::string dump = wqtest::sqliteCli(file, ".dump");
        EXPECT_NE(dump.find("wqs1:"), std::string::npos) << file;
        EXPECT_EQ(dump.find(password), std::string::npos) << file;
        EXPECT_EQ(dump.find(token), std::string::npos) << file;
    }
    // Read back through the key in the Secret Service.
    EXPECT_EQ(CLDDatabaseManager::defaultManager().accessToken(), token);
    StoreSecrets::forgetCachedKey();
    const auto stored = devices.getAllLoginInfo();
    ASSERT_TRUE(stored && stored->size() == 1u);
    EXPECT_EQ(stored->front()->strPassword, password);
}

// The keychain file (where no Secret Service answers) damaged by one byte:
// it is kept aside as it was, the user is told in the window, and the
// passwords sealed under its key count as missing; the camera never sees a
// sealed text.
TEST_F(SecretsAtRest, ADamagedKeychainFileIsKeptTheUserToldAndNoSealedTextReachesACamera)
{
    Keychain::setSecretServiceAllowed(false);
    listtest::LoginCamera camera(listtest::camera(20001, true, false));
    const std::string password = "sim-20001";
    DataBaseManager devices(devicesFile);
    auto device = std::make_shared<WQDevice>();
    device->setDevID(20001);
    device->strServer = std::string("127.0.0.1");
    device->nPort = camera.server.port();
    device->strUsername = std::string("admin");
    device->strPassword = password;
    ASSERT_TRUE(devices.addLoginInfo(*device));
    const auto logIn = [&] {
        const auto stored = devices.getAllLoginInfo();
        EXPECT_TRUE(stored && stored->size() == 1u);
        return stored && !stored->empty() ? LoginHelper::getLoginHandleFromDevice_ex(stored->front(),
                                                                      OperationIds::loginHelper.begin())
                                          : nullptr;
    };
    const auto first = logIn();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nResult, ResultCode::LoginSuccess);

    int round = 0;
    for (const char *language : { "en", "cn" }) {
        SCOPED_TRACE(language);
        // One byte of the header damaged, as found on a real machine.
        const std::string file = Keychain::storePath();
        std::string text = fileText(file);
        ASSERT_GT(text.size(), 4u);
        text[2] ^= 0x20;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        StoreSecrets::forgetCachedKey();

        Localization::load(QString::fromLatin1(language));
        launch();
        auto *alert = delegate->window()->findChild<TextAlertView *>();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->contentLabel()->text(), L("noticeKeychainLost"));
        wqtest::saveScreenPicture(delegate->window(), std::string("secrets_keychain_lost_") + language);
        // The damaged file is kept aside as it was.
        int kept = 0;
        for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
            if (e.path().filename().string().rfind("keychain.damaged-", 0) == 0 && fileText(e.path()) == text)
                ++kept;
        EXPECT_EQ(kept, 1);
        QTest::mouseClick(alert->sureButton(), Qt::LeftButton);

        // The stored password no longer opens: missing, never the sealed text.
        const auto stored = devices.getAllLoginInfo();
        ASSERT_TRUE(stored && stored->size() == 1u);
        EXPECT_FALSE(stored->front()->strPassword.has_value());
        const auto again = logIn();
        ASSERT_TRUE(again);
        EXPECT_NE(again->nResult, ResultCode::LoginSuccess);
        // The user enters the password again; it is sealed under the new key.
        stored->front()->strPassword = password;
        ASSERT_TRUE(devices.modifyLoginInfo(*stored->front()));
        EXPECT_EQ(logIn()->nResult, ResultCode::LoginSuccess);
        ++round;
    }
    // The camera heard the password, or nothing in its place: never a
    // sealed text.
    const auto heard = camera.login.passwordsReceived();
    ASSERT_GE(heard.size(), 1u + 2u * round);
    int empty = 0;
    for (const auto &p : heard) {
        ASSERT_TRUE(p.has_value());
        EXPECT_FALSE(StoreSecrets::looksSealed(*p)) << *p;
        EXPECT_TRUE(*p == password || p->empty()) << *p;
        empty += p->empty();
    }
    EXPECT_GE(empty, round);
}

// A run's files: the settings, both stores, the keychain file, the album's
// picture; files an earlier version left open are tightened at start.
TEST_F(SecretsAtRest, EveryFileAndFolderARunLeavesIsPrivate)
{
    const mode_t before = umask(022);
    const std::string data = platform::AppFolders::dataFolder();
    std::filesystem::create_directories(data + "/from-an-old-version");
    std::ofstream(data + "/from-an-old-version/old.txt") << "x";
    chmod((data + "/from-an-old-version").c_str(), 0755);
    chmod((data + "/from-an-old-version/old.txt").c_str(), 0644);

    platform::AppFolders::makePrivate(); // as the program does at start
    Keychain::setSecretServiceAllowed(false); // the keychain file too
    MainTabViewController *tabs = launchAndTryOut();
    ASSERT_NE(tabs, nullptr);
    DataBaseManager devices(devicesFile);
    auto device = std::make_shared<WQDevice>();
    device->setDevID(502);
    device->strPassword = std::string("pw");
    ASSERT_TRUE(devices.addLoginInfo(*device));
    CLDUser user;
    user.username = "13800000000";
    user.accessToken = "t";
    ASSERT_TRUE(CLDDatabaseManager::defaultManager().updateUserInfo(user));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_FALSE(platform::PhotoAlbum::saveImageNow(picture).isEmpty());
    delegate->applicationWillResignActive(); // writes the settings
    ASSERT_TRUE(std::filesystem::exists(Keychain::storePath()));

    std::vector<std::string> open;
    size_t files = 0;
    for (const std::string &folder : { platform::AppFolders::configFolder(), data, platform::AppFolders::cacheFolder(),
             platform::PhotoAlbum::folder().toStdString() }) {
        if (!std::filesystem::exists(folder))
            continue;
        if (modeOf(folder) != 0700)
            open.push_back(folder);
        for (const auto &e : std::filesystem::recursive_directory_iterator(folder)) {
            const std::string p = e.path().string();
            if (e.is_symlink())
                continue;
            if (e.is_directory() ? modeOf(p) != 0700 : (e.is_regular_file() && modeOf(p) != 0600))
                open.push_back(p + " " + std::to_string(modeOf(p)));
            files += e.is_regular_file();
        }
    }
    EXPECT_GT(files, 5u);
    EXPECT_TRUE(open.empty()) << ::testing::PrintToString(open);
    umask(before);
}

} // namespace
