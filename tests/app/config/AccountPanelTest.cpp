// The device account panel through the real SDK against the simulated
// camera: opened from the menu, a 32-character password set and read back
// (the camera's account and the local store in its file), the checks that
// stop a save before anything is sent, and the box left clear resending the
// stored password.
#include "tests/app/config/ConfigWorld.h"

#include "app/config/AccountConfigView.h"
#include "app/widgets/Localization.h"
#include "tests/app/widgets/ShownAlert.h"
#include "tests/support/SqliteCli.h"

#include <QLineEdit>

using namespace configtest;

namespace {

class AccountPanelTest : public ConfigTest {
protected:
    // The settings tab, then the account panel from the menu, read.
    AccountConfigView *openPanel()
    {
        config = openSettingsTab();
        if (!config)
            return nullptr;
        click(config->civAccount());
        EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageAccount);
        auto *panel = static_cast<AccountConfigView *>(config->panelOf(ConfigViewController::kPageAccount));
        EXPECT_TRUE(waitForResults(config, ++results));
        return panel;
    }
    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }
    // The local store's row of the camera, as sqlite3 reads the file.
    static std::string storedRow(const char *columns)
    {
        return wqtest::sqliteCli(DataBaseManager().dataFilePath(),
            std::string("select ") + columns + " from device_info where dev_id=" + std::to_string(kCameraId) + ";");
    }
    std::string cameraUser() const { return camera.model->snapshot().user; }
    std::string cameraPassword() const { return camera.model->snapshot().password; }

    ConfigViewController *config = nullptr;
    int results = 0;
};

TEST_F(AccountPanelTest, AThirtyTwoCharacterPasswordIsSetAndReadBack)
{
    AccountConfigView *panel = openPanel();
    ASSERT_TRUE(panel);
    AccountForm *form = panel->form();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(camera.seen(117), 1u);
    EXPECT_EQ(form->tfUserUsername()->text(), QStringLiteral("admin"));
    // Closed, only the user name row and the box show.
    EXPECT_FALSE(form->bModifyPwdChecked());
    EXPECT_FALSE(form->tfOldPwd()->isVisible());

    // In each language: the panel as it opens, then with the box ticked.
    for (const char *lang : { "cn", "en" }) {
        configtest::loadLanguage(lang);
        click(config->civAccount());
        ASSERT_TRUE(waitForResults(config, ++results));
        EXPECT_LT(form->userTableView()->height(), 102); // 100.5 points
        wqtest::saveScreenPicture(delegate->window(), std::string("config_account_") + lang);
        click(form->btnModifyPwd());
        ASSERT_TRUE(form->bModifyPwdChecked());
        ASSERT_TRUE(wqtest::waitUntil([&] { return form->userTableView()->height() == 250; }));
        EXPECT_TRUE(form->tfConfirmPwd()->isVisible());
        EXPECT_EQ(form->btnUserSave()->y(), form->userTableView()->geometry().bottom() + 1 + 30);
        wqtest::saveScreenPicture(delegate->window(), std::string("config_account_password_") + lang);
    }

    const QString longest = QStringLiteral("Aa1-").repeated(8);
    ASSERT_EQ(longest.size(), 32);
    type(form->tfOldPwd(), QString::fromLatin1(kPassword));
    type(form->tfNewPwd(), longest + QStringLiteral("x")); // the 33rd character is refused
    type(form->tfConfirmPwd(), longest);
    EXPECT_EQ(form->tfNewPwd()->text(), longest);
    click(form->btnUserSave());
    ASSERT_TRUE(waitForResults(config, ++results));
    EXPECT_EQ(cameraPassword(), longest.toStdString());
    EXPECT_EQ(lastToast(), L("noticeSetConfigOK"));
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageMenu);
    // The local store keeps it, sealed: not in clear in its file.
    EXPECT_EQ(config->serverInfo()->strPassword, std::optional<std::string>(longest.toStdString()));
    const std::string stored = storedRow("password");
    EXPECT_EQ(stored.find(longest.toStdString()), std::string::npos);
    EXPECT_NE(stored.find_first_not_of("\n"), std::string::npos);
    auto fresh = DataBaseManager().getAllLoginInfo();
    ASSERT_TRUE(fresh);
    bool found = false;
    for (const auto &d : *fresh)
        if (d->nDevID == kCameraId) {
            found = true;
            EXPECT_EQ(d->strPassword, std::optional<std::string>(longest.toStdString()));
        }
    EXPECT_TRUE(found);

    // Opened again, the device's account is read with the new password.
    click(config->civAccount());
    ASSERT_TRUE(waitForResults(config, ++results));
    EXPECT_EQ(config->userConfig()->strPassword, std::optional<std::string>(longest.toStdString()));
    EXPECT_FALSE(form->bModifyPwdChecked()); // every opening starts with the box clear
}

TEST_F(AccountPanelTest, WrongInputStopsTheSaveWithItsAlertAndSendsNothing)
{
    AccountConfigView *panel = openPanel();
    ASSERT_TRUE(panel);
    AccountForm *form = panel->form();
    click(form->btnModifyPwd());
    const struct {
        const char *what;
        QString user, current, fresh, repeated;
        const char *alert;
    } cases[] = {
        { "no user name", QString(), QString::fromLatin1(kPassword), QStringLiteral("n1"), QStringLiteral("n1"),
            "configViewControllerUsernameNil" },
        { "current password in another case", QStringLiteral("admin"), QStringLiteral("SIM-PASS"),
            QStringLiteral("n1"), QStringLiteral("n1"), "configViewControllerCurrentPasswordIncorrect" },
        { "current password one character short", QStringLiteral("admin"), QStringLiteral("sim-pas"),
            QStringLiteral("n1"), QStringLiteral("n1"), "configViewControllerCurrentPasswordIncorrect" },
        { "repeated password differs", QStringLiteral("admin"), QString::fromLatin1(kPassword),
            QStringLiteral("n1"), QStringLiteral("n2"), "configViewControllerNewPasswordNotSame" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        form->tfUserUsername()->setText(c.user);
        form->tfOldPwd()->setText(c.current);
        form->tfNewPwd()->setText(c.fresh);
        form->tfConfirmPwd()->setText(c.repeated);
        click(form->btnUserSave());
        const auto alert = widgetstest::takeShownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->second, L(c.alert));
        EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageAccount);
    }
    EXPECT_EQ(camera.seen(118), 0u);
    EXPECT_EQ(cameraPassword(), kPassword);
}

TEST_F(AccountPanelTest, WithTheBoxClearSaveResendsTheStoredPasswordEvenUnchanged)
{
    AccountConfigView *panel = openPanel();
    ASSERT_TRUE(panel);
    AccountForm *form = panel->form();
    // Nothing changed: still sent.
    click(form->btnUserSave());
    ASSERT_TRUE(waitForResults(config, ++results));
    EXPECT_EQ(camera.seen(118), 1u);
    EXPECT_EQ(lastToast(), L("noticeSetConfigOK"));

    // A new user name goes with the password read from the device.
    click(config->civAccount());
    ASSERT_TRUE(waitForResults(config, ++results));
    form->tfUserUsername()->setText(QStringLiteral("owner"));
    click(form->btnUserSave());
    ASSERT_TRUE(waitForResults(config, ++results));
    EXPECT_EQ(camera.seen(118), 2u);
    EXPECT_EQ(cameraUser(), "owner");
    EXPECT_EQ(cameraPassword(), kPassword);
    EXPECT_EQ(storedRow("username"), "owner\n");
}

TEST_F(AccountPanelTest, ARefusedWriteKeepsThePanelAndTheStore)
{
    AccountConfigView *panel = openPanel();
    ASSERT_TRUE(panel);
    AccountForm *form = panel->form();
    sim::CommandScript script;
    script.refuse[118] = 1017;
    camera.commands.setScript(script);
    form->tfUserUsername()->setText(QStringLiteral("owner"));
    click(form->btnUserSave());
    ASSERT_TRUE(waitForResults(config, ++results));
    EXPECT_EQ(lastToast(), LWithReason("noticeSetConfigFail", "noticePWDFMTErr"));
    EXPECT_EQ(config->nPageIndex(), ConfigViewController::kPageAccount);
    EXPECT_TRUE(form->btnUserSave()->isVisible());
    EXPECT_EQ(storedRow("username"), "admin\n");
    EXPECT_EQ(cameraUser(), "admin");
}

} // namespace
