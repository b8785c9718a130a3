// The alarm message list against the simulated alarm server on loopback,
// through the real alarm-server client and the real local store (checked
// with the sqlite3 program): the openings and what they read, new messages
// on top with the notice, one row and one stored row per message, a reply
// of another device's messages, a refusal while the device had unread
// messages, the history fetch with its store fallback, titles, rows, the
// picture panel with the full picture fetched and saved. Pictures of the
// list, the notice and the panel in English and Chinese.
#include "app/alarmlist/AlarmDeviceCells.h"
#include "app/alarmlist/AlarmMessageListViewController.h"
#include "app/alarmlist/AlarmMsgTableViewCell.h"
#include "app/alarms/AlarmServerClient.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/ActivityIndicatorView.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "platform/Dispatch.h"
#include "platform/PhotoAlbum.h"
#include "sim/AlarmServer.h"
#include "sim/HttpServer.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/support/SqliteCli.h"

#include "WQSDK/connect/SdkSettings.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The SQL in the tests spells this id out as dev_id=20001, so a change here has to be made in
// those queries too.
constexpr int32_t kDoor = 20001;
// No device or account is made for this id; it appears just in the replies that the misroute flag
// rewrites.
constexpr int32_t kOther = 20002;

// The red part of the outer colour is 40. The full-picture test relies on that: it looks for a red
// value above 150 to tell a drawn rectangle from the picture beneath it.
QImage picture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(40, 90, 140));
    p.fillRect(QRect(w / 4, h / 4, w / 2, h / 2), QColor(200, 180, 60));
    return image;
}

std::string base64Png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64().toStdString();
}

// Each test gets its own simulated server, emptied local tables and a screen already presented.
// Results arrive asynchronously, so the helpers follow one pattern: read deliveredResults(), start
// the action, then wait until the count has grown.
class AlarmMessageListTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        alarm = std::make_shared<sim::AlarmServer>();
        // The server's own answers, except that a test may have the message
        // lists name another device (a reply that went astray).
        http = std::make_unique<sim::HttpServer>(
            [inner = alarm->handler(), misroute = misroute](const sim::HttpRequest &request) {
                // The real handler answers first and just dev_id is changed afterwards, so a
                // misrouted reply still has the ids, times and pictures of the asked device's
                // messages.
                sim::HttpReply reply = inner(request);
                if (*misroute && request.path.find("AlarmGetMessageList") != std::string::npos) {
                    // With exceptions turned off, a body that does not parse gives a discarded
                    // value. is_object() is then false and the loop over the messages is skipped.
                    json body = json::parse(reply.body, nullptr, false);
                    if (body.is_object() && body.contains("value"))
                        for (json &e : body["value"])
                            e["dev_id"] = kOther;
                    reply.body = body.dump();
                }
                return reply;
            },
            "alarm");
        std::string why;
        // Port 0 leaves the choice of a free port to the system. The server therefore has to be
        // started before http->port() is read into the settings below.
        ASSERT_TRUE(http->start({ "127.0.0.1" }, 0, &why)) << why;
        SdkSettings s;
        s.alarmServer = s.alarmRecServer1 = s.alarmRecServer2 = "127.0.0.1";
        s.alarmPort = http->port();
        SdkSettings::set(s);
        AlarmServerSettings a;
        // These limits stay well under the 20 seconds of waitForDelivery(), so a request that
        // times out can still be seen as a delivered failure instead of failing the wait.
        a.countTimeout = a.listTimeout = a.longTimeout = 5s;
        AlarmServerSettings::set(a);
        launch();
        // Both tables start empty, because several tests compare exact row counts, one of them
        // over the whole of alarm_info.
        ASSERT_TRUE(db.CleanLoginInfo());
        ASSERT_TRUE(db.cleanAlarmInfo());
        delegate->window()->show();
        // isVisible() is true for a widget only when its ancestors are shown as well, so the
        // visibility checks in the tests need the window to be up first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->window()));
        // Kept by a parent of its own, as the tab screen keeps it, so that
        // it outlives its dismissal.
        holder = std::make_unique<QWidget>();
        screen = new AlarmMessageListViewController(holder.get());
        Presenter::present(screen, false);
    }
    void TearDown() override
    {
        // The QPointer is null if the screen is already gone, which rules out a second delete.
        // Deleting the screen before the holder also takes it out of its parent's children.
        if (screen)
            delete screen.data();
        holder.reset();
        // Dispatched work has to finish while the server and the settings still exist; otherwise a
        // late task would run against a stopped server or reset settings.
        EXPECT_TRUE(platform::Dispatch::waitForIdle(20s));
        platform::PhotoAlbum::setPicturesFolder({});
        // Two tests have stopped the server themselves by now, so this can be the second stop() on
        // the same object.
        http->stop();
        SdkSettings::reset();
        AlarmServerSettings::reset();
        ShellTest::TearDown();
    }

    // A device of the local list and an account of the server.
    std::shared_ptr<WQDevice> device(int32_t id, const std::string &name, int64_t lastGet = 0, int64_t lastFresh = 0,
        int32_t unread = 0)
    {
        // The same values go to three places: the returned object, the local store and the
        // server's accounts. The password contains & and =, which have a meaning in URL-encoded
        // data, so it also has to survive the way to the server unchanged.
        auto d = std::make_shared<WQDevice>();
        d->setDevID(id);
        d->strName = name;
        d->strUsername = std::string("admin");
        d->strPassword = std::string("pw&=") + std::to_string(id);
        d->lLastGetTime = lastGet;
        d->lLastFreshTime = lastFresh;
        d->nAlarmMsgCount = unread;
        EXPECT_TRUE(db.addLoginInfo(*d));
        // The order differs from this helper's own parameters: the store takes the fresh time
        // before the get time. Swapped values would show up just in tests where the two differ,
        // such as 2000 and 9000.
        EXPECT_TRUE(db.updateDeviceAlarmInfoDevID(id, unread, lastFresh, lastGet, d->strUsername, d->strPassword));
        alarm->addAccount({ id, "admin", *d->strPassword });
        return d;
    }
    // A message on the server; returns its id.
    int32_t served(int32_t devId, int64_t time, int32_t id = 0, int32_t type = 200)
    {
        // An id of 0 lets the server number the message, so several calls without an id give
        // separate messages. Passing an id makes it possible to serve the same message twice.
        sim::AlarmRecord r;
        r.id = id;
        r.devId = devId;
        r.alarmType = type;
        r.lastFreshTime = time;
        // This is display text and takes just the seconds from the time: 7000 % 60 gives
        // "10:00:40". The tests check order by lastFreshTime, which comes back as llAlarmTime.
        r.alarmTime = "2026-12-16 10:00:" + std::to_string(time % 60);
        r.alarmImage = sim::AlarmServer::kSamplePictureBase64;
        return alarm->addMessage(r);
    }
    // A message in the local store.
    void stored(int32_t devId, int32_t id, int64_t time, const QImage &image = {}, int32_t type = 200)
    {
        AlarmMessage m;
        m.nDevID = devId;
        m.nSaveID = id;
        m.nAlarmType = type;
        m.nAlarmLevel = 1;
        m.llAlarmTime = time;
        // The text carries the time so that a test can recognise the record in the picture panel,
        // as with "stored 2000".
        m.strAccureTime = "stored " + std::to_string(time);
        m.imageData = image;
        ASSERT_TRUE(db.addAlarmInfo(m));
    }

    void waitForDelivery(int before)
    {
        // The caller must read the count before it starts the action, or a quick result would
        // already be included and the wait would run out. A failed ASSERT here leaves just this
        // helper; the test itself goes on.
        ASSERT_TRUE(wqtest::waitUntil([&] { return screen->deliveredResults() > before; }, 20s));
    }
    void show(const std::shared_ptr<WQDevice> &d)
    {
        const int before = screen->deliveredResults();
        screen->ShowAlarmMessageList(d);
        waitForDelivery(before);
    }
    void refresh()
    {
        const int before = screen->deliveredResults();
        QTest::mouseClick(screen->btnRefreshAlarmMsg(), Qt::LeftButton);
        waitForDelivery(before);
    }
    void pullUp()
    {
        const int before = screen->deliveredResults();
        // Calls the fetch directly instead of scrolling. Afterwards the search flag and the footer
        // must both be back to rest, whether the messages came from the server or from the store.
        screen->StartGetMoreHistoryMessage();
        waitForDelivery(before);
        EXPECT_FALSE(screen->isSearching());
        EXPECT_FALSE(screen->footerLabel()->isVisible());
    }

    std::vector<int64_t> times() const
    {
        // The order is that of the list, top row first, so comparing this vector checks the
        // sorting and the content together.
        std::vector<int64_t> out;
        for (const auto &m : screen->alarmMessageArray())
            out.push_back(m->llAlarmTime);
        return out;
    }
    int toastCount(const char *key) const
    {
        int n = 0;
        // The text is compared in the language loaded at the moment of the call. A toast made
        // before a language change is therefore no longer counted.
        for (ToastView *t : delegate->window()->findChildren<ToastView *>())
            n += t->text() == L(key);
        return n;
    }
    void clearToasts()
    {
        // Deleted at once and not with deleteLater(), so a count taken right after this is zero
        // without running the event loop.
        for (ToastView *t : delegate->window()->findChildren<ToastView *>())
            delete t;
    }
    // The sqlite3 program puts | between columns and ends each row with a line break, hence
    // expected values such as "0|8000|8000\n".
    std::string sql(const std::string &query) { return wqtest::sqliteCli(db.dataFilePath(), query); }
    std::vector<json> listRequests() const
    {
        std::vector<json> out;
        for (const auto &r : alarm->requests())
            if (r.operation == "AlarmGetMessageList")
                out.push_back(r.param);
        return out;
    }
    void savePictures(const std::string &name, const std::function<void()> &again = {},
        const wqtest::TextRules &rules = {})
    {
        clearToasts();
        // English comes last and stays loaded, so later comparisons through L() are made in
        // English.
        for (const char *language : { "cn", "en" }) {
            Localization::load(QLatin1String(language));
            screen->refreshTexts();
            // Texts set before the language change may still be in the old language. The callback
            // brings the wanted state about again, once for each language.
            if (again)
                again();
            QTest::qWait(30);
            EXPECT_FALSE(wqtest::saveScreenPicture(delegate->window(), name + "-" + language, rules).empty());
        }
    }

    DataBaseManager db;
    std::shared_ptr<sim::AlarmServer> alarm;
    // Shared with the server's handler, which keeps its own copy of the pointer. Being atomic, it
    // can be switched by a test while the server is answering.
    std::shared_ptr<std::atomic<bool>> misroute = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<sim::HttpServer> http;
    std::unique_ptr<QWidget> holder;
    QPointer<AlarmMessageListViewController> screen;
};

} // namespace

TEST_F(AlarmMessageListTest, OpeningShowsTheStoredFirstAndOpeningTheSameDeviceAgainStartsEmpty)
{
    // The last fetch at 5000 divides the messages: 3000 and 4000 are read from the store on
    // opening, 6000 is left out although it is stored, and 7000 and 8000 come from the server.
    const auto door = device(kDoor, "Door", 5000, 5000);
    stored(kDoor, 901, 3000);
    stored(kDoor, 902, 4000);
    stored(kDoor, 903, 6000); // newer than the last fetch: the server's to bring
    served(kDoor, 7000);
    served(kDoor, 8000);

    screen->ShowAlarmMessageList(door);
    // The store's messages older than the last fetch, before any answer.
    EXPECT_EQ(times(), (std::vector<int64_t> { 4000, 3000 }));
    EXPECT_EQ(screen->lblTitle()->text(), "Door (2)");
    // The checks above have shown that no answer is in yet, so the count read here is still the
    // one from before the delivery.
    const int before = screen->deliveredResults();
    waitForDelivery(before);
    EXPECT_EQ(times(), (std::vector<int64_t> { 8000, 7000, 4000, 3000 }));
    EXPECT_EQ(screen->lblTitle()->text(), "Door (4)");
    EXPECT_EQ(listRequests().back()["last_fresh_time"], 5000);
    EXPECT_EQ(screen->lLastGetTime(), 8000);
    EXPECT_EQ(screen->lBackGetEndTime(), 7000) << "raised to the oldest fetched";
    // The unread count is cleared and both times move to 8000, the newest message fetched.
    EXPECT_EQ(sql("select msg_count, last_fresh_time, last_get_time from device_info where dev_id=20001;"),
        "0|8000|8000\n");
    // Three stored by the test and two fetched. Message 903 counts here although the list does not
    // show it.
    EXPECT_EQ(sql("select count(*) from alarm_info where dev_id=20001;"), "5\n");
    EXPECT_FALSE(screen->activityIndicatorView()->isVisible());

    // Back: the list empties and the tab screen is told.
    QTest::mouseClick(screen->btnBack(), Qt::LeftButton);
    EXPECT_TRUE(screen->alarmMessageArray().empty());
    EXPECT_FALSE(screen->isRunning());
    EXPECT_FALSE(Presenter::isPresented(screen));

    // The same device again: no store read; only what the fetch brings.
    Presenter::present(screen, false);
    // The opening takes its start from the device object passed in, so the object is moved on by
    // hand; the fetch then brings just the message at 9000.
    door->lLastGetTime = 8000;
    served(kDoor, 9000);
    screen->ShowAlarmMessageList(door);
    EXPECT_TRUE(screen->alarmMessageArray().empty());
    EXPECT_EQ(screen->lblTitle()->text(), "Door");
    waitForDelivery(screen->deliveredResults());
    EXPECT_EQ(times(), std::vector<int64_t> { 9000 });

    // A device without a name shows its ID.
    auto bare = device(1234, "");
    show(bare);
    EXPECT_EQ(screen->lblTitle()->text(), "1234");
    EXPECT_EQ(toastCount("noticeNoNewMsg"), 1);
}

TEST_F(AlarmMessageListTest, NewMessagesGoOnTopAndTheNoticeShowsOnlyWhenRowZeroIsOutOfSight)
{
    const auto door = device(kDoor, "Door", 100000, 100000);
    // Times from 1000 to 1090 lie before the last fetch at 100000, so the opening reads all ten
    // from the store and the server has nothing to add.
    for (int i = 0; i < 10; ++i)
        stored(kDoor, 100 + i, 1000 + i * 10, picture(64, 48));
    show(door);
    ASSERT_EQ(screen->alarmMessageArray().size(), 10u);
    const int rowHeight = AlarmMessageListViewController::rowHeightForTableHeight(screen->tvMessageList()->height());
    // Scrolling by four whole rows puts row zero out of sight, which is the condition for the
    // notice.
    screen->tvMessageList()->verticalScrollBar()->setValue(4 * rowHeight);
    ASSERT_EQ(screen->firstVisibleRow(), 4);

    // Served out of order on purpose. The one at 200003 is the newest and the only one with the
    // smoke type, so it must end up in row zero and be the one the notice tells about.
    for (int64_t t : { 200001, 200003, 200002 })
        served(kDoor, t, 0, t == 200003 ? 100 : 200);
    refresh();
    ASSERT_EQ(screen->alarmMessageArray().size(), 13u);
    const std::vector<int64_t> after = times();
    EXPECT_EQ(std::vector<int64_t>(after.begin(), after.begin() + 3), (std::vector<int64_t> { 200003, 200002, 200001 }));
    ASSERT_TRUE(screen->vAlarmFaceContainer()->isVisible());
    EXPECT_EQ(screen->lblAlarmTime()->text(), QString::fromStdString(*screen->alarmMessageArray()[0]->strAccureTime));
    // The smoke text without the blank the row puts before it.
    EXPECT_EQ(screen->lblAlarmType()->text(), L("lblSmokeAlarm"));
    EXPECT_EQ(screen->cellAt(0)->lblAlarmType()->text(), " " + L("lblSmokeAlarm"));
    // The new message's notice comes down over the list's first row.
    savePictures("alarm-messages-notice", [&] { screen->showNewMessageNotice(screen->alarmMessageArray()[0]); },
        { {}, {}, { "vAlarmFaceContainer" } });
    // It goes by itself.
    EXPECT_TRUE(wqtest::waitUntil([&] { return !screen->vAlarmFaceContainer()->isVisible(); }, 10s));

    // With row zero in sight the new message can be seen in the list itself, so the next refresh
    // must leave the notice hidden.
    screen->tvMessageList()->verticalScrollBar()->setValue(0);
    served(kDoor, 300000);
    refresh();
    EXPECT_EQ(times().front(), 300000);
    EXPECT_FALSE(screen->vAlarmFaceContainer()->isVisible());
}

TEST_F(AlarmMessageListTest, OneMessageServedTwiceGivesOneRowAndOneStoredRow)
{
    const auto door = device(kDoor, "Door");
    // The same message listed twice in one reply...
    served(kDoor, 1000, 77);
    served(kDoor, 1000, 77);
    show(door);
    EXPECT_EQ(times(), std::vector<int64_t> { 1000 });
    // ...and again, newer, in the next one.
    served(kDoor, 2000, 77);
    refresh();
    // The message is known by its id, not its time: the row first made stays at 1000 and the copy
    // at 2000 is dropped.
    EXPECT_EQ(times(), std::vector<int64_t> { 1000 });
    EXPECT_EQ(sql("select count(*) from alarm_info where dev_id=20001 and msg_id=77;"), "1\n");
    // The first fetch brought a new row and gave no toast. The second brought just a known id,
    // which counts as nothing new.
    EXPECT_EQ(toastCount("noticeNoNewMsg"), 1);
}

TEST_F(AlarmMessageListTest, AReplyOfAnotherDevicesMessagesKeepsTheFetchTimes)
{
    const auto door = device(kDoor, "Door", 1000, 1000);
    served(kDoor, 2000);
    *misroute = true;
    show(door);
    EXPECT_TRUE(screen->alarmMessageArray().empty());
    // If the time moved to 2000 here, the next request would start after the message that was
    // never shown, and it would be lost to the list.
    EXPECT_EQ(screen->lLastGetTime(), 1000);
    EXPECT_EQ(sql("select last_fresh_time, last_get_time from device_info where dev_id=20001;"), "1000|1000\n");
    EXPECT_EQ(sql("select count(*) from alarm_info;"), "0\n");

    *misroute = false;
    refresh();
    // The second request starts from 1000 again, which is why the message at 2000 still arrives
    // once the replies are right.
    EXPECT_EQ(listRequests().back()["last_fresh_time"], 1000);
    EXPECT_EQ(times(), std::vector<int64_t> { 2000 });
}

TEST_F(AlarmMessageListTest, ARefusalWhileTheDeviceHadUnreadMessagesStoresZero)
{
    const auto door = device(kDoor, "Door", 4000, 4000, 2);
    alarm->setResultZero(0, true);
    const int before = screen->deliveredResults();
    screen->StartGetAlarmMessage(door);
    waitForDelivery(before);
    // Waits for the toast separately, as the counted delivery alone does not promise that it is
    // already up.
    ASSERT_TRUE(wqtest::waitUntil([&] { return toastCount("noticeNoNewMsg") == 1; }));
    EXPECT_EQ(toastCount("noticNOAlarmMsg"), 1);
    EXPECT_EQ(screen->nAlarmMsgCount(), 0);
    // Only the unread count changes. The fetch time stays at 4000, since a refusal brought no
    // messages.
    EXPECT_EQ(sql("select msg_count, last_get_time from device_info where dev_id=20001;"), "0|4000\n");

    // Refused again with nothing unread: only the one toast.
    clearToasts();
    // The count is zero after the first refusal, so the toast that belongs to unread messages must
    // not come again.
    refresh();
    ASSERT_TRUE(wqtest::waitUntil([&] { return toastCount("noticeNoNewMsg") == 1; }));
    EXPECT_EQ(toastCount("noticNOAlarmMsg"), 0);

    // No server at all.
    clearToasts();
    http->stop();
    refresh();
    EXPECT_EQ(toastCount("cloudServiceViewControllerHudTryAgainLater"), 1);
    EXPECT_FALSE(screen->activityIndicatorView()->isVisible());
}

TEST_F(AlarmMessageListTest, PullingUpFetchesOlderMessagesOrReadsThemFromTheStore)
{
    // The history window runs from the last fetch (2000) to the last
    // refresh (9000).
    const auto door = device(kDoor, "Door", 2000, 9000);
    // The only message on the server while the list opens. The older ones are added after show(),
    // because 6000 and 7000 also lie after the last fetch at 2000 and the opening would bring
    // them.
    served(kDoor, 10000);
    show(door);
    ASSERT_EQ(times(), std::vector<int64_t> { 10000 });
    ASSERT_EQ(screen->lBackGetEndTime(), 10000);

    served(kDoor, 6000, 601);
    served(kDoor, 7000, 701);
    stored(kDoor, 701, 7000, picture(400, 300)); // held already: the stored record is taken
    // A pull past the end, with the wheel.
    QScrollBar *bar = screen->tvMessageList()->verticalScrollBar();
    const int before = screen->deliveredResults();
    // The single row leaves nothing to scroll, so the bar is already at its end and a wheel step
    // down counts as a pull. Up to four steps are sent, ending as soon as a result is in.
    for (int i = 0; i < 4 && screen->deliveredResults() == before; ++i) {
        QWheelEvent wheel(QPointF(100, 50), screen->tvMessageList()->viewport()->mapToGlobal(QPointF(100, 50)),
            QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(screen->tvMessageList()->viewport(), &wheel);
        EXPECT_EQ(bar->value(), bar->maximum());
    }
    waitForDelivery(before);
    EXPECT_EQ(times(), (std::vector<int64_t> { 10000, 7000, 6000 }));
    // This size belongs to the stored record; the served copy of 701 carries the server's sample
    // picture instead.
    EXPECT_EQ(screen->alarmMessageArray()[1]->imageData.size(), QSize(400, 300));
    EXPECT_EQ(screen->lBackGetEndTime(), 6000);
    EXPECT_EQ(screen->lblTitle()->text(), "Door (3)");
    const json asked = alarm->requests().back().param;
    // The window still starts at 2000, the last fetch the device was opened with, although the
    // opening has since brought the message at 10000.
    EXPECT_EQ(asked["from_time"], 2000);
    EXPECT_EQ(asked["to_time"], 10000);
    // The messages at 10000 and 6000 were added by the fetches; 701 was stored before and is not
    // stored twice.
    EXPECT_EQ(sql("select count(*) from alarm_info where dev_id=20001;"), "3\n");

    // Nothing more on the server: the store's older messages instead, once.
    stored(kDoor, 501, 5000);
    stored(kDoor, 401, 4000);
    pullUp();
    EXPECT_EQ(times(), (std::vector<int64_t> { 10000, 7000, 6000, 5000, 4000 }));
    // Nothing is older than 4000, so a repeated pull must leave the five rows as they are and not
    // append them again.
    pullUp();
    EXPECT_EQ(times().size(), 5u);
    EXPECT_EQ(screen->lblTitle()->text(), "Door (5)");

    // A server that does not answer: the store again; an empty list reads
    // the newest stored messages.
    QTest::mouseClick(screen->btnBack(), Qt::LeftButton);
    // Going back has emptied the list, so this pull has no last row to continue from, and with the
    // server stopped the rows can come from the store alone.
    Presenter::present(screen, false);
    http->stop();
    pullUp();
    EXPECT_EQ(times(), (std::vector<int64_t> { 10000, 7000, 6000, 5000, 4000 }));
}

TEST_F(AlarmMessageListTest, RowsHaveTheirHeightsPicturesAndTypes)
{
    // The samples fit a fifth of the table height, held between 100 and 200: 750 gives 150, 1200
    // gives 240 and is cut to 200, while 400 and 300 give 80 and 60 and are raised to 100.
    const struct {
        double table;
        int row;
    } heights[] = { { 400, 100 }, { 750, 150 }, { 1200, 200 }, { 300, 100 } };
    for (const auto &c : heights) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(AlarmMessageListViewController::rowHeightForTableHeight(c.table), c.row);
    }

    const auto door = device(kDoor, "Door", 100000, 100000);
    stored(kDoor, 1, 3000, {}, 100);
    stored(kDoor, 2, 2000, picture(64, 48), 300);
    stored(kDoor, 3, 1000, {}, 55);
    show(door);
    ASSERT_EQ(screen->tvMessageList()->rowCount(), 3);
    const int expected = AlarmMessageListViewController::rowHeightForTableHeight(screen->tvMessageList()->height());
    EXPECT_EQ(screen->tvMessageList()->rowAt(0)->height(), expected);
    AlarmMsgTableViewCell *smoke = screen->cellAt(0);
    EXPECT_EQ(smoke->lblAlarmType()->text(), " " + L("lblSmokeAlarm"));
    EXPECT_EQ(imageNameOf(smoke->ivAlarmFace()), "alarm_face.png");
    EXPECT_TRUE(smoke->lblAlarmImageNotice()->isVisible());
    EXPECT_EQ(smoke->lblAlarmImageNotice()->text(), L("lblToLoadAlarmPic"));
    EXPECT_FALSE(screen->cellAt(1)->lblAlarmImageNotice()->isVisible());
    EXPECT_EQ(screen->cellAt(1)->ivAlarmFace()->image().size(), QSize(64, 48));
    EXPECT_EQ(screen->cellAt(2)->lblAlarmType()->text(), "") << "a type without a text";
    // The tag carries the row's index, so it has to agree with the position in the list.
    EXPECT_EQ(screen->cellAt(2)->property("tag").toInt(), 2);
}

// A full picture that cannot be fetched (the server has none, answers with
// something that is no JSON, or sends bytes that are no picture) once ended
// the spinner without a word: the panel now says so. A panel the user
// closed while its fetch ran says nothing afterwards.
TEST_F(AlarmMessageListTest, AFullPictureThatCannotBeFetchedSaysSo)
{
    const auto door = device(kDoor, "Door", 100000, 100000);
    // Below 320 by 240, so each click on the row starts a fetch of the full picture.
    stored(kDoor, 12, 2000, picture(160, 120));
    show(door);
    ASSERT_EQ(screen->alarmMessageArray().size(), 1u);
    const char *failed = AlarmMessageListViewController::kPictureFailed;
    sim::AlarmPicture noPicture;
    // The text is valid base64, so the failure comes when the decoded bytes are read as a picture
    // and not before.
    noPicture.image = QByteArray("these bytes are no picture").toBase64().toStdString();
    struct Row {
        const char *name;
        std::optional<sim::AlarmPicture> picture;
        sim::HttpFault fault;
    };
    // The order matters: a picture once set stays on the server, so the case without one has to
    // run before the case that sets the bad bytes.
    const Row rows[] = {
        { "none on the server", std::nullopt, sim::HttpFault::None },
        { "an answer that is no JSON", std::nullopt, sim::HttpFault::NotJson },
        { "bytes that are no picture", noPicture, sim::HttpFault::None },
    };
    const auto fetchOnce = [&] {
        const int before = screen->deliveredResults();
        // The click goes straight to the row widget, so it works even while the panel from the
        // previous round is still open.
        QTest::mouseClick(screen->tvMessageList()->rowAt(0), Qt::LeftButton);
        EXPECT_TRUE(screen->aivGettingLarger()->isVisible());
        waitForDelivery(before);
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        clearToasts();
        if (row.picture)
            alarm->setPicture(kDoor, 12, *row.picture);
        // Set in each round, so the fault of the previous case does not carry over.
        http->setFault(0, row.fault);
        fetchOnce();
        EXPECT_FALSE(screen->aivGettingLarger()->isVisible());
        EXPECT_EQ(toastCount(failed), 1);
        EXPECT_FALSE(screen->btnSaveAlarmImage()->isEnabled());
        EXPECT_EQ(screen->ivAlarmImageContainer()->image().size(), QSize(160, 120)) << "the small one stays";
    }
    savePictures("alarm-messages-picture-failed", [&] {
        clearToasts();
        fetchOnce();
    });
    http->setFault(0, sim::HttpFault::None);

    // Closed while the server holds the answer: nothing is told.
    QTest::mouseClick(screen->btnclosepicture(), Qt::LeftButton);
    clearToasts();
    http->setFault(0, sim::HttpFault::Stall);
    const int before = screen->deliveredResults();
    QTest::mouseClick(screen->tvMessageList()->rowAt(0), Qt::LeftButton);
    // Closing before the request has reached the server would test a different case. The wait
    // makes sure the fetch is really under way when the panel closes.
    ASSERT_TRUE(wqtest::waitUntil([&] {
        const std::vector<sim::HttpRequest> seen = http->requests();
        return !seen.empty() && seen.back().path.find("AlarmGetPictureByID") != std::string::npos;
    }));
    QTest::mouseClick(screen->btnclosepicture(), Qt::LeftButton);
    http->setFault(0, sim::HttpFault::None);
    // The answer is still counted after the panel has closed. Waiting for it shows that the
    // missing toast is not just a check made too early.
    waitForDelivery(before);
    EXPECT_EQ(toastCount(failed), 0);
}

TEST_F(AlarmMessageListTest, TheFullPictureIsFetchedOnlyForASmallOneAndSavedOnce)
{
    const auto door = device(kDoor, "Door", 100000, 100000);
    // The three sizes stand around the limit of 320 by 240: exactly on it, one point too narrow
    // and one point too low.
    stored(kDoor, 11, 3000, picture(320, 240));
    stored(kDoor, 12, 2000, picture(319, 240));
    stored(kDoor, 13, 1000, picture(320, 239));
    // The full picture of the second, with two target rectangles.
    sim::AlarmPicture full;
    full.image = base64Png(picture(640, 480));
    // The second rectangle has its corners the other way round across: tx is 500 and bx is 380.
    full.pSet = json::array({ { { "tx", 40 }, { "ty", 40 }, { "bx", 200 }, { "by", 160 } },
        { { "tx", 500 }, { "ty", 300 }, { "bx", 380 }, { "by", 420 } } });
    alarm->setPicture(kDoor, 12, full);
    show(door);
    ASSERT_EQ(screen->alarmMessageArray().size(), 3u);
    // stored() does not set this mark, so it is set on the list's own record before the row is
    // opened.
    screen->alarmMessageArray()[1]->hasPosition = true;

    // Large enough: shown as it is.
    QTest::mouseClick(screen->tvMessageList()->rowAt(0), Qt::LeftButton);
    EXPECT_TRUE(screen->vAlarmImageShowView()->isVisible());
    // This is a running number of the fetches, neither a row nor a message id: 0 while none was
    // started, then 1 for the click on row 2 and 2 for the click on row 1.
    EXPECT_EQ(screen->nGetLargeImageID(), 0);
    EXPECT_TRUE(screen->btnSaveAlarmImage()->isEnabled());
    EXPECT_FALSE(screen->aivGettingLarger()->isVisible());
    QTest::mouseClick(screen->btnclosepicture(), Qt::LeftButton);
    EXPECT_FALSE(screen->vAlarmImageShowView()->isVisible());

    // One point short either way: the full picture is fetched.
    QTest::mouseClick(screen->tvMessageList()->rowAt(2), Qt::LeftButton);
    EXPECT_EQ(screen->nGetLargeImageID(), 1);
    EXPECT_EQ(screen->nAlarmID(), 13);
    const int before = screen->deliveredResults();
    QTest::mouseClick(screen->tvMessageList()->rowAt(1), Qt::LeftButton);
    EXPECT_EQ(screen->nGetLargeImageID(), 2);
    EXPECT_EQ(screen->nAlarmID(), 12);
    EXPECT_TRUE(screen->aivGettingLarger()->isVisible());
    EXPECT_FALSE(screen->btnSaveAlarmImage()->isEnabled());
    EXPECT_EQ(screen->lblDetailAlarmTime()->text(), "stored 2000");
    waitForDelivery(before);
    // Two fetches were started and the delivery just counted may be that of message 13. The save
    // button coming on is the sign that the picture for the open panel has arrived.
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen->btnSaveAlarmImage()->isEnabled(); }, 20s));
    EXPECT_FALSE(screen->aivGettingLarger()->isVisible());
    const QImage shown = screen->ivAlarmImageContainer()->image();
    EXPECT_GE(shown.width(), 640);
    // A rectangle is drawn in red over the picture's blue.
    const double scale = shown.width() / 640.0;
    // The point lies on the left edge of the first rectangle, x 40 and y between 40 and 160. The
    // panel may show the picture enlarged, so the point is scaled too: at twice the size it is
    // (80, 200).
    EXPECT_GT(shown.pixelColor(int(40 * scale), int(100 * scale)).red(), 150);
    EXPECT_GT(std::stoi(sql("select length(image_data) from alarm_info where msg_id=12;")), 1000);
    savePictures("alarm-messages-picture");

    // Saved once; the button stays off afterwards.
    QTemporaryDir pictures;
    platform::PhotoAlbum::setPicturesFolder(pictures.path());
    QTest::mouseClick(screen->btnSaveAlarmImage(), Qt::LeftButton);
    // Saving runs in the background, and the panel cannot be closed with this button until it has
    // finished.
    EXPECT_FALSE(screen->btnCloseAlarmImageShowView()->isEnabled());
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen->savesFinished() == 1; }));
    EXPECT_EQ(toastCount("noticeFileSaveToAlbums"), 1);
    EXPECT_TRUE(screen->btnCloseAlarmImageShowView()->isEnabled());
    EXPECT_FALSE(screen->btnSaveAlarmImage()->isEnabled());
    EXPECT_EQ(platform::PhotoAlbum::listImagesNow().size(), 1u);

    // An album that cannot be written: told as a failure.
    QFile blocker(pictures.filePath("blocked"));
    // A plain file stands where the folder should be, so nothing can be created beneath it,
    // whatever rights the user running the test has.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform::PhotoAlbum::setPicturesFolder(pictures.filePath("blocked"));
    // Row zero holds the picture of 320 by 240, so saving is possible at once, with no fetch to
    // wait for.
    QTest::mouseClick(screen->tvMessageList()->rowAt(0), Qt::LeftButton);
    ASSERT_TRUE(screen->btnSaveAlarmImage()->isEnabled());
    QTest::mouseClick(screen->btnSaveAlarmImage(), Qt::LeftButton);
    // A failed save counts as finished too, so the number goes from 1 to 2 here.
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen->savesFinished() == 2; }));
    EXPECT_EQ(toastCount("noticeScreenshotFail"), 1);
    EXPECT_TRUE(screen->btnCloseAlarmImageShowView()->isEnabled());
    QTest::mouseClick(screen->btnCloseAlarmImageShowView(), Qt::LeftButton);
    EXPECT_FALSE(screen->vAlarmImageShowView()->isVisible());

    // The list with the full picture in its row.
    savePictures("alarm-messages-list", [&] { screen->tvMessageList()->verticalScrollBar()->setValue(0); });
}
