// The manual add form end to end: typed entries through the entry checks,
// the local store, the cloud account against the simulated cloud server
// (every outcome of the exist question and the bind), the QR pre-fill, and
// pictures of the form in English and Chinese.
#include "WQSDK/connect/WQDevice.h"
#include "app/account/LoginAlertController.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/devices/UIWQDeviceAddView.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/UIButton.h"
#include "tests/app/cloud/CloudApiWorld.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/app/widgets/ShownAlert.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The one-button alert that is up, as "title|text"; closes it.
std::optional<QString> takeAlert()
{
    const auto shown = widgetstest::takeShownAlert();
    return shown ? std::optional<QString>(shown->first + QLatin1Char('|') + shown->second) : std::nullopt;
}

// Gives an empty string when no overlay is up, so comparing it with a real message fails cleanly.
// Once an overlay exists, its label named "ProgressStatus" must exist too, because the lookup is
// used without a check.
QString overlayText()
{
    QWidget *overlay = ProgressOverlay::view();
    return overlay ? overlay->findChild<QLabel *>(QStringLiteral("ProgressStatus"))->text() : QString();
}

// Sends key events instead of calling setText, so that the field's own typing limits take part.
// The Backspace on the selected text clears the field even when the new text is empty and
// keyClicks has nothing to send.
void retype(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

class AddDeviceForm : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ProgressOverlay::setMinimumDismissTime(5);
    }
    void TearDown() override
    {
        // A test may end with a notice still up, so the overlay goes first. The form can be a
        // child of the root screen, and a QWidget deletes its children, so it must be deleted
        // before the base class takes the application down.
        ProgressOverlay::dismiss();
        delete form;
        ShellTest::TearDown();
    }
    // Starts the application and lays a fresh form over the root screen.
    void openForm()
    {
        // This overwrites the form pointer and leaves both counters alone. A test that calls it
        // again has to delete the earlier form itself and, if it counts, set the counters back to
        // zero.
        launch();
        QWidget *root = delegate->viewController();
        ASSERT_NE(root, nullptr);
        form = new UIWQDeviceAddView(root);
        form->setGeometry(root->rect());
        form->setSaveBlock([this] { ++saves; });
        // Hides the form instead of deleting it, so a test can still read its fields after a
        // dismissal and use it again.
        form->setDismissBlock([this] {
            ++dismissals;
            form->hide();
        });
        form->ready();
        form->show();
        form->raise();
    }
    void enter(const QString &id, const QString &user, const QString &password)
    {
        retype(form->tfDevID(), id);
        retype(form->tfUsername(), user);
        retype(form->tfPassword(), password);
    }
    void save() { QTest::mouseClick(form->btnAddEnsure(), Qt::LeftButton); }

    UIWQDeviceAddView *form = nullptr;
    int saves = 0;
    int dismissals = 0;
};

} // namespace

TEST_F(AddDeviceForm, DefaultsChecksAndTheLocalStore)
{
    openForm();
    // Defaults: the hidden fields carry the address every device gets.
    EXPECT_EQ(form->tfDevID()->text(), QString());
    EXPECT_EQ(form->tfUsername()->text(), QStringLiteral("admin"));
    EXPECT_EQ(form->tfPassword()->text(), QString());
    EXPECT_EQ(form->tfServer()->text(), QStringLiteral("192.168.1.1"));
    EXPECT_EQ(form->tfPort()->text(), QStringLiteral("8800"));
    EXPECT_EQ(form->tfName()->text(), QString());
    EXPECT_FALSE(form->tfServer()->isVisible());
    EXPECT_EQ(form->tfPassword()->echoMode(), QLineEdit::Password);

    struct Case {
        const char *id;
        const char *user;
        const char *notice;
    };
    // In the first row both entries are missing and the ID notice wins, so the ID is checked
    // before the user name. 2147483648 is one more than a signed 32-bit number holds, and sixteen
    // nines fill the field to its limit. 77 passes the ID check, which leaves the empty user name
    // to be refused.
    const Case refused[] = {
        { "", "", "noticeMsgDevIDIsNull" },
        { "12a4", "admin", "noticeDeviceIDNotRight" },
        { "0", "admin", "noticeDeviceIDNotRight" },
        { "2147483648", "admin", "noticeDeviceIDNotRight" },
        { "9999999999999999", "admin", "noticeDeviceIDNotRight" },
        { "77", "", "noticeMsgUsernameIsNull" },
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.id);
        enter(QString::fromUtf8(c.id), QString::fromUtf8(c.user), QString());
        save();
        EXPECT_EQ(overlayText(), L(c.notice));
        // Four rows in a row expect the same notice. Without this, a row that showed nothing would
        // pass on the text left by the row before it.
        ProgressOverlay::dismiss();
    }
    DataBaseManager store;
    EXPECT_TRUE(store.getAllLoginInfo().value_or(DeviceList {}).empty());
    EXPECT_EQ(saves + dismissals, 0);

    // Typing stops at 16 characters in the ID field, 31 in the others.
    retype(form->tfDevID(), QString(20, QLatin1Char('1')));
    EXPECT_EQ(form->tfDevID()->text().size(), 16);
    retype(form->tfPassword(), QString(40, QLatin1Char('p')));
    EXPECT_EQ(form->tfPassword()->text().size(), 31);

    // Leading zeros are dropped; the device gets the hidden defaults.
    delegate->_isToLoadDeviceList = delegate->_isListModify = false;
    enter(QStringLiteral("000123"), QStringLiteral("viewer"), QStringLiteral("pw 1"));
    save();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(dismissals, 1);
    // Both flags were cleared just before the entry, so finding them set proves that this save did
    // it and not the launch.
    EXPECT_TRUE(delegate->_isToLoadDeviceList && delegate->_isListModify);
    const DeviceList stored = store.getAllLoginInfo().value_or(DeviceList {});
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->NDevID(), 123);
    EXPECT_EQ(textOf(stored[0]->strServer), "192.168.1.1");
    EXPECT_EQ(stored[0]->nPort, 8800);
    EXPECT_EQ(textOf(stored[0]->strName), "");
    EXPECT_EQ(textOf(stored[0]->strUsername), "viewer");
    EXPECT_EQ(textOf(stored[0]->strPassword), "pw 1");
    EXPECT_EQ(stored[0]->nAddType, AddType::Manual);

    // The same ID again, whatever the credentials: refused, nothing stored.
    form->ready();
    // The save above hid the form through the dismiss block, so it has to be shown again before
    // the next entry.
    form->show();
    enter(QStringLiteral("123"), QStringLiteral("other"), QStringLiteral("x"));
    save();
    // A duplicate is reported in an alert, unlike the entry checks above, whose notices appear in
    // the progress overlay. Taking the alert also closes it.
    EXPECT_EQ(takeAlert(), L("noticeAddFail") + QLatin1Char('|') + L("noticeDeviceExist"));
    EXPECT_EQ(store.getAllLoginInfo().value_or(DeviceList {}).size(), 1u);
    EXPECT_EQ(saves, 1);

    // A scanned ID resets whatever was typed.
    form->readyWithDevID(205);
    EXPECT_EQ(form->tfDevID()->text(), QStringLiteral("205"));
    EXPECT_EQ(form->tfUsername()->text(), QStringLiteral("admin"));
    EXPECT_EQ(form->tfPassword()->text(), QString());

    // The QR button asks the owner for the scanner; the search button for
    // the LAN panel, and the form leaves.
    int qr = 0, search = 0;
    form->setShowQR([&] { ++qr; });
    form->setSearchBlock([&] { ++search; });
    QTest::mouseClick(form->btnQRAdd(), Qt::LeftButton);
    EXPECT_EQ(qr, 1);
    QTest::mouseClick(form->btnSearchWlan(), Qt::LeftButton);
    EXPECT_EQ(search, 1);
    // The form has left its parent, so the root screen no longer deletes it. From here on the
    // delete in TearDown is what frees it.
    EXPECT_EQ(form->parentWidget(), nullptr);
}

// Runs the same form with a logged-in account. The simulated server already holds devices 501 and
// 502 for it, while the local cloud database starts in a new temporary directory, so a case can
// set what the server knows and what is cached independently.
class AddDeviceToAccount : public AddDeviceForm {
public: // the cases' lambdas arrange through the fixture
    void SetUp() override
    {
        AddDeviceForm::SetUp();
        clock.set(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
        // The path comes before the token and timestamp below, so that both are written to this
        // test's own database.
        CLDDatabaseManager::defaultManager().setDatabasePath(dir.filePath(QStringLiteral("cloud.db")).toStdString());
        sim::CloudAccount a;
        a.username = a.mobile = "13800138000";
        a.password = "demo1234";
        userID = world.server->addAccount(a);
        world.server->addDevice(userID, { 501, "admin", "", 0, "" });
        world.server->addDevice(userID, { 502, "admin", "", 0, "" });
        CLDDatabaseManager::defaultManager().updateAccessToken(world.server->issueToken(userID));
        // 1000 is a marker the cases can recognise: it stays 1000 when nothing changed, falls to 0
        // when the whole list is to be fetched, and equals the server's list timestamp after a
        // bind.
        CLDDatabaseManager::defaultManager().updateTimestamp(1000);
        // The base fixture does not set this flag, and its saves end in the local store. Here they
        // go to the account.
        platform::UserDefaults::standard().setBool(UserSettingsKey::userLoginStatus, true);
    }
    // Returns null for an ID that is not cached. It is static, like cache(), so the lambdas in the
    // case table can call it without capturing the fixture.
    static std::shared_ptr<WQDevice> cached(int32_t id)
    {
        return CLDDatabaseManager::defaultManager().deviceWithID(id);
    }
    static void cache(int32_t id)
    {
        auto d = std::make_shared<WQDevice>();
        d->setDevID(id);
        CLDDatabaseManager::defaultManager().addDevices({ d });
    }

    QTemporaryDir dir;
    cloudtest::CloudApiWorld world;
    int64_t userID = 0;
};

TEST_F(AddDeviceToAccount, EveryOutcomeOfTheExistQuestionAndTheBind)
{
    // arrange runs when the form is already open but nothing is typed yet, and check runs once the
    // form is no longer busy.
    struct Case {
        const char *name;
        int32_t id;
        std::function<void(AddDeviceToAccount &)> arrange;
        const char *overlay; // the key of the message, "" when none is checked
        int saves;
        int dismissals;
        std::function<void(AddDeviceToAccount &)> check;
    };
    // The cases share one server and one database, so each has its own ID and the order matters.
    // The first needs the timestamp still at 1000. The later ones spoil the API key and then stop
    // the web server, and no case puts either back, so those that need a working server come
    // before them.
    const Case cases[] = {
        { "held and cached", 501, [](auto &) { cache(501); }, "noticeDeviceExist", 0, 0,
            [](auto &) { EXPECT_EQ(CLDDatabaseManager::defaultManager().timestamp(), 1000); } },
        { "held, not cached", 502, [](auto &) {}, "", 1, 0,
            [](auto &) {
                // The next list load fetches the whole account list.
                EXPECT_EQ(CLDDatabaseManager::defaultManager().timestamp(), 0);
                // The form does not add the record itself, since the list load will bring it. The
                // save block is called here but the dismiss block is not.
                EXPECT_EQ(cached(502), nullptr);
            } },
        { "unknown: bound", 503, [](auto &) {}, "", 1, 1,
            [](AddDeviceToAccount &t) {
                const auto onServer = t.world.server->devices(t.userID);
                EXPECT_TRUE(std::any_of(onServer.begin(), onServer.end(), [](const auto &d) { return d.deviceID == 503; }));
                ASSERT_NE(cached(503), nullptr);
                // 0 marks a record the server has accepted, in contrast to the -1 that case 506
                // expects for one still to be sent.
                EXPECT_EQ(cached(503)->ServerStatu, 0);
                EXPECT_EQ(textOf(cached(503)->strPassword), "pw");
                EXPECT_EQ(CLDDatabaseManager::defaultManager().timestamp(), t.world.server->listTimestamp(t.userID));
            } },
        { "signature refused", 504,
            [](auto &) {
                ShellConfig config = ShellConfig::current();
                config.cloudApiKey = "wrongkey";
                ShellConfig::set(config);
            },
            // Its "noticeAddFail" is up for 0.1 s only: too short to check.
            "", 0, 0, [](auto &) { EXPECT_EQ(cached(504), nullptr); } },
        { "no answer, cached", 505, [](AddDeviceToAccount &t) { cache(505); t.world.http->stop(); }, "noticeDeviceExist",
            0, 0, [](auto &) {} },
        { "no answer: kept for the sync", 506, [](AddDeviceToAccount &t) { t.world.http->stop(); }, "", 1, 1,
            [](auto &) {
                ASSERT_NE(cached(506), nullptr);
                EXPECT_EQ(cached(506)->ServerStatu, -1);
                EXPECT_EQ(textOf(cached(506)->strUsername), "cam");
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openForm();
        // openForm does not reset the counters, and each row states its own totals.
        saves = dismissals = 0;
        c.arrange(*this);
        enter(QString::number(c.id), QStringLiteral("cam"), QStringLiteral("pw"));
        save();
        // No events are processed between the press and this check, so the form has to become busy
        // within the click itself. That is what makes the second press below a press during a
        // running request.
        ASSERT_TRUE(form->isBusy());
        // A second press while the first runs starts nothing.
        save();
        // The message is polled for before the wait for the form to finish, because by then it may
        // already be gone.
        if (c.overlay[0]) {
            EXPECT_TRUE(wqtest::waitUntil([&] { return overlayText() == L(c.overlay); }, 10s)) << c.overlay;
        }
        ASSERT_TRUE(wqtest::waitUntil([&] { return !form->isBusy(); }, 10s));
        EXPECT_EQ(saves, c.saves);
        EXPECT_EQ(dismissals, c.dismissals);
        c.check(*this);
        // The next round's openForm overwrites the pointer, so the form is freed here. Setting it
        // to null keeps TearDown from deleting the last one twice.
        delete form;
        form = nullptr;
    }
    const auto requests = world.server->requests();
    // Cases 501 to 504 each reach the server once. A second press that got through would raise the
    // count above 4.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto &r) { return r.path == "/device/exist"; }),
        4); // one per press, the refused one included; none while the server was down
}

TEST_F(AddDeviceToAccount, ExpiredLoginKeepsTheFormAndAsksForThePassword)
{
    openForm();
    // Tokens expire only on the server and after the launch. The client still holds its stored
    // token, so it learns of the expiry from the reply to the save.
    world.server->expireTokens();
    enter(QStringLiteral("777"), QStringLiteral("cam"), QStringLiteral("secret"));
    save();
    ASSERT_TRUE(wqtest::waitUntil([] { return LoginAlertController::current() != nullptr; }, 10s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return !form->isBusy(); }));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->tfDevID()->text(), QStringLiteral("777"));
    EXPECT_EQ(form->tfPassword()->text(), QStringLiteral("secret"));
    EXPECT_EQ(saves + dismissals, 0);
    EXPECT_EQ(cached(777), nullptr);
    // The alert is reached through a static accessor and not owned by the fixture, so it is closed
    // here before the teardown.
    LoginAlertController::current()->cancelButtonPressed();
}

TEST_F(AddDeviceForm, PicturesInEachLanguage)
{
    for (const char *language : { "en", "cn" }) {
        // The language is loaded before the form is built, so that its texts are made in that
        // language.
        ASSERT_TRUE(Localization::load(QString::fromLatin1(language)));
        // In the first round the pointer is null and this does nothing. In the second it frees the
        // English form before openForm replaces it.
        delete form;
        openForm();
        form->readyWithDevID(1234567);
        // Lets pending layout and paint events run, so the picture shows the finished form.
        QCoreApplication::processEvents();
        EXPECT_FALSE(wqtest::saveScreenPicture(delegate->window(), std::string("device-add-form-") + language).empty());
    }
}
