// A store file damaged while the program did not run (cut in half, its
// header overwritten), each store, in both languages: at the next start it
// is kept aside as it was under a dated name, the window says so once, and
// the program goes on with a new store that works. A damaged account store
// ends the account's login (the row went with the file).
#include "tests/app/shell/ShellFixture.h"

#include "app/cloud/CLDDatabaseManager.h"
#include "app/shell/TextAlertView.h"
#include "app/stores/DataBaseManager.h"
#include "app/stores/SqliteConnection.h"
#include "app/stores/StoreSecrets.h"
#include "platform/Keychain.h"
#include "app/screenkit/MainWindow.h"

#include <QLabel>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using shelltest::ShellTest;

std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files kept aside beside the store.
std::vector<std::string> keptBeside(const std::string &store)
{
    std::vector<std::string> kept;
    const std::string prefix = fs::path(store).filename().string() + ".damaged-";
    for (const auto &e : fs::directory_iterator(fs::path(store).parent_path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0)
            kept.push_back(e.path().string());
    return kept;
}

std::shared_ptr<WQDevice> device(int id)
{
    auto d = std::make_shared<WQDevice>();
    d->setDevID(id);
    d->strName = "camera with a name long enough to fill pages " + std::to_string(id);
    d->strServer = std::string("127.0.0.1");
    d->strUsername = std::string("admin");
    return d;
}

class DamagedStores : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        StoreSecrets::forgetCachedKey();
        platform::Keychain::takeSetAsideFiles();
        sqlitestore::takeSetAsideStores();
        accountBefore = CLDDatabaseManager::defaultManager().databasePath();
        accountFile = FunctionTools::documentsFolder() + "/damaged-stores-account.sqlite";
        CLDDatabaseManager::defaultManager().setDatabasePath(accountFile);
        // The program's device store is the one the start checks: the one
        // other tests left is put back afterwards.
        devicesFile = DataBaseManager().dataFilePath();
        if (fs::exists(devicesFile))
            fs::rename(devicesFile, devicesFile + ".before-damaged-stores");
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        CLDDatabaseManager::defaultManager().setDatabasePath(accountBefore);
        for (const std::string &store : { accountFile, devicesFile }) {
            for (const std::string &kept : keptBeside(store))
                fs::remove(kept);
            fs::remove(store);
        }
        if (fs::exists(devicesFile + ".before-damaged-stores"))
            fs::rename(devicesFile + ".before-damaged-stores", devicesFile);
        sqlitestore::forgetCheckedFiles();
    }
    std::string accountBefore, accountFile, devicesFile;
};

TEST_F(DamagedStores, ADamagedStoreIsKeptAsideTheUserToldAndANewOneWorks)
{
    using Damage = void (*)(std::string &);
    const Damage cut = [](std::string &bytes) { bytes.resize(bytes.size() / 2); };
    const Damage header = [](std::string &bytes) { bytes.replace(0, 100, std::string(100, 'x')); };
    const struct {
        const char *what;
        bool account;
        Damage damage;
        const char *language;
    } cases[] = {
        { "account store cut in half", true, cut, "en" },
        { "account store's header overwritten", true, header, "cn" },
        { "device store cut in half", false, cut, "cn" },
        { "device store's header overwritten", false, header, "en" },
    };
    CLDDatabaseManager &account = CLDDatabaseManager::defaultManager();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = c.account ? accountFile : devicesFile;
        fs::remove(file);
        // A store of some pages, as a run leaves it.
        DeviceList devices;
        for (int id = 801; id <= 860; ++id)
            devices.push_back(device(id));
        if (c.account) {
            CLDUser user;
            user.userID = 7;
            user.username = "13800000000";
            ASSERT_TRUE(account.updateUserInfo(user));
            ASSERT_EQ(account.addDevices(devices), 60);
            platform::UserDefaults::standard().setBool(UserSettingsKey::userLoginStatus, true);
        } else {
            DataBaseManager store;
            for (const auto &d : devices)
                ASSERT_TRUE(store.addLoginInfo(*d));
        }
        std::string bytes = fileText(file);
        ASSERT_GT(bytes.size(), 4u * 4096);
        c.damage(bytes);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        sqlitestore::forgetCheckedFiles(); // a new run

        Localization::load(QString::fromLatin1(c.language));
        launch();
        const std::vector<std::string> kept = keptBeside(file);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(fileText(kept[0]), bytes) << "kept as it was";
        auto *alert = delegate->window()->findChild<TextAlertView *>();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->isVisible());
        // The path may break after its separators (zero-width spaces).
        EXPECT_EQ(alert->contentLabel()->text().remove(QChar(0x200B)).split(QLatin1Char('\n')).first(),
            L(c.account ? "noticeStoreLostAccount" : "noticeStoreLostDevices").arg(QString::fromStdString(kept[0])));
        wqtest::saveScreenPicture(delegate->window(),
            std::string("damaged_store_") + (c.account ? "account_" : "devices_") + c.language);
        QTest::mouseClick(alert->sureButton(), Qt::LeftButton);
        if (c.account)
            EXPECT_FALSE(delegate->isUserLogin()) << "the account's row went with its file";

        // The new store works.
        if (c.account) {
            CLDUser user;
            user.userID = 8;
            user.username = "13800000001";
            EXPECT_TRUE(account.updateUserInfo(user));
            EXPECT_EQ(account.userInfo().username, "13800000001");
            EXPECT_EQ(account.addDevices({ device(901) }), 1);
            EXPECT_EQ(account.deviceList().size(), 1u);
        } else {
            DataBaseManager store;
            EXPECT_TRUE(store.addLoginInfo(*device(901)));
            const auto stored = store.getAllLoginInfo();
            ASSERT_TRUE(stored.has_value());
            ASSERT_EQ(stored->size(), 1u);
            EXPECT_EQ(stored->front()->nDevID, 901);
        }
        // Told once: the next time the program becomes active says nothing.
        delegate->applicationWillResignActive();
        delegate->applicationDidBecomeActive();
        int shown = 0;
        for (TextAlertView *notice : delegate->window()->findChildren<TextAlertView *>())
            shown += notice->isVisible();
        EXPECT_EQ(shown, 0);
        for (const std::string &k : kept)
            fs::remove(k);
    }
}

} // namespace
