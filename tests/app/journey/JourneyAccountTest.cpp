// A new user's account, in English and in Chinese: from the first start's
// login screen the registration form, by mobile number (the code read from
// the simulated server's mailbox file, as the user reads the text message),
// the automatic login onto the main tab screen, then from the More tab the
// account's details, the password change, and the login with the new
// password. Driven only through the widgets, with taps where they show.
#include "tests/app/journey/JourneyWorld.h"

#include "app/account/LoginController.h"
#include "app/account/PasswordUpdateController.h"
#include "app/account/PasswordViewController.h"
#include "app/account/UserViewController.h"
#include "app/more/HelpViewController.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/IconTextField.h"
#include "app/widgets/NSStringFormatter.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "sim/CloudApiServer.h"

#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

using journey::tap;
using journey::type;

class JourneyAccount : public journey::JourneyTest {
protected:
    void SetUp() override
    {
        // The demo fleet's cloud server writes the codes it sends here.
        mailbox = dir.filePath(QStringLiteral("mailbox")).toStdString();
        setenv("WQSIM_MAILBOX", mailbox.c_str(), 1);
        JourneyTest::SetUp();
    }
    void TearDown() override
    {
        JourneyTest::TearDown();
        unsetenv("WQSIM_MAILBOX");
    }

    // The first appearance of the tab screen: the relay-zone pop-up and the
    // device list's guide go with a tap each.
    void passFirstAppearance(QWidget *window) { journey::passFirstAppearance(window); }

    bool onTabs() const
    {
        MainTabViewController *tabs = MainTabViewController::existingInstance();
        return tabs && delegate->isUserLogin() && delegate->viewController() == tabs && Presenter::topmost() == tabs
            && !ProgressOverlay::isVisible();
    }

    QTemporaryDir dir;
    std::string mailbox;
};

TEST_P(JourneyAccount, RegisterByMobileThenChangeThePasswordAndLogInAgain)
{
    const QString language = QString::fromLatin1(GetParam());
    const std::string pictures = "journey-account-" + language.toStdString() + "-";
    const std::string number = language == QLatin1String("en") ? "13912340001" : "13912340002";
    startProgram(language);
    MainWindow *window = delegate->window();

    // Registration from the login screen, by mobile number.
    auto *login = qobject_cast<LoginController *>(Presenter::topmost());
    ASSERT_NE(login, nullptr);
    tap(login->registerButton());
    auto *form = qobject_cast<PasswordViewController *>(Presenter::topmost());
    ASSERT_NE(form, nullptr);
    if (form->targetType() == PasswordViewController::ByEmail)
        tap(form->mobileSwitchButton());
    ASSERT_EQ(form->page(), QPoint(0, 0));
    type(form->mobileTextField(), QString::fromStdString(number));
    EXPECT_EQ(form->mobileTextField()->text(), NSStringFormatter::mobileStyleString(QString::fromStdString(number)).value_or(QString()));
    tap(form->continueButton());
    ASSERT_TRUE(wqtest::waitUntil([&] { return form->page() == QPoint(1, 0) && form->isEnabled(); }, 30s));
    std::optional<std::string> code;
    ASSERT_TRUE(wqtest::waitUntil([&] { return (code = sim::CloudApiServer::codeInMailbox(mailbox, number)).has_value(); }));
    type(form->validCodeTextField(), QString::fromStdString(*code));
    wqtest::saveScreenPicture(window, pictures + "code");
    tap(form->validCodeSubmitButton());
    ASSERT_TRUE(wqtest::waitUntil([&] { return form->page() == QPoint(2, 0) && !ProgressOverlay::isVisible(); }, 30s));
    type(form->passwordTextField(), QStringLiteral("first123"));
    type(form->confirmationTextField(), QStringLiteral("first123"));
    tap(form->doneButton());
    ASSERT_TRUE(wqtest::waitUntil([&] { return onTabs(); }, 30s));
    EXPECT_EQ(CLDDatabaseManager::defaultManager().userInfo().username, number);
    passFirstAppearance(window);

    // The More tab: the account's details, the password change.
    MainTabViewController *tabs = MainTabViewController::existingInstance();
    tap(tabs->btnTabMore());
    HelpViewController *more = tabs->helpViewController();
    ASSERT_TRUE(wqtest::waitUntil([&] { return more->usernameLabel()->text() == QString::fromStdString(number); }));
    tap(more->usernameLabel());
    auto *details = qobject_cast<UserViewController *>(Presenter::topmost());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->userNameValueLabel()->text(), QString::fromStdString(number));
    wqtest::saveScreenPicture(window, pictures + "details");
    tap(details->securityCell());
    auto *change = qobject_cast<PasswordUpdateController *>(Presenter::topmost());
    ASSERT_NE(change, nullptr);
    type(change->oldPasswordTextField(), QStringLiteral("first123"));
    type(change->passwordTextField(), QStringLiteral("second45"));
    type(change->confirmationTextField(), QStringLiteral("second45"));
    tap(change->submitButton());
    login = nullptr;
    ASSERT_TRUE(wqtest::waitUntil([&] { return (login = qobject_cast<LoginController *>(Presenter::topmost())); }, 30s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return !ProgressOverlay::isVisible(); }, 30s));
    EXPECT_EQ(login->usernameTextField()->text(), QString::fromStdString(number));

    // The old password no longer opens the account; the new one does.
    type(login->passwordTextField(), QStringLiteral("first123"));
    tap(login->loginButton());
    ASSERT_TRUE(wqtest::waitUntil([&] { return login->isEnabled() && !ProgressOverlay::isVisible(); }, 30s));
    EXPECT_EQ(Presenter::topmost(), login);
    login->passwordTextField()->clear();
    type(login->passwordTextField(), QStringLiteral("second45"));
    tap(login->loginButton());
    ASSERT_TRUE(wqtest::waitUntil([&] { return onTabs(); }, 30s));
    EXPECT_TRUE(Presenter::presented().empty());
    EXPECT_FALSE(exitStatus.has_value());
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneyAccount, ::testing::Values("en", "cn"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
