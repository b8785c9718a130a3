// The device entry screens: the checks every entry runs, the field length
// limits, the device modify panel and the record edit screen, driven through
// typed keys and clicks as a user would.
#include "WQSDK/connect/WQDevice.h"
#include "app/config/DevicePWDModefyView.h"
#include "app/devices/DeviceEntryRules.h"
#include "app/devices/UIWQDeviceModifyView.h"
#include "app/devices/WQDeviceEditViewController.h"
#include "app/widgets/Localization.h"
#include "app/widgets/TextLengthLimit.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewLayout.h"
#include "platform/NotificationCenter.h"
#include "tests/app/widgets/ShownAlert.h"
#include "tests/app/widgets/WidgetTestHelpers.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WholeTexts.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <optional>
#include <vector>

namespace {

// Records what the screens hand over.
struct RecordingDelegate : SaveWQDeviceDelegate, SaveServerInfoDelegate {
    // Both save calls append here, so a test sees how many saves came and with what values, but
    // not which of the two calls brought them. Tests assert the size first, because indexing an
    // empty vector is undefined.
    std::vector<SavedDeviceEntry> saved;
    int cancels = 0;
    bool SaveWQDevice(const SavedDeviceEntry &entry) override
    {
        saved.push_back(entry);
        return true;
    }
    bool SaveServerInfo(const SavedDeviceEntry &entry) override
    {
        saved.push_back(entry);
        return true;
    }
    bool SaveCancel() override
    {
        ++cancels;
        return true;
    }
    // Part of the interface that none of these tests check, so calls are dropped without a trace.
    void ModifyWQDevice(const std::shared_ptr<WQDevice> &) override {}
};

// A record that passes the entry checks as it stands, so a test changes only what it is about. The
// record number 7 and the device ID 1234567 differ so that a mix-up shows. Port 5656 is not the
// default 8800, which tells a kept port from a substituted one, while the empty server makes a
// save take the default address.
std::shared_ptr<WQDevice> sampleDevice()
{
    auto device = std::make_shared<WQDevice>();
    device->nID = 7;
    device->setDevID(1234567);
    device->strName = "Porch";
    device->strServer = "";
    device->nPort = 5656;
    device->strUsername = "admin";
    device->strPassword = "secret";
    return device;
}

// The notice the entry checks show, when one is up; closes it.
std::optional<QString> takeNotice()
{
    // Taking the alert also clears it, so a second call without a new notice gives nullopt.
    // Comparing that with an expected text fails, which means a missing notice cannot pass as a
    // matching one.
    const auto shown = widgetstest::takeShownAlert();
    return shown ? std::optional<QString>(shown->second) : std::nullopt;
}

// Compares member by member so that a failure names the value that differs. The order is the one
// in which the tests list values in their braced expectations: kind, ID, name, device ID, server,
// port, user, password, index, flag.
void expectEntry(const SavedDeviceEntry &actual, const SavedDeviceEntry &expected)
{
    EXPECT_EQ(actual.kind, expected.kind);
    EXPECT_EQ(actual.ID, expected.ID);
    EXPECT_EQ(actual.Name, expected.Name);
    EXPECT_EQ(actual.DevID, expected.DevID);
    EXPECT_EQ(actual.Server, expected.Server);
    EXPECT_EQ(actual.Port, expected.Port);
    EXPECT_EQ(actual.Username, expected.Username);
    EXPECT_EQ(actual.Password, expected.Password);
    EXPECT_EQ(actual.index, expected.index);
    EXPECT_EQ(actual.flag, expected.flag);
}

// Replaces a field's text through key events, as setText would not be held by the length limit.
// Selecting all first lets a single Backspace empty the field; with an empty text no further keys
// follow and the field stays empty.
void retype(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

} // namespace

// The table fixes the order of the checks: a missing ID is reported before a missing user name,
// and so is a malformed one, as "12a" with no user shows. Only an ID that is present and valid
// lets the user name check speak.
TEST(DeviceEntryRules, ChecksRunInOrderAndRefuseIdsThatNameNoDevice)
{
    struct Case {
        const char *id;
        const char *user;
        const char *notice; // empty: accepted
        // Compared for accepted rows only; the 0 in refused rows is a filler.
        int32_t devID;
    };
    // Only plain digits count, so the space and plus sign that QString::toInt would let through
    // are refused. Zero is refused however many digits write it. 2147483647 is the largest int32_t
    // and passes, one more does not, and the 23-digit row would overflow 64 bits as well.
    const Case cases[] = {
        { "", "", "noticeMsgDevIDIsNull", 0 },
        { "", "admin", "noticeMsgDevIDIsNull", 0 },
        { "12a", "", "noticeDeviceIDNotRight", 0 },
        { " 12", "admin", "noticeDeviceIDNotRight", 0 },
        { "+12", "admin", "noticeDeviceIDNotRight", 0 },
        { "-5", "admin", "noticeDeviceIDNotRight", 0 },
        { "0", "admin", "noticeDeviceIDNotRight", 0 },
        { "0000", "admin", "noticeDeviceIDNotRight", 0 },
        { "2147483648", "admin", "noticeDeviceIDNotRight", 0 },
        { "99999999999999999999999", "admin", "noticeDeviceIDNotRight", 0 },
        { "12", "", "noticeMsgUsernameIsNull", 0 },
        { "2147483647", "admin", "", 2147483647 },
        { "007", "u", "", 7 },
    };
    for (const Case &c : cases) {
        const auto checked = DeviceEntryRules::check(QString::fromUtf8(c.id), QString::fromUtf8(c.user));
        EXPECT_EQ(checked.noticeKey, QString::fromUtf8(c.notice)) << c.id << " / " << c.user;
        if (checked.noticeKey.isEmpty()) {
            EXPECT_EQ(checked.devID, c.devID) << c.id;
        }
    }
    // Defaults replace empty text only; a host name or port that was typed comes back unchanged.
    EXPECT_EQ(DeviceEntryRules::serverOrDefault(QString()), QStringLiteral("192.168.1.1"));
    EXPECT_EQ(DeviceEntryRules::serverOrDefault(QStringLiteral("cam.local")), QStringLiteral("cam.local"));
    EXPECT_EQ(DeviceEntryRules::portOrDefault(QString()), 8800);
    EXPECT_EQ(DeviceEntryRules::portOrDefault(QStringLiteral("9000")), 9000);
}

TEST(TextLengthLimit, CountsTheResultingTextAndAlwaysAllowsDeleting)
{
    auto window = widgetstest::phoneWindow();
    auto *field = new QLineEdit(window.get());
    TextLengthLimit::apply(field, 16);
    field->show();
    field->setFocus();

    // Twenty keys are sent one by one. The first 16 fit and the last four are refused singly, so
    // the text keeps its beginning.
    QTest::keyClicks(field, QStringLiteral("12345678901234567890"));
    EXPECT_EQ(field->text(), QStringLiteral("1234567890123456"));

    // A paste that would pass the limit is refused whole.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("123456789012345"));
    // insert() makes one edit at the cursor. 15 + 2 = 17 passes the limit of 16, so neither
    // character goes in, while the single character after it reaches exactly 16 and is taken.
    field->insert(QStringLiteral("67"));
    EXPECT_EQ(field->text(), QStringLiteral("123456789012345"));
    field->insert(QStringLiteral("6"));
    EXPECT_EQ(field->text(), QStringLiteral("1234567890123456"));

    // A text the program set past the limit can still be shortened, and not
    // lengthened.
    field->setText(QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    // The cursor goes to the end so that Backspace removes the "z". That leaves 25 characters,
    // still above 16, yet the edit is allowed because it shortens the text; typing the "z" again
    // would make it longer and is refused.
    field->end(false);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("abcdefghijklmnopqrstuvwxy"));
    QTest::keyClicks(field, QStringLiteral("z"));
    EXPECT_EQ(field->text(), QStringLiteral("abcdefghijklmnopqrstuvwxy"));
}

// The window owns the panel as its parent, so tests hold a plain pointer. Members are destroyed in
// reverse order: the window and its panel go first, while the delegate and the counter that the
// panel refers to still exist.
class DeviceModifyPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Language and screen size are set without any object, so another test may have left them
        // different. Both are settled before the panel is built.
        ASSERT_TRUE(Localization::load(QStringLiteral("en")));
        ViewLayout::setScreenSize(QSizeF(widgetstest::kPhoneWidth, widgetstest::kPhoneHeight));
        window = widgetstest::phoneWindow();
        panel = new UIWQDeviceModifyView(window.get());
        panel->setAddDelegate(&delegate);
        // The block only counts. The panel therefore stays on screen after it asks to be closed,
        // and a test can go on clicking it.
        panel->setDismissBlock([this] { ++dismissals; });
    }
    // Loads the record before the panel gets its size and is shown. A test may call this
    // repeatedly on the same panel, each call replacing the record, index and flag of the one
    // before.
    void open(const std::shared_ptr<WQDevice> &device, int32_t index, int32_t flag)
    {
        panel->setModifyDeviceInfo(device, index, flag);
        panel->setGeometry(window->rect());
        panel->show();
    }

    RecordingDelegate delegate;
    int dismissals = 0;
    std::unique_ptr<QWidget> window;
    UIWQDeviceModifyView *panel = nullptr;
};

// The device ID cannot be edited here: it stands in the title and in a label while its field stays
// hidden, and the save takes it from the record.
TEST_F(DeviceModifyPanel, TypedValuesReachTheDelegateWithTheDefaults)
{
    open(sampleDevice(), 3, 1002);
    EXPECT_EQ(panel->lblTitle()->text(), QStringLiteral("%1 (1234567)").arg(L("titleModify")));
    EXPECT_EQ(panel->lblDevID()->text(), QStringLiteral("%1 1234567").arg(L("lblDevID")));
    EXPECT_EQ(panel->tfPassword()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(panel->tfDevID()->isVisible());

    retype(panel->tfName(), QStringLiteral("Garden gate"));
    retype(panel->tfUsername(), QStringLiteral("viewer"));
    retype(panel->tfPassword(), QString());
    QTest::mouseClick(panel->btnSave(), Qt::LeftButton);

    // Index 3 comes back as it was passed in, but the flag of the entry is 0 although the panel
    // was opened with 1002. The edit screen differs in this and hands its flag on.
    ASSERT_EQ(delegate.saved.size(), 1u);
    // The stored server was empty; an empty password is kept.
    expectEntry(delegate.saved[0],
        { 101, 7, QStringLiteral("Garden gate"), 1234567, QStringLiteral("192.168.1.1"), 5656,
            QStringLiteral("viewer"), QString(), 3, 0 });
    EXPECT_EQ(dismissals, 0); // the owner closes the panel, not the save
    EXPECT_FALSE(takeNotice());

    // Typing is held to 31 characters.
    retype(panel->tfName(), QString(40, QLatin1Char('n')));
    EXPECT_EQ(panel->tfName()->text().size(), 31);
}

TEST_F(DeviceModifyPanel, EntryChecksShowTheirNoticeAndSaveNothing)
{
    struct Case {
        // Spoils one value of the record before it is loaded, since the panel has no visible field
        // in which a wrong ID could be typed.
        std::function<void(WQDevice &)> change;
        const char *notice;
    };
    const Case cases[] = {
        { [](WQDevice &d) { d.strUsername = ""; }, "noticeMsgUsernameIsNull" },
        { [](WQDevice &d) { d.setDevID(0); }, "noticeDeviceIDNotRight" },
        { [](WQDevice &d) { d.setDevID(-4); }, "noticeDeviceIDNotRight" },
    };
    for (const Case &c : cases) {
        auto device = sampleDevice();
        c.change(*device);
        open(device, 0, 1002);
        QTest::mouseClick(panel->btnSave(), Qt::LeftButton);
        // Reading the notice also closes it, which must happen before the next round opens the
        // same panel again.
        EXPECT_EQ(takeNotice(), L(c.notice)) << c.notice;
    }
    EXPECT_TRUE(delegate.saved.empty());
}

TEST_F(DeviceModifyPanel, AccountButtonFollowsTheFlagAndTheAccountChangeClosesThePanel)
{
    // Flag 1006 disables the account button and 1002 enables it. Opening the same panel a second
    // time shows that the button recovers, and it also sets up the double load needed below.
    open(sampleDevice(), 0, 1006);
    EXPECT_FALSE(panel->btnModify()->isEnabled());
    open(sampleDevice(), 0, 1002);
    EXPECT_TRUE(panel->btnModify()->isEnabled());

    // Loaded twice, the panel still closes once per change.
    QTest::mouseClick(panel->btnModify(), Qt::LeftButton);
    auto *page = qobject_cast<DevicePWDModefyView *>(panel->PWDmodifyView());
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->isVisible());
    EXPECT_EQ(page->device()->NDevID(), 1234567);
    // The page's report is raised directly instead of filling in its form. The closing may arrive
    // later through the event loop, hence the wait; the extra round of events after it would bring
    // out a second closing if both loads had left a listener behind.
    page->accountChanged();
    ASSERT_TRUE(wqtest::waitUntil([&] { return dismissals > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(dismissals, 1);

    // Closed, the panel no longer listens.
    platform::NotificationCenter::defaultCenter().post("MODIFY_PWD_SUCCESS");
    QCoreApplication::processEvents();
    EXPECT_EQ(dismissals, 1);

    // The back button closes it as well.
    QTest::mouseClick(panel->btnExit(), Qt::LeftButton);
    EXPECT_EQ(dismissals, 2);
}

TEST_F(DeviceModifyPanel, NullDeviceChangesNothingAndIdZeroTitlesModify)
{
    open(sampleDevice(), 2, 1002);
    // Null is refused as a whole: the call returns false, the index stays 2 instead of becoming 9,
    // and the fields keep the earlier record.
    EXPECT_FALSE(panel->setModifyDeviceInfo(nullptr, 9, 1002));
    EXPECT_EQ(panel->m_nIndex(), 2);
    EXPECT_EQ(panel->tfName()->text(), QStringLiteral("Porch"));

    auto device = sampleDevice();
    device->setDevID(0);
    open(device, 0, 1002);
    // Growing the visible panel by one pixel sends it a resize event, so the title is read as it
    // stands after layout. With ID 0 it is the plain modify text, with no number in brackets.
    panel->resize(panel->width(), panel->height() + 1); // a layout pass
    EXPECT_EQ(panel->lblTitle()->text(), L("btnModify"));
}

TEST_F(DeviceModifyPanel, PicturesInEachLanguage)
{
    for (const char *language : { "en", "cn" }) {
        ASSERT_TRUE(Localization::load(QString::fromLatin1(language)));
        // Each language gets a panel built after the load. Deleting a child takes it out of the
        // window's list, so the window does not delete it again. The new panel has no delegate or
        // dismiss block, which is enough as nothing is clicked.
        delete panel;
        panel = new UIWQDeviceModifyView(window.get());
        open(sampleDevice(), 0, 1002);
        QCoreApplication::processEvents();
        // The rows' labels are one kind: one size, one line each, and each
        // field (the password's dots too) starts right of its label.
        const std::pair<const char *, QLineEdit *> rows[] = { { "lblRName", panel->tfName() },
            { "lblUsername", panel->tfUsername() }, { "lblLPassword", panel->tfPassword() } };
        for (const auto &[key, field] : rows) {
            // The row labels are found by their text in the current language. Hidden labels are
            // skipped, and a missing label stops the test before it is dereferenced.
            const UILabel *label = nullptr;
            for (const UILabel *l : panel->findChildren<UILabel *>())
                if (l->text() == L(key) && l->isVisibleTo(panel))
                    label = l;
            ASSERT_NE(label, nullptr) << key;
            EXPECT_EQ(label->drawnLines().size(), 1) << key;
            EXPECT_GT(field->geometry().left(), label->geometry().right()) << key;
        }
        EXPECT_FALSE(panel->tfPassword()->text().isEmpty());
        const wqtest::TextRules kinds { .oneSize = {
            { "row labels", { L("lblRName").toStdString(), L("lblUsername").toStdString(),
                                L("lblLPassword").toStdString() }, 16 } } };
        EXPECT_FALSE(wqtest::saveScreenPicture(window.get(), std::string("device-modify-panel-") + language, kinds).empty());
    }
    // The loaded language outlives the test, so English is put back for those that follow.
    Localization::load(QStringLiteral("en"));
}

// Ownership and destruction order are as in the panel's fixture. This screen reports its closing
// through a signal instead of a block.
class DeviceEditScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Localization::load(QStringLiteral("en")));
        window = widgetstest::phoneWindow();
        screen = new WQDeviceEditViewController(window.get());
        screen->setAddDelegate(&delegate);
        connect();
    }
    // Called once for the screen that SetUp builds; a second call on the same screen would count
    // each dismissal twice. The connection ends when the screen is destroyed.
    void connect()
    {
        QObject::connect(screen, &WQDeviceEditViewController::dismissed, [this] { ++dismissals; });
    }
    // Fills and lays out the same screen anew on each call. The final show() matters in later
    // rounds, because a screen loaded with 1002 or 1003 hides itself when it closes.
    void load(const std::shared_ptr<WQDevice> &device, int32_t index, int32_t flag)
    {
        screen->setModifyDeviceInfo(device, index, flag);
        screen->initInterface(QRectF(window->rect()));
        screen->show();
    }

    RecordingDelegate delegate;
    int dismissals = 0;
    std::unique_ptr<QWidget> window;
    WQDeviceEditViewController *screen = nullptr;
};

TEST_F(DeviceEditScreen, EmbeddedSaveHandsOverTypedValuesAndStaysUp)
{
    load(sampleDevice(), 4, 0);
    EXPECT_EQ(screen->tfDevID()->text(), QStringLiteral("1234567"));
    EXPECT_EQ(screen->tfPort()->text(), QStringLiteral("5656"));
    EXPECT_EQ(screen->lblTitle()->text(), QStringLiteral("%1 (1234567)").arg(L("titleModify")));

    // Unlike the panel, this screen lets the user edit the device ID, so the typed 00042 reaches
    // the delegate as 42 in place of 1234567. The record number stays 7.
    retype(screen->tfDevID(), QStringLiteral("00042"));
    retype(screen->tfName(), QStringLiteral("Shed"));
    retype(screen->tfServer(), QString());
    retype(screen->tfPort(), QString());
    retype(screen->tfUsername(), QStringLiteral("root"));
    retype(screen->tfPassword(), QStringLiteral("p&ss"));
    QTest::mouseClick(screen->btnSave(), Qt::LeftButton);

    ASSERT_EQ(delegate.saved.size(), 1u);
    // Leading zeros dropped; empty server and port take the defaults.
    expectEntry(delegate.saved[0],
        { 101, 7, QStringLiteral("Shed"), 42, QStringLiteral("192.168.1.1"), 8800, QStringLiteral("root"),
            QStringLiteral("p&ss"), 4, 0 });
    EXPECT_TRUE(screen->isVisible());
    // The password field was typed in last and had the focus; saving takes it away even though the
    // screen stays up.
    EXPECT_FALSE(screen->tfPassword()->hasFocus());

    // Device ID and port are held to 16 characters, the rest to 31.
    retype(screen->tfPort(), QString(20, QLatin1Char('9')));
    EXPECT_EQ(screen->tfPort()->text().size(), 16);
    retype(screen->tfServer(), QString(40, QLatin1Char('s')));
    EXPECT_EQ(screen->tfServer()->text().size(), 31);
}

TEST_F(DeviceEditScreen, CancelAndSaveByMode)
{
    // Flag 0 is the embedded mode: cancelling tells the delegate and leaves the screen up, with no
    // dismissal.
    load(sampleDevice(), 0, 0);
    QTest::mouseClick(screen->btnCancel(), Qt::LeftButton);
    EXPECT_EQ(delegate.cancels, 1);
    EXPECT_EQ(dismissals, 0);
    EXPECT_TRUE(screen->isVisible());

    load(sampleDevice(), 0, 1002);
    QTest::mouseClick(screen->btnCancel(), Qt::LeftButton);
    EXPECT_EQ(delegate.cancels, 1); // presented: closes without telling
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(screen->isVisible());

    // Flag 1003 is presented as well, and saving does both: the entry goes to the delegate with
    // its flag, and the screen closes, taking the dismissals from 1 to 2.
    load(sampleDevice(), 1, 1003);
    QTest::mouseClick(screen->btnSave(), Qt::LeftButton);
    EXPECT_EQ(delegate.saved.size(), 1u);
    EXPECT_EQ(delegate.saved.back().flag, 1003);
    EXPECT_EQ(dismissals, 2);

    // A refused entry keeps the screen and the typed values.
    load(sampleDevice(), 1, 1003);
    // A space between digits makes the ID invalid, so the save stops before the delegate. Both
    // counters keep their values from the accepted save above.
    retype(screen->tfDevID(), QStringLiteral("12 34"));
    QTest::mouseClick(screen->btnSave(), Qt::LeftButton);
    EXPECT_EQ(takeNotice(), L("noticeDeviceIDNotRight"));
    EXPECT_EQ(screen->tfDevID()->text(), QStringLiteral("12 34"));
    EXPECT_EQ(dismissals, 2);
    EXPECT_EQ(delegate.saved.size(), 1u);
}

TEST_F(DeviceEditScreen, ASecondRecordReplacesEveryField)
{
    load(sampleDevice(), 1, 0);
    // Name and password are left unset so that they must overwrite "Porch" and "secret" with empty
    // text; a load that skipped empty values would leave the first record's password on screen.
    auto other = std::make_shared<WQDevice>();
    other->nID = 9;
    other->setDevID(88);
    other->strServer = "10.1.2.3";
    other->nPort = 6000;
    other->strUsername = "guest";
    load(other, 5, 1002);
    EXPECT_EQ(screen->tfDevID()->text(), QStringLiteral("88"));
    EXPECT_EQ(screen->tfName()->text(), QString());
    EXPECT_EQ(screen->tfServer()->text(), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(screen->tfPort()->text(), QStringLiteral("6000"));
    EXPECT_EQ(screen->tfUsername()->text(), QStringLiteral("guest"));
    EXPECT_EQ(screen->tfPassword()->text(), QString());
    EXPECT_EQ(screen->lblTitle()->text(), QStringLiteral("%1 (88)").arg(L("titleModify")));
    // The entry is accepted with no name and no password, as only the ID and the user name are
    // required. Its record number, index and flag must all come from the second load.
    QTest::mouseClick(screen->btnSave(), Qt::LeftButton);
    ASSERT_EQ(delegate.saved.size(), 1u);
    EXPECT_EQ(delegate.saved[0].ID, 9);
    EXPECT_EQ(delegate.saved[0].index, 5);
    EXPECT_EQ(delegate.saved[0].flag, 1002);
}

TEST_F(DeviceEditScreen, PicturesInEachLanguage)
{
    for (const char *language : { "en", "cn" }) {
        ASSERT_TRUE(Localization::load(QString::fromLatin1(language)));
        // The screen is rebuilt after the language is loaded. The new one has neither delegate nor
        // signal connection, since this test only draws it.
        delete screen;
        screen = new WQDeviceEditViewController(window.get());
        load(sampleDevice(), 0, 0);
        QCoreApplication::processEvents();
        EXPECT_FALSE(wqtest::saveScreenPicture(window.get(), std::string("device-record-edit-") + language).empty());
    }
    Localization::load(QStringLiteral("en"));
}
