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
#include "tests/platform/ChildProcess.h"
#include "tests/support/PrivateSecretService.h"
#include "tests/support/SqliteCli.h"

#include <QImage>
#include <QLabel>
#include <QProcess>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <thread>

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

// The Base64 text of a store key made of the seed, as a keychain holds it.
std::string keyText(char seed)
{
    QByteArray key(64, '\0');
    for (int i = 0; i < key.size(); ++i)
        key[i] = char(seed + i * 13);
    return key.toBase64().toStdString();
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
        // The sealed values of a test go with it: a later test may need a
        // store key made.
        std::filesystem::remove(devicesFile);
        std::filesystem::remove(accountFile);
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
// it is kept aside as it was and the user told in the window; the key it
// held is gone for this run, so no new one is made over the sealed values,
// the password sealed under it counts as missing, and the one the user
// enters again is used for the session. The camera never sees a sealed text.
TEST_F(SecretsAtRest, ADamagedKeychainFileIsKeptTheUserToldAndNoSealedTextReachesACamera)
{
    Keychain::setSecretServiceAllowed(false);
    // The key of an earlier run in the file.
    ASSERT_TRUE(Keychain::save("wqclient.store", "seal-key", keyText(3)));
    StoreSecrets::forgetCachedKey();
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
    const std::string sealed = wqtest::sqliteCli(devicesFile, "select password from device_info");
    ASSERT_NE(sealed.find("wqs1:"), std::string::npos);

    int round = 0;
    for (const char *language : { "en", "cn" }) {
        SCOPED_TRACE(language);
        // One byte of the header damaged, as found on a real machine (the
        // second round: the file the first round's start wrote again).
        const std::string file = Keychain::storePath();
        std::string text = fileText(file);
        ASSERT_GT(text.size(), 4u);
        text[2] ^= 0x20;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        StoreSecrets::forgetCachedKey(); // a new run

        Localization::load(QString::fromLatin1(language));
        launch();
        // The damaged file is kept aside as it was.
        std::vector<std::string> kept;
        for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
            if (e.path().filename().string().rfind("keychain.damaged-", 0) == 0 && fileText(e.path()) == text)
                kept.push_back(e.path().string());
        ASSERT_EQ(kept.size(), 1u);
        // The key was in it: no keyring brings the passwords back, only a
        // whole copy of the file, and the window says so.
        auto *alert = delegate->window()->findChild<TextAlertView *>();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->isVisible());
        const QString keptAs = QString::fromStdString(kept[0]);
        // The path may break after its separators (zero-width spaces).
        EXPECT_EQ(alert->contentLabel()->text().remove(QChar(0x200B)),
            L("noticeKeychainLost").arg(keptAs) + "\n" + L("noticeSecretsKeyInDamagedFile").arg(keptAs));
        wqtest::saveScreenPicture(delegate->window(), std::string("secrets_keychain_lost_") + language);
        QTest::mouseClick(alert->sureButton(), Qt::LeftButton);
        // A later start says the same of the file kept, not to start again
        // with a keyring.
        StoreSecrets::forgetCachedKey();
        launch();
        alert = delegate->window()->findChild<TextAlertView *>();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->contentLabel()->text().remove(QChar(0x200B)), L("noticeSecretsKeyInDamagedFile").arg(keptAs));
        QTest::mouseClick(alert->sureButton(), Qt::LeftButton);

        // The stored password does not open now: missing, never the sealed text.
        const auto stored = devices.getAllLoginInfo();
        ASSERT_TRUE(stored && stored->size() == 1u);
        EXPECT_FALSE(stored->front()->strPassword.has_value());
        const auto again = logIn();
        ASSERT_TRUE(again);
        EXPECT_NE(again->nResult, ResultCode::LoginSuccess);
        // The user enters the password again: used for the session, while
        // the stored text and the keychain stay as they are.
        stored->front()->strPassword = password;
        ASSERT_TRUE(devices.modifyLoginInfo(*stored->front()));
        EXPECT_EQ(logIn()->nResult, ResultCode::LoginSuccess);
        EXPECT_EQ(wqtest::sqliteCli(devicesFile, "select password from device_info"), sealed);
        EXPECT_EQ(Keychain::find("wqclient.store", "seal-key").found, Keychain::Lookup::Found::No);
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

// The key a run without a Secret Service made in the keychain file (as an
// earlier version did) and the one the Secret Service holds: when the file's
// items move over, both are kept, and every value sealed under either opens.
TEST_F(SecretsAtRest, AKeyFromTheFileAndAnotherInTheSecretServiceAreBothKeptAndEveryValueOpens)
{
    Keychain::setStorePath(documents + "/two-keys/keychain"); // items of this test's own
    const std::string serviceKey = keyText(1), fileKey = keyText(2);
    DataBaseManager devices(devicesFile);
    const auto add = [&](int id, const std::string &password) {
        WQDevice device;
        device.setDevID(id);
        device.strPassword = password;
        StoreSecrets::forgetCachedKey(); // each step a run of its own
        ASSERT_TRUE(devices.addLoginInfo(device));
    };
    ASSERT_EQ(Keychain::road(), Keychain::Road::SecretService);
    ASSERT_TRUE(Keychain::save("wqclient.store", "seal-key", serviceKey));
    add(601, "sealed-in-the-service");
    Keychain::setSecretServiceAllowed(false);
    ASSERT_TRUE(Keychain::save("wqclient.store", "seal-key", fileKey));
    add(602, "sealed-in-the-file");

    Keychain::setSecretServiceAllowed(true);
    StoreSecrets::forgetCachedKey();
    std::map<int, std::optional<std::string>> opened;
    for (const auto &d : devices.getAllLoginInfo().value_or(DeviceList {}))
        opened[d->nDevID] = d->strPassword;
    EXPECT_EQ(opened, (std::map<int, std::optional<std::string>> { { 601, "sealed-in-the-service" },
                          { 602, "sealed-in-the-file" } }));
    const Keychain::Lookups keys = Keychain::findWithSetAside("wqclient.store", "seal-key");
    EXPECT_EQ(keys.item.data, serviceKey) << "the Secret Service's own stays the key";
    EXPECT_EQ(keys.setAside, std::vector<std::string> { fileKey });
    EXPECT_FALSE(std::filesystem::exists(Keychain::storePath()));
    Keychain::setStorePath("");
}

// A keyring of the test's own, for what the shared one's other users must not
// see: its login collection locked, or the store key's item damaged. Each
// step is a run of the program (a child process) on the stores of one
// folder: sealed while the keyring works; then started with no key to be
// read: no key is made, the window says why, every sealed value stays as
// it was, and what the user enters is used for the session; started once
// the keyring works again, every value opens.
TEST_F(SecretsAtRest, ALockedKeyringOrADamagedKeyItemKeepsEverySealedValueAndTheSessionGoesOn)
{
    struct Case {
        const char *name;
        const char *notice;
        bool locked;
    };
    for (const Case &c : { Case { "damaged-item", "noticeSecretsDamaged", false },
             Case { "locked", "noticeSecretsLocked", true } }) {
        SCOPED_TRACE(c.name);
        const std::string dir = wqtest::tempHome() + "/secrets-" + c.name;
        std::filesystem::create_directories(dir);
        wqtest::PrivateSecretService keyring(dir + "/keyring");
        ASSERT_TRUE(keyring.running());
        const auto run = [&](const char *role) {
            const auto r = platformtest::runChildTest("SecretsAtRestRun.Step",
                { { platformtest::kChildVar, role }, { "DBUS_SESSION_BUS_ADDRESS", keyring.address() },
                    { "WQ_SECRETS_DIR", dir }, { "WQ_SECRETS_CASE", c.name }, { "WQ_SECRETS_NOTICE", c.notice } },
                {}, std::chrono::seconds(180));
            EXPECT_TRUE(r.finished) << role << "\n" << r.output;
            EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << role << "\n" << r.output;
            return r.finished && r.exitCode == 0;
        };
        const auto stored = [&] {
            return wqtest::sqliteCli(dir + "/devices.sqlite", "select password from device_info")
                + wqtest::sqliteCli(dir + "/account.sqlite", "select access_token from CLDDatabaseManager_Table_User_Info");
        };
        ASSERT_TRUE(run("seal"));
        const std::string sealed = stored();
        ASSERT_NE(sealed.find("wqs1:"), std::string::npos) << sealed;
        if (c.locked) {
            ASSERT_TRUE(keyring.lock());
        } else {
            ASSERT_TRUE(run("damage"));
        }
        ASSERT_TRUE(run("session"));
        EXPECT_EQ(stored(), sealed) << "every sealed value as it was";
        if (c.locked) {
            ASSERT_TRUE(keyring.unlock());
        }
        ASSERT_TRUE(run("opens"));
    }
}

// Two copies of the program started at the same moment on a fresh folder
// (real processes), each sealing a device password as its first secret:
// one key is made, and every value either sealed opens. Three folders, as
// the moment two copies meet is not the same each time.
TEST_F(SecretsAtRest, TwoCopiesStartedTogetherMakeOneKeyAndEveryValueOpens)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string dir = wqtest::tempHome() + "/two-copies-" + std::to_string(round);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::vector<std::unique_ptr<QProcess>> copies;
        for (const char *id : { "701", "702" }) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(platformtest::kChildVar), QStringLiteral("copy"));
            env.insert(QStringLiteral("WQ_COPY_DIR"), QString::fromStdString(dir));
            env.insert(QStringLiteral("WQ_COPY_ID"), QString::fromLatin1(id));
            auto copy = std::make_unique<QProcess>();
            copy->setProcessEnvironment(env);
            copy->setProcessChannelMode(QProcess::MergedChannels);
            copy->start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--gtest_filter=SecretsAtRestCopy.SealsItsFirstSecretWhenToldTo") });
            ASSERT_TRUE(copy->waitForStarted(10000));
            copies.push_back(std::move(copy));
        }
        // Both are up and waiting: they go at once.
        ASSERT_TRUE(wqtest::waitUntil([&] {
            return std::filesystem::exists(dir + "/ready-701") && std::filesystem::exists(dir + "/ready-702");
        }, std::chrono::seconds(120)));
        std::ofstream(dir + "/go") << "go";
        for (auto &copy : copies) {
            ASSERT_TRUE(copy->waitForFinished(120000));
            const std::string output = copy->readAll().toStdString();
            EXPECT_EQ(copy->exitCode(), 0) << output;
            EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        }

        // A third run on that folder: one key, and both values open with it.
        Keychain::setSecretServiceAllowed(false);
        Keychain::setStorePath(dir + "/keychain");
        StoreSecrets::forgetCachedKey();
        const Keychain::Lookups keys = Keychain::findWithSetAside("wqclient.store", "seal-key");
        EXPECT_EQ(keys.item.found, Keychain::Lookup::Found::Yes);
        EXPECT_TRUE(keys.setAside.empty());
        std::map<int, std::optional<std::string>> opened;
        for (const auto &d : DataBaseManager(dir + "/devices.sqlite").getAllLoginInfo().value_or(DeviceList {}))
            opened[d->nDevID] = d->strPassword;
        EXPECT_EQ(opened, (std::map<int, std::optional<std::string>> { { 701, "copy-701" }, { 702, "copy-702" } }));
        Keychain::setStorePath("");
        Keychain::setSecretServiceAllowed(true);
    }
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
    // The store key of a run that kept it there (other tests' sealed values
    // may be in the program's stores: no key would be made).
    ASSERT_TRUE(Keychain::save("wqclient.store", "seal-key", keyText(4)));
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


// One run of the program for the test above (a child process on the
// test's own keyring); skipped in the ordinary run.
class SecretsAtRestRun : public SecretsAtRest {
};

TEST_F(SecretsAtRestRun, Step)
{
    const std::string role = platformtest::childRole();
    if (role.empty())
        GTEST_SKIP() << "runs as a step of SecretsAtRest.ALockedKeyringOrADamagedKeyItemKeepsEverySealedValueAndTheSessionGoesOn";
    const std::string dir = std::getenv("WQ_SECRETS_DIR");
    Keychain::setStorePath(dir + "/keychain");
    ASSERT_EQ(Keychain::road(), Keychain::Road::SecretService);
    CLDDatabaseManager &account = CLDDatabaseManager::defaultManager();
    account.setDatabasePath(dir + "/account.sqlite");
    DataBaseManager devices(dir + "/devices.sqlite");
    const std::string password = "sim-20002", token = "token-of-the-first-login";
    const std::string damagedKey = "not a key", keptKey = dir + "/key-before-the-damage";

    if (role == "seal") {
        auto device = std::make_shared<WQDevice>();
        device->setDevID(20002);
        device->strServer = std::string("127.0.0.1");
        device->strUsername = std::string("admin");
        device->strPassword = password;
        ASSERT_TRUE(devices.addLoginInfo(*device));
        CLDUser user;
        user.username = "13800000000";
        user.accessToken = token;
        ASSERT_TRUE(account.updateUserInfo(user));
        return;
    }
    if (role == "damage") {
        const auto key = Keychain::find("wqclient.store", "seal-key");
        ASSERT_EQ(key.found, Keychain::Lookup::Found::Yes);
        std::ofstream(keptKey, std::ios::binary) << key.data;
        ASSERT_TRUE(Keychain::save("wqclient.store", "seal-key", damagedKey));
        return;
    }
    if (role == "opens") {
        if (std::filesystem::exists(keptKey)) { // the user mended the item
            ASSERT_TRUE(Keychain::save("wqclient.store", "seal-key", fileText(keptKey)));
        }
        const auto stored = devices.getAllLoginInfo();
        ASSERT_TRUE(stored && stored->size() == 1u);
        EXPECT_EQ(stored->front()->strPassword, password);
        EXPECT_EQ(account.accessToken(), token);
        EXPECT_EQ(StoreSecrets::checkKey(), StoreSecrets::Unreadable::No);
        return;
    }
    ASSERT_EQ(role, "session");
    const bool damaged = std::string(std::getenv("WQ_SECRETS_CASE")) == "damaged-item";
    listtest::LoginCamera camera(listtest::camera(20002, true, false));
    for (const char *language : { "en", "cn" }) {
        SCOPED_TRACE(language);
        StoreSecrets::forgetCachedKey(); // a run of its own for each language
        Localization::load(QString::fromLatin1(language));
        launch();
        auto *alert = delegate->window()->findChild<TextAlertView *>();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->contentLabel()->text(), L(std::getenv("WQ_SECRETS_NOTICE")));
        wqtest::saveWidgetPicture(delegate->window(),
            std::string("secrets_") + std::getenv("WQ_SECRETS_CASE") + "_" + language);
        QTest::mouseClick(alert->sureButton(), Qt::LeftButton);

        // The stored password counts as missing; the one entered now
        // holds for the session.
        auto stored = devices.getAllLoginInfo();
        ASSERT_TRUE(stored && stored->size() == 1u);
        EXPECT_FALSE(stored->front()->strPassword.has_value());
        stored->front()->nPort = camera.server.port();
        stored->front()->strPassword = password;
        ASSERT_TRUE(devices.modifyLoginInfo(*stored->front()));
        stored = devices.getAllLoginInfo();
        ASSERT_TRUE(stored && stored->size() == 1u);
        const auto handle
            = LoginHelper::getLoginHandleFromDevice_ex(stored->front(), OperationIds::loginHelper.begin());
        ASSERT_TRUE(handle);
        EXPECT_EQ(handle->nResult, ResultCode::LoginSuccess);
        // A log-in to the account: its new token holds for the session.
        EXPECT_EQ(account.accessToken(), std::nullopt);
        CLDUser user = account.userInfo();
        user.accessToken = std::string("token-of-this-session-") + language;
        ASSERT_TRUE(account.updateUserInfo(user));
        EXPECT_EQ(account.accessToken(), user.accessToken);
        EXPECT_EQ(account.userInfo().accessToken, user.accessToken);
        // No key was written over the one the values are sealed with.
        const auto key = Keychain::find("wqclient.store", "seal-key");
        if (damaged)
            EXPECT_EQ(key.data, damagedKey);
        else
            EXPECT_EQ(key.found, Keychain::Lookup::Found::Unknown);
    }
}

// One copy of the program for the test above: on the folder's keychain
// file, it seals its device's password once the test says go.
TEST(SecretsAtRestCopy, SealsItsFirstSecretWhenToldTo)
{
    if (platformtest::childRole() != "copy")
        GTEST_SKIP() << "runs as a copy in SecretsAtRest.TwoCopiesStartedTogetherMakeOneKeyAndEveryValueOpens";
    const std::string dir = std::getenv("WQ_COPY_DIR");
    const std::string id = std::getenv("WQ_COPY_ID");
    Keychain::setSecretServiceAllowed(false);
    Keychain::setStorePath(dir + "/keychain");
    StoreSecrets::forgetCachedKey();
    DataBaseManager devices(dir + "/devices.sqlite");
    WQDevice device;
    device.setDevID(std::stoi(id));
    device.strPassword = "copy-" + id;
    std::ofstream(dir + "/ready-" + id) << "ready";
    // Not waitUntil: its event loop would let a time pass between the two.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!std::filesystem::exists(dir + "/go") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_TRUE(devices.addLoginInfo(device));
}

} // namespace
