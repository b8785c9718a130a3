// The account forms end to end: registration and password reset (by mobile
// number and by e-mail), the password change and the account details,
// opened as a user opens them (the login screen's links, the More tab's
// account picture), driven through their widgets, against the simulated
// cloud account server through the real web API client; the local cloud
// store checked with the sqlite3 program. Pictures of every page in English
// and Chinese.
#include "tests/app/cloud/CloudApiWorld.h"

#include "app/account/LoginAlertController.h"
#include "app/account/LoginController.h"
#include "app/account/PasswordUpdateController.h"
#include "app/account/PasswordViewController.h"
#include "app/account/UserViewController.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/more/HelpViewController.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/shell/MainTabViewController.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/IconTextField.h"
#include "app/widgets/NSStringFormatter.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "platform/PlatformInfo.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/support/SqliteCli.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using Type = NetworkOperationResultCodeType;
using namespace std::chrono_literals;

namespace {

// The one account on the server at the start of each test. It is kept as bare digits, the form the
// server and the store use, while the form's number field shows it grouped as "138 0013 8000".
const char *const kUser = "13800138000";
const char *const kPassword = "demo1234";
// Read by sqlite3 directly, so it must match the table name the store creates.
const char *const kUserTable = "CLDDatabaseManager_Table_User_Info";

// Two clocks run here, and moving one leaves the other where it was. The shell's manual clock
// signs requests and drives the countdown; serverNow decides when a code has expired on the
// server. A page is a QPoint: y is 0 for the mobile path and 1 for e-mail, x is the step. So (0,0)
// is the number, (1,0) the code, (2,0) the passwords, (0,1) the e-mail form and (1,1) its closing
// hint.
class PasswordForms : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Requests are signed by the shell's manual clock: it stands at the
        // server's time, and the countdown moves it on.
        clock.set(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
        // The server counts whole seconds, so the fraction of the shell's clock is dropped.
        serverNow = int64_t(clock.value());
        // The function reads serverNow at each call, so a test moves the server's time by changing
        // the member, without setting the clock again.
        world.server->setClock([this] { return serverNow.load(); });
        // Each test has its own temporary directory and so starts with no stored login. openForm
        // depends on this, as it expects the login screen right after launch.
        storePath = dir.filePath(QStringLiteral("com.Brennic.CLDDatabase")).toStdString();
        CLDDatabaseManager::defaultManager().setDatabasePath(storePath);
        sim::CloudAccount a;
        a.username = a.mobile = kUser;
        a.password = kPassword;
        world.server->addAccount(a);
        mailbox = dir.filePath(QStringLiteral("mailbox")).toStdString();
        world.server->setMailbox(mailbox);
        // The preferred language picks the path a form opens on: Chinese gives the mobile number,
        // en-US the e-mail address. A test that wants e-mail must call speak again before opening
        // its form.
        speak("zh-Hans-CN");
        ProgressOverlay::setMinimumDismissTime(5);
    }
    void TearDown() override
    {
        ProgressOverlay::dismiss();
        // The overlay and the preferred languages are static state that outlives the fixture, so
        // they are put back here, or the next test in the process would inherit them.
        platform::PlatformInfo::setPreferredLanguages({});
        ShellTest::TearDown();
        // The tab screen is also reached through a static instance. It is let go after the shell's
        // own teardown, the same order as in the pictures test, where the delegate is reset first.
        MainTabViewController::attemptDealloc();
    }

    // Changes the language the platform reports, not the texts on screen. Those come from
    // Localization::load, and the pictures test sets the two apart.
    static void speak(const char *language) { platform::PlatformInfo::setPreferredLanguages({ language }); }

    std::string sql(const std::string &query) { return wqtest::sqliteCli(storePath, query); }

    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        widgetstest::keyClicks(field, text);
    }
    // The cursor counts the characters shown, separators included: in "138 1234 5678" position 4
    // is just after the first blank.
    static void backspace(QLineEdit *field, int cursor)
    {
        field->setFocus();
        field->setCursorPosition(cursor);
        QTest::keyClick(field, Qt::Key_Backspace);
    }
    // Goes through the paste key so that the field sees a user's edit. Setting the text from code
    // would not emit textEdited. The clipboard's former content is lost.
    static void paste(QLineEdit *field, const QString &text)
    {
        QGuiApplication::clipboard()->setText(text);
        field->setFocus();
        QTest::keySequence(field, QKeySequence::Paste);
    }
    static void click(QAbstractButton *button) { widgetstest::mouseClick(button); }
    // The window's focus is on the widget (whether or not the window system
    // has made the window active yet).
    static bool focused(QWidget *widget) { return widget->window()->focusWidget() == widget; }

    // Empty when no overlay is up, so a wait for a message simply goes on until the overlay
    // appears.
    static QString overlayText()
    {
        QWidget *overlay = ProgressOverlay::view();
        return overlay ? overlay->findChild<QLabel *>(QStringLiteral("ProgressStatus"))->text() : QString();
    }
    static bool overlayGone() { return !ProgressOverlay::isVisible(); }

    // The application without an account, and the form the login screen's
    // link opens.
    PasswordViewController *openForm(unsigned kind)
    {
        // Must run with nobody logged in. A kind other than Reset opens registration. The checks
        // are EXPECTs with a null return because ASSERT works only in functions returning void;
        // callers assert on the pointer instead.
        launch();
        auto *login = qobject_cast<LoginController *>(Presenter::topmost());
        EXPECT_NE(login, nullptr);
        if (!login)
            return nullptr;
        EXPECT_TRUE(login->registerButton()->isVisible());
        EXPECT_TRUE(login->resetButton()->isVisible());
        click(kind == PasswordViewController::Reset ? login->resetButton() : login->registerButton());
        auto *form = qobject_cast<PasswordViewController *>(Presenter::topmost());
        EXPECT_NE(form, nullptr);
        return form;
    }

    // Types the number and sends the code; the code page is up after it.
    void sendCode(PasswordViewController *form, const QString &number)
    {
        form->mobileTextField()->clear();
        type(form->mobileTextField(), number);
        ASSERT_TRUE(form->continueButton()->isEnabled());
        click(form->continueButton());
        // The page alone is not enough: the form must be enabled again too, since a disabled
        // widget takes no typing from the steps that follow.
        ASSERT_TRUE(wqtest::waitUntil([&] { return form->page() == QPoint(1, 0) && form->isEnabled(); }, 10s));
    }

    // The code page's code, then the password page.
    void submitCode(PasswordViewController *form, const QString &code)
    {
        // An empty code adds nothing and submits what is already in the field. A wrong code gets
        // through to the password page as well; the server's verdict on it comes only when the
        // done button is pressed.
        type(form->validCodeTextField(), code);
        ASSERT_TRUE(form->validCodeSubmitButton()->isEnabled());
        click(form->validCodeSubmitButton());
        ASSERT_TRUE(wqtest::waitUntil([&] { return form->page() == QPoint(2, 0) && overlayGone(); }, 10s));
    }

    // Serves the mobile password page and the e-mail form alike, as both use the same two fields.
    // Clearing first lets it be called on fields already filled.
    void typePasswords(PasswordViewController *form, const QString &password)
    {
        form->passwordTextField()->clear();
        form->confirmationTextField()->clear();
        type(form->passwordTextField(), password);
        type(form->confirmationTextField(), password);
    }

    // Takes the target as sent, digits without blanks. With no code in the mailbox the result is
    // empty. Call it only once the server has answered the send, which sendCode waits for.
    QString sentCode(const std::string &target) const
    {
        return QString::fromStdString(sim::CloudApiServer::codeInMailbox(mailbox, target).value_or(""));
    }

    // The resend button's countdown title.
    static QString countdown(int seconds)
    {
        // Built from the localized strings rather than fixed text, so the comparison holds in
        // whichever language is loaded.
        return L("passwordViewControllerResend") + L("passwordViewControllerSeconds").arg(seconds);
    }

    // Searches a copy of the request log from its end, so the newest request to the path wins when
    // several were made. If none went there, the result is an empty request.
    sim::CloudApiRequest lastRequest(const std::string &path) const
    {
        const std::vector<sim::CloudApiRequest> all = world.server->requests();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->path == path)
                return *it;
        return {};
    }

    // The tab screen is the window's root, no screen is presented over it and the overlay has
    // gone. This says nothing about the login itself, so callers also ask isUserLogin.
    bool onTabs() const
    {
        return delegate->viewController()->objectName() == QLatin1String("MainTabViewController")
            && Presenter::presented().empty() && overlayGone();
    }

    // Logs the account in through the login screen on top.
    void logIn(const QString &user, const QString &password)
    {
        auto *login = qobject_cast<LoginController *>(Presenter::topmost());
        ASSERT_NE(login, nullptr);
        // The screen may come with the name filled in, as it does after a password change; without
        // clearing, the typed name would be added to it.
        login->usernameTextField()->clear();
        login->passwordTextField()->clear();
        type(login->usernameTextField(), user);
        type(login->passwordTextField(), password);
        ASSERT_TRUE(login->loginButton()->isEnabled());
        click(login->loginButton());
        ASSERT_TRUE(wqtest::waitUntil([&] { return onTabs() && delegate->isUserLogin(); }, 10s));
    }

    // Logged in, the More tab's account picture: the account's details.
    UserViewController *openDetails()
    {
        // Launches the application itself, so an earlier one in the same test must be torn down
        // first, as the pictures test does.
        launch();
        logIn(QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
        MainTabViewController *tabs = MainTabViewController::existingInstance();
        click(tabs->btnTabMore());
        HelpViewController *more = tabs->helpViewController();
        // The label shows only some time after the tab is pressed, and a click before that would
        // open nothing. It is a label and not a button, hence the plain mouseClick below.
        EXPECT_TRUE(wqtest::waitUntil([&] { return more->usernameLabel()->isVisible(); }));
        QTest::mouseClick(more->usernameLabel(), Qt::LeftButton);
        auto *details = qobject_cast<UserViewController *>(Presenter::topmost());
        EXPECT_NE(details, nullptr);
        return details;
    }

    // Declared before the world so that it is destroyed after it: the directory holding the
    // mailbox and the store is removed last.
    QTemporaryDir dir;
    std::string storePath;
    std::string mailbox;
    cloudtest::CloudApiWorld world;
    std::atomic<int64_t> serverNow { 0 };
};

} // namespace

TEST_F(PasswordForms, MobileNumberGroupsDigitsKeepsTheCursorAndChecksThePattern)
{
    PasswordViewController *form = openForm(PasswordViewController::Registration);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->targetType(), PasswordViewController::ByMobile);
    IconTextField *mobile = form->mobileTextField();
    mobile->setFocus();
    const QString digits = QStringLiteral("13812345678");
    for (int i = 0; i < digits.size(); ++i) {
        QTest::keyClick(mobile, digits.at(i).toLatin1());
        const QString shown = NSStringFormatter::mobileStyleString(digits.left(i + 1)).value_or("");
        SCOPED_TRACE(shown.toStdString());
        EXPECT_EQ(mobile->text(), shown);
        EXPECT_EQ(mobile->cursorPosition(), shown.size());
        // Continue comes on with the eleventh digit, index 10, and not before.
        EXPECT_EQ(form->continueButton()->isEnabled(), i == 10);
    }
    EXPECT_EQ(mobile->text(), QStringLiteral("138 1234 5678"));
    QTest::keyClick(mobile, '9'); // a twelfth digit
    EXPECT_EQ(mobile->text(), QStringLiteral("138 1234 5678"));

    // Backspace just after the first separator: it goes with the digit
    // before it, the rest regrouped, the cursor where they stood.
    backspace(mobile, 4);
    // The backspace at 4 takes the blank and the 8, leaving 13 and 12345678, which regroup as 131
    // 2345 678. The cursor stays between the two parts, after "13", at 2.
    EXPECT_EQ(mobile->text(), QStringLiteral("131 2345 678"));
    EXPECT_EQ(mobile->cursorPosition(), 2);
    EXPECT_FALSE(form->continueButton()->isEnabled());
    // At the end: the separator stays until the next backspace.
    mobile->clear();
    type(mobile, QStringLiteral("1381"));
    EXPECT_EQ(mobile->text(), QStringLiteral("138 1"));
    backspace(mobile, 5);
    EXPECT_EQ(mobile->text(), QStringLiteral("138 "));
    backspace(mobile, 4);
    // The cursor again stands just after a separator, so the blank and the 8 go together, as in
    // the middle of the number.
    EXPECT_EQ(mobile->text(), QStringLiteral("13"));

    // Each case is typed key by key into a cleared field. The third has thirteen keys but eleven
    // digits, and it is the digits that count.
    const struct {
        const char *typed;
        bool enabled;
    } cases[] = {
        { "1381234567", false }, // ten digits
        { "12812345678", false }, // no such prefix
        { "138 1234 5678", true }, // blanks typed are dropped
        { "15912345678", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        mobile->clear();
        type(mobile, QString::fromLatin1(c.typed));
        EXPECT_EQ(form->continueButton()->isEnabled(), c.enabled);
    }
    // The clear button's edit disables continue.
    mobile->clear();
    type(mobile, QStringLiteral("13812345678"));
    ASSERT_TRUE(form->continueButton()->isEnabled());
    // Emitted by hand because clear() called from code does not emit textEdited, the signal a
    // user's edit gives.
    emit mobile->textEdited(QString());
    EXPECT_FALSE(form->continueButton()->isEnabled());

    // The numbering plan is a setting.
    std::string error;
    // The setting takes effect with the form already open. The raw string hands both backslashes
    // to the JSON parser, which makes them the single one of \d. The pattern has no blanks
    // although the field shows them, so it is matched against the bare digits. The prefix 128,
    // refused above, now passes and 138 fails.
    ASSERT_TRUE(ClientSettings::apply(R"({"mobileNumberPattern": "^12\\d{9}$"})", &error)) << error;
    mobile->clear();
    type(mobile, QStringLiteral("12812345678"));
    EXPECT_TRUE(form->continueButton()->isEnabled());
    mobile->clear();
    type(mobile, QStringLiteral("13812345678"));
    EXPECT_FALSE(form->continueButton()->isEnabled());
}

TEST_F(PasswordForms, CodeAndPasswordFieldsRefuseWhatBreaksTheirRules)
{
    PasswordViewController *form = openForm(PasswordViewController::Registration);
    ASSERT_NE(form, nullptr);
    // The code and password fields exist while the number page is still showing, so their rules
    // can be tried without sending a code.
    IconTextField *code = form->validCodeTextField();
    type(code, QStringLiteral("12345a7"));
    // The letter is taken as the sixth character and the 7 is refused for length. A letter does
    // not stop the typing, it only keeps the submit button off.
    EXPECT_EQ(code->text(), QStringLiteral("12345a"));
    EXPECT_FALSE(form->validCodeSubmitButton()->isEnabled());
    code->clear();
    paste(code, QStringLiteral("12 34 56"));
    // Eight characters are pasted, but the limit of six applies after the blanks are dropped, so
    // no digit is lost.
    EXPECT_EQ(code->text(), QStringLiteral("123456"));
    EXPECT_TRUE(form->validCodeSubmitButton()->isEnabled());
    QTest::keyClick(code, Qt::Key_Backspace);
    EXPECT_FALSE(form->validCodeSubmitButton()->isEnabled());
    // The code is complete again from here on, so the cases below turn on the passwords alone.
    type(code, QStringLiteral("6"));

    IconTextField *password = form->passwordTextField();
    IconTextField *confirmation = form->confirmationTextField();
    type(password, QStringLiteral("abcdefgh ijklmnopq"));
    EXPECT_EQ(password->text(), QStringLiteral("abcdefgh ijklmnop")); // the 17th refused, the blank not counted
    password->clear();
    // Passwords are compared and measured without blanks, with six characters as the least: "abc
    // 12" counts as five and is too short, while "abc123" and "abc 123" are equal.
    const struct {
        const char *password;
        const char *confirmation;
        bool enabled;
    } cases[] = {
        { "abc123", "abc124", false },
        { "abc12", "abc12", false },
        { "abc 12", "abc12", false },
        { "abc123", "abc 123", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.password) + "/" + c.confirmation);
        password->clear();
        confirmation->clear();
        type(password, QString::fromLatin1(c.password));
        type(confirmation, QString::fromLatin1(c.confirmation));
        EXPECT_EQ(form->doneButton()->isEnabled(), c.enabled);
    }
}

TEST_F(PasswordForms, TheCountdownRunsOnTheClockOnceAndStopsOnLeaving)
{
    PasswordViewController *form = openForm(PasswordViewController::Registration);
    ASSERT_NE(form, nullptr);
    sendCode(form, QStringLiteral("13912345678"));
    EXPECT_EQ(lastRequest("/tool/send-valid-code").params.at("codetype"), "reg");
    EXPECT_EQ(form->mobileHintLabel()->text(),
        L("passwordViewControllerHintFormat").arg(L("passwordViewControllerMobileHint"), QStringLiteral("139 1234 5678")));
    UIButton *resend = form->resendButton();
    EXPECT_TRUE(focused(form->validCodeTextField()));
    // A count started with no timer running has already taken its first step when the page
    // appears, so it reads 59. A restart under a running timer, further down, still shows 60 until
    // the clock moves.
    EXPECT_EQ(form->leftSeconds(), 59);
    EXPECT_EQ(resend->titleForState(UIButton::State::Disabled), countdown(59));
    EXPECT_FALSE(resend->isEnabled());
    // Each second is waited for before the next is given, so a skipped value would show. The loop
    // takes 58 steps, from 59 down to 1, and the step after it frees the button.
    for (int left = 58; left >= 1; --left) {
        clock.advance(1);
        ASSERT_TRUE(wqtest::waitUntil([&] { return form->leftSeconds() == left; })) << left;
        EXPECT_FALSE(resend->isEnabled());
    }
    EXPECT_EQ(resend->titleForState(UIButton::State::Disabled), countdown(1));
    clock.advance(1);
    ASSERT_TRUE(wqtest::waitUntil([&] { return resend->isEnabled(); }));
    EXPECT_EQ(resend->currentTitle(), L("passwordViewControllerResend"));
    EXPECT_FALSE(form->isCountdownRunning());

    // Back to the number with a count running, continue again: the count
    // starts again at 60 with the one timer.
    click(resend);
    ASSERT_TRUE(wqtest::waitUntil([&] { return form->leftSeconds() == 59 && form->isCountdownRunning(); }, 10s));
    clock.advance(1);
    ASSERT_TRUE(wqtest::waitUntil([&] { return form->leftSeconds() == 58; }));
    click(form->backItem());
    EXPECT_EQ(form->page(), QPoint(0, 0));
    EXPECT_TRUE(form->isCountdownRunning());
    // The number was kept on the way back, so continue works without typing it again.
    click(form->continueButton());
    ASSERT_TRUE(wqtest::waitUntil([&] { return form->page() == QPoint(1, 0) && form->isEnabled(); }, 10s));
    EXPECT_EQ(form->leftSeconds(), 60);
    EXPECT_EQ(resend->titleForState(UIButton::State::Disabled), countdown(60));
    clock.advance(1);
    ASSERT_TRUE(wqtest::waitUntil([&] { return form->leftSeconds() == 59; }));
    clock.advance(1);
    ASSERT_TRUE(wqtest::waitUntil([&] { return form->leftSeconds() == 58; }));
    // One timer: a look of the clock lowers the count by one.
    QTest::qWait(50);
    EXPECT_EQ(form->leftSeconds(), 58);

    // Leaving stops it (the screen is deleted on the next turn of the loop).
    QPointer<PasswordViewController> gone(form);
    click(form->backItem());
    click(form->backItem());
    ASSERT_FALSE(Presenter::isPresented(gone));
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->isCountdownRunning());
    EXPECT_EQ(gone->leftSeconds(), 58);
}

TEST_F(PasswordForms, RegistrationByMobileLogsInWithTheTokenAndNoPassword)
{
    PasswordViewController *form = openForm(PasswordViewController::Registration);
    ASSERT_NE(form, nullptr);
    sendCode(form, QStringLiteral("13912345678"));
    const QString code = sentCode("13912345678");
    ASSERT_EQ(code.size(), 6);

    // A wrong code: its text, and the code field comes onto the password
    // page under the confirmation.
    submitCode(form, code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000"));
    EXPECT_TRUE(focused(form->passwordTextField()));
    typePasswords(form, QStringLiteral("new pass1"));
    ASSERT_TRUE(form->doneButton()->isEnabled());
    click(form->doneButton());
    ASSERT_TRUE(wqtest::waitUntil([&] { return overlayText() == L("networkOperationResultCodeTypeValidCodeError"); }, 10s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return form->isEnabled(); }));
    EXPECT_EQ(form->page(), QPoint(2, 0));
    const QRect confirmation = form->confirmationTextField()->geometry();
    // QRect::bottom() is the last row inside the rectangle, so one is added before the gap of 15.
    // A confirmation field at top 100 and 40 high has its bottom at 139, and the code field starts
    // at 155.
    EXPECT_EQ(form->validCodeTextField()->geometry().top(), confirmation.bottom() + 1 + 15);
    EXPECT_EQ(form->validCodeTextField()->geometry().left(), confirmation.left());
    EXPECT_EQ(form->resendButton()->geometry().right(), confirmation.right());
    EXPECT_TRUE(focused(form->validCodeTextField()));
    ASSERT_TRUE(wqtest::waitUntil(overlayGone, 10s));
    // Corrected there, then done.
    form->validCodeTextField()->selectAll();
    type(form->validCodeTextField(), code);
    ASSERT_TRUE(form->doneButton()->isEnabled());
    click(form->doneButton());
    ASSERT_TRUE(wqtest::waitUntil([&] { return onTabs() && delegate->isUserLogin(); }, 10s));
    // Typed as "new pass1": the blank is dropped before the password is sent, so the server knows
    // it without one.
    EXPECT_EQ(world.server->account("13912345678")->password, "newpass1");
    // The form logs in by itself after registering; the login screen is not used.
    EXPECT_EQ(lastRequest("/user/login").params.at("username"), "13912345678");
    // The account and its sealed token; no password at rest.
    const std::optional<sim::CloudAccount> made = world.server->account("13912345678");
    ASSERT_TRUE(made);
    // sqlite3 prints the columns joined by bars and a condition as 1 or 0. The row reads: the
    // server's user id, the name, a timestamp of 0, the password null, and the token stored under
    // its seal prefix.
    EXPECT_EQ(sql(std::string("select user_id, username, update_timestamp, password is null, access_token like 'wqs1:%' from ")
                  + kUserTable + ";"),
        std::to_string(made->userID) + "|13912345678|0|1|1\n");
    EXPECT_EQ(sql("select count(*) from CLDDatabaseManager_Table_Device_List;"), "0\n");
    // The store still gives out a token, although the column holds only the sealed text.
    ASSERT_TRUE(CLDDatabaseManager::defaultManager().accessToken());
}

TEST_F(PasswordForms, ResetByMobileRefusesAnExpiredCodeAndKeepsTheNewPassword)
{
    PasswordViewController *form = openForm(PasswordViewController::Reset);
    ASSERT_NE(form, nullptr);
    sendCode(form, QString::fromLatin1(kUser));
    EXPECT_EQ(lastRequest("/tool/send-valid-code").params.at("codetype"), "resetpwd");
    submitCode(form, sentCode(kUser));
    typePasswords(form, QStringLiteral("reset123"));
    // Only the server's time moves. The countdown stays where it was, and the request, now signed
    // 601 seconds behind the server, still gets the code's own error.
    serverNow += 601; // past the code's time
    click(form->doneButton());
    ASSERT_TRUE(wqtest::waitUntil([&] { return overlayText() == L("networkOperationResultCodeTypeValidCodeExpired"); }, 10s));
    EXPECT_EQ(world.server->account(kUser)->password, kPassword);
    ASSERT_TRUE(wqtest::waitUntil([&] { return form->isEnabled() && overlayGone(); }, 10s));

    // A new code (the countdown over), sent from the password page.
    clock.advance(60);
    ASSERT_TRUE(wqtest::waitUntil([&] { return form->resendButton()->isEnabled(); }));
    const size_t before = world.server->requests().size();
    click(form->resendButton());
    // The count starts again once the code is sent. Reading the mailbox earlier could give the
    // expired code.
    ASSERT_TRUE(wqtest::waitUntil([&] { return form->isCountdownRunning(); }, 10s));
    // Sending again costs exactly one request, with no new attempt at the reset itself.
    EXPECT_EQ(world.server->requests().size(), before + 1);
    form->validCodeTextField()->selectAll();
    type(form->validCodeTextField(), sentCode(kUser));
    click(form->doneButton());
    ASSERT_TRUE(wqtest::waitUntil([&] { return onTabs() && delegate->isUserLogin(); }, 10s));
    EXPECT_EQ(world.server->account(kUser)->password, "reset123");
    EXPECT_EQ(sql(std::string("select username, password is null from ") + kUserTable + ";"),
        std::string(kUser) + "|1\n");
}

TEST_F(PasswordForms, EmailRegistrationSendsNoCodeAndLeadsBackToLogin)
{
    speak("en-US");
    PasswordViewController *form = openForm(PasswordViewController::Registration);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->targetType(), PasswordViewController::ByEmail);
    EXPECT_EQ(form->page(), QPoint(0, 1));
    // A code left from a mobile attempt is not sent.
    click(form->mobileSwitchButton());
    EXPECT_EQ(form->page(), QPoint(0, 0));
    // Typed into the field while its page is not showing, to leave a complete code behind before
    // the switch to e-mail. The switch itself empties the number.
    type(form->validCodeTextField(), QStringLiteral("123456"));
    type(form->mobileTextField(), QStringLiteral("13912345678"));
    click(form->emailSwitchButton());
    EXPECT_EQ(form->page(), QPoint(0, 1));
    EXPECT_TRUE(form->mobileTextField()->text().isEmpty());
    // Five characters of address are not enough.
    type(form->emailTextField(), QStringLiteral("a@b.c"));
    typePasswords(form, QStringLiteral("mail pw1"));
    EXPECT_FALSE(form->doneButton()->isEnabled());
    type(form->emailTextField(), QStringLiteral("n"));
    ASSERT_TRUE(form->doneButton()->isEnabled());
    click(form->doneButton());
    ASSERT_TRUE(wqtest::waitUntil([&] { return form->page() == QPoint(1, 1); }, 10s));
    const sim::CloudApiRequest sent = lastRequest("/user/register");
    // The code is sent as an empty parameter, while the mobile number is left out altogether.
    EXPECT_EQ(sent.params.at("validcode"), "");
    EXPECT_EQ(sent.params.at("username"), "a@b.cn");
    EXPECT_EQ(sent.params.count("mobile"), 0u);
    // The account exists by now, so the hint page offers no way back to the form, only the button
    // to the login screen.
    EXPECT_FALSE(form->backItem()->isVisible());
    EXPECT_EQ(form->emailHintLabel()->text(),
        L("passwordViewControllerHintFormat").arg(L("passwordViewControllerEmailHint"), QStringLiteral("a@b.cn")));
    ASSERT_TRUE(wqtest::waitUntil(overlayGone, 10s));
    click(form->backToLoginButton());
    auto *login = qobject_cast<LoginController *>(Presenter::topmost());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->usernameTextField()->text(), QStringLiteral("a@b.cn"));
    EXPECT_TRUE(login->passwordTextField()->text().isEmpty());
    // Unlike registration by mobile number, this path ends without a login; the address is filled
    // in and the password is left to the user.
    EXPECT_FALSE(delegate->isUserLogin());
}

TEST_F(PasswordForms, DetailsOpenThePasswordChangeWhichSendsToTheLoginScreen)
{
    UserViewController *details = openDetails();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->userNameValueLabel()->text(), QString::fromLatin1(kUser));
    // The account row takes no touch.
    QTest::mouseClick(details->accountCell(), Qt::LeftButton);
    EXPECT_EQ(Presenter::topmost(), details);
    QTest::mouseClick(details->securityCell(), Qt::LeftButton);
    auto *change = qobject_cast<PasswordUpdateController *>(Presenter::topmost());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->user().username, kUser);

    type(change->oldPasswordTextField(), QStringLiteral("demo1234"));
    type(change->passwordTextField(), QStringLiteral("abcdefghijklmnopq"));
    // Seventeen letters were typed; the limit is sixteen, so the q is refused.
    EXPECT_EQ(change->passwordTextField()->text(), QStringLiteral("abcdefghijklmnop"));
    change->passwordTextField()->clear();
    type(change->passwordTextField(), QStringLiteral("second 2"));
    type(change->confirmationTextField(), QStringLiteral("second3"));
    EXPECT_FALSE(change->submitButton()->isEnabled());
    // "second3" becomes "second2", which equals "second 2" once the blank is dropped, and submit
    // comes on.
    QTest::keyClick(change->confirmationTextField(), Qt::Key_Backspace);
    type(change->confirmationTextField(), QStringLiteral("2"));
    ASSERT_TRUE(change->submitButton()->isEnabled());
    click(change->submitButton());
    LoginController *login = nullptr;
    // The condition assigns login at each look and ends when it is no longer null, so the pointer
    // is ready for the checks below.
    ASSERT_TRUE(wqtest::waitUntil([&] { return (login = qobject_cast<LoginController *>(Presenter::topmost())); }, 10s));
    EXPECT_EQ(login->usernameTextField()->text(), QString::fromLatin1(kUser));
    EXPECT_TRUE(login->passwordTextField()->text().isEmpty());
    const sim::CloudApiRequest sent = lastRequest("/user/update-password");
    // The new password travels encrypted, so the request's parameter is decrypted with the
    // server's help before it is compared.
    EXPECT_EQ(world.server->decryptPassword(sent.params.at("newpassword")), "second2");
    EXPECT_EQ(world.server->account(kUser)->password, "second2");

    // The new password logs in; nothing is left over the tab screen.
    logIn(QString::fromLatin1(kUser), QStringLiteral("second2"));
    EXPECT_TRUE(Presenter::presented().empty());
}

TEST_F(PasswordForms, AnExpiredTokenOpensTheRenewalPromptOverThePasswordChange)
{
    UserViewController *details = openDetails();
    ASSERT_NE(details, nullptr);
    QTest::mouseClick(details->securityCell(), Qt::LeftButton);
    auto *change = qobject_cast<PasswordUpdateController *>(Presenter::topmost());
    ASSERT_NE(change, nullptr);
    // Done only after the login and the details have loaded, so the password change is the request
    // that meets the expired token.
    world.server->expireTokens();
    type(change->oldPasswordTextField(), QStringLiteral("demo1234"));
    type(change->passwordTextField(), QStringLiteral("second2"));
    type(change->confirmationTextField(), QStringLiteral("second2"));
    click(change->submitButton());
    ASSERT_TRUE(wqtest::waitUntil([] { return LoginAlertController::current() != nullptr; }, 10s));
    // The prompt is not one of the presented screens: the password change stays topmost beneath
    // it, with its entries still there.
    EXPECT_EQ(Presenter::topmost(), change);
    EXPECT_TRUE(focused(LoginAlertController::current()->passwordTextField()));
    EXPECT_FALSE(ProgressOverlay::isVisible());
    EXPECT_EQ(world.server->account(kUser)->password, kPassword);
    // The prompt is held in static state, so it is closed here and not left to the next test.
    LoginAlertController::current()->cancelButtonPressed();
}

TEST_F(PasswordForms, PicturesOfEveryPageInEnglishAndChinese)
{
    // Added once, before the loop, as both languages reset the same account. It has no mobile
    // number, only the address.
    sim::CloudAccount mail;
    mail.username = mail.email = "demo@mail.test";
    mail.password = "mail1234";
    world.server->addAccount(mail);
    for (const char *language : { "en", "cn" }) {
        SCOPED_TRACE(language);
        // Sets the language of the texts; speak only chooses the path. So each language gets
        // pictures of both the mobile and the e-mail pages.
        Localization::load(QString::fromLatin1(language));
        const std::string name = std::string("account-") + language + "-";
        speak("zh-Hans-CN");
        PasswordViewController *form = openForm(PasswordViewController::Registration);
        ASSERT_NE(form, nullptr);
        QWidget *window = delegate->window();
        type(form->mobileTextField(), QStringLiteral("13912345678"));
        EXPECT_FALSE(wqtest::saveScreenPicture(window, name + "register-mobile").empty());
        click(form->continueButton());
        ASSERT_TRUE(wqtest::waitUntil([&] { return form->page() == QPoint(1, 0) && form->isEnabled(); }, 10s));
        type(form->validCodeTextField(), QStringLiteral("123456"));
        EXPECT_FALSE(wqtest::saveScreenPicture(window, name + "register-code").empty());
        // The code was typed for the picture above, so nothing is added here. It need not be the
        // right one, since done is not pressed on this path.
        submitCode(form, QString());
        typePasswords(form, QStringLiteral("secret1"));
        EXPECT_FALSE(wqtest::saveScreenPicture(window, name + "register-password").empty());
        // Two presses lead from the password page out to the login screen, which is topmost below.
        click(form->backItem());
        click(form->backItem());

        speak("en-US");
        auto *login = qobject_cast<LoginController *>(Presenter::topmost());
        ASSERT_NE(login, nullptr);
        click(login->resetButton());
        form = qobject_cast<PasswordViewController *>(Presenter::topmost());
        ASSERT_NE(form, nullptr);
        type(form->emailTextField(), QStringLiteral("demo@mail.test"));
        typePasswords(form, QStringLiteral("secret1"));
        EXPECT_FALSE(wqtest::saveScreenPicture(window, name + "reset-email").empty());
        click(form->doneButton());
        ASSERT_TRUE(wqtest::waitUntil([&] { return form->page() == QPoint(1, 1); }, 10s));
        ASSERT_TRUE(wqtest::waitUntil(overlayGone, 10s));
        EXPECT_FALSE(wqtest::saveScreenPicture(window, name + "reset-email-hint").empty());
        click(form->backToLoginButton());

        // openDetails launches anew, so the running application goes first: the delegate, then the
        // tab screen's static instance.
        delegate.reset();
        MainTabViewController::attemptDealloc();
        UserViewController *details = openDetails();
        ASSERT_NE(details, nullptr);
        EXPECT_FALSE(wqtest::saveScreenPicture(delegate->window(), name + "details").empty());
        QTest::mouseClick(details->securityCell(), Qt::LeftButton);
        auto *change = qobject_cast<PasswordUpdateController *>(Presenter::topmost());
        ASSERT_NE(change, nullptr);
        type(change->oldPasswordTextField(), QStringLiteral("demo1234"));
        EXPECT_FALSE(wqtest::saveScreenPicture(delegate->window(), name + "password-change").empty());
        // The store stays in place across launches within the test. Without logging out, the next
        // turn would find the stored login and openForm would not meet the login screen.
        delegate->logOut();
        delegate.reset();
        MainTabViewController::attemptDealloc();
    }
}
