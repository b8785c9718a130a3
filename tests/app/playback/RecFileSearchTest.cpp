// The playback tab's recording search against a simulated recorder on
// loopback (AES record login, the card's search, its playback and download
// port): batches listed by file ID, a search the device keeps alive ended by
// Cancel, a search cut short marked partial, a list closed mid-search left
// alone, the login refusals' toasts, the fisheye hand-off, and downloads
// (one album copy whose frames ffprobe counts, the question before a second
// one, a device's "../" name, a device that goes silent near the end). Plus
// the form's rules without the network: the time range, sizes and lengths.
#include "PlaybackWorld.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/LoginTimings.h"
#include "WQSDK/settings/RecordFileTimings.h"
#include "app/playback/RecFileSearchViewController.h"
#include "app/playback/RecFileTableViewCell.h"
#include "app/playback/UIWQPlaybackItemView.h"
#include "app/screenkit/PlayBackDeviceTableViewCell.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/ActivityIndicatorView.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIButton.h"
#include "WQSDK/connect/FunctionTools.h"
#include "platform/PhotoAlbum.h"
#include "sim/RecordSearch.h"

#include <QDir>
#include <QProgressBar>

#include <random>

using namespace std::chrono_literals;

namespace {

// The simulated camera reports this ID and device() stores the same one, so the app's entry and
// the recorder agree about which device they are.
constexpr int32_t kRecorderId = 10021;

// A recorder whose port answers the AES login (with the card's record
// fields), the card's search and its playback and download.
struct Recorder {
    // Fills the parts in dependency order: the model, the card made from it, the library, then the
    // server whose handler is built from all three. recs has already been moved from when the body
    // runs, so the card and the library are given the member recordings and not the emptied
    // argument.
    explicit Recorder(std::vector<sim::Recording> recs, int cameraType = 0) : recordings(std::move(recs))
    {
        sim::CameraData data = livetest::cameraData("Recorder");
        data.deviceId = kRecorderId;
        data.cameraType = cameraType;
        model = std::make_shared<sim::CameraModel>(data);
        card = std::make_shared<sim::MemoryCard>(model, recordings);
        library = std::make_unique<sim::PlaybackLibrary>(fileplaybacktest::cardMediaDir(), recordings);
        library->setPeerScript(script());
        // The search and the playback requests share one port. Each group registers its own
        // request codes, and the camera handler puts the login in front of this router.
        sim::RequestRouter router;
        router.route(sim::RecordSearch::cameraCodes(), sim::RecordSearch::cameraRequests(card));
        router.route(sim::PlaybackLibrary::cameraCodes(), library->cameraRequests(card));
        server = std::make_unique<sim::TcpServer>(
            sim::RecordSearch::cameraHandler(sim::CameraLogin(model), card, router.handler()), "recorder");
        // Port 0 lets the system pick a free port, which device() reads back later. A constructor
        // cannot use ASSERT, so a failed start is only recorded here and the object still comes
        // into being.
        std::string why;
        EXPECT_TRUE(server->start("127.0.0.1", 0, &why)) << why;
    }
    // Stops the server while the model, card and library still exist, because its handlers were
    // built from them.
    ~Recorder() { server->stop(); }

    // Builds a new entry on each call. The defaults are the login the simulated camera accepts,
    // and the refusal test passes others. The port is read from the running server, so an entry
    // belongs to this recorder alone and cannot be made before it.
    std::shared_ptr<WQDevice> device(const std::string &user = "admin", const std::string &password = "sim-pass") const
    {
        auto d = std::make_shared<WQDevice>();
        d->setDevID(kRecorderId);
        d->strName = std::string("Recorder");
        d->strServer = "127.0.0.1";
        d->nPort = server->port();
        d->strUsername = user;
        d->strPassword = password;
        return d;
    }
    // Devices send each recorded picture behind its 4-byte time.
    static sim::FilePlaybackScript script()
    {
        // Tests that add a hold or a stall start from this script as well, so the time stamps stay
        // on when they replace the one set by the constructor.
        sim::FilePlaybackScript s;
        s.stampRecordedVideo = true;
        return s;
    }
    // Counts frames of every type, which is the count the stall test measures its stopping point
    // in. A file the library does not find gives 0.
    size_t allFrames(const sim::Recording &r) const
    {
        const auto file = library->file(r.fileId, r.name);
        return file ? file->frames.size() : 0;
    }
    // Counts only frames of type 50 or 51, the number ffprobe must find in the album's copy. A
    // file the library does not find gives 0 here too.
    int64_t videoFrames(const sim::Recording &r) const
    {
        const auto file = library->file(r.fileId, r.name);
        int64_t n = 0;
        if (file)
            for (const sim::PlaybackFrame &f : file->frames)
                n += f.type == 50 || f.type == 51 ? 1 : 0;
        return n;
    }

    std::vector<sim::Recording> recordings;
    std::shared_ptr<sim::CameraModel> model;
    std::shared_ptr<sim::MemoryCard> card;
    std::unique_ptr<sim::PlaybackLibrary> library;
    std::unique_ptr<sim::TcpServer> server;
};

// Derives the size and the start time from the ID, so a test can work out what a row must show: ID
// 3 starts at 09:03. The minute wraps at 60, so ID 60 starts at 09:00, before ID 3, and a list
// sorted by time would differ from one sorted by ID.
sim::Recording recording(int32_t id, uint16_t seconds, const std::string &name = {})
{
    sim::Recording r;
    r.fileId = id;
    r.name = name.empty() ? std::to_string(id) + "_sample-stream-320x240.h264" : name;
    r.size = 250000 + id;
    r.hour = 9;
    r.minute = uint16_t(id % 60);
    r.length = seconds;
    return r;
}

// The tab controller's part: recordings open on the playback screens, and
// the tab bar's state is noted.
struct TabStandIn : PlayDelegate {
    // Set by SetUp before the screen gets this delegate. Opening a recording goes straight through
    // it, so it must not be null by the time a row is tapped.
    PlaybackScreens *screens = nullptr;
    // Follows the last hide or show call. The tests expect true once a search has listed its
    // files, and false when the list was closed or nothing came.
    bool tabHidden = false;
    int plays = 0;
    void PlayDelegateStartPlay(const std::shared_ptr<LoginHandle> &) override { }
    void PlayDelegateStopPlay() override { }
    void PlayFileDelegateStartPlayWithHandle(const std::vector<std::shared_ptr<RecFileInfo>> &list, int32_t index,
        const std::shared_ptr<LoginHandle> &handle) override
    {
        ++plays;
        screens->presentDeviceFiles(list, index, handle);
    }
    void hideTabView(int32_t) override { tabHidden = true; }
    void ShowTabView(int32_t) override { tabHidden = false; }
};

// Shortens the downloader's waits so that a transfer that goes quiet is settled well inside the
// tests' own limits. The end silence of 400 ms is the one the silent device test has to sit
// through.
RecFileDownloadTimings fastDownload()
{
    RecFileDownloadTimings t;
    t.fetch = fileplaybacktest::fastTimings();
    t.writerPoll = 10ms;
    t.waitingReport = 100ms;
    t.endSilence = 400ms;
    return t;
}

// Empties the device store. Deletion goes by the isSelect flag, so every entry is flagged first,
// through the shared pointers the list holds. A store that gives no list counts as empty. Tests
// need this because the picker must hold exactly one device after useRecorder.
void forgetDevices()
{
    DataBaseManager store;
    DeviceList all = store.getAllLoginInfo().value_or(DeviceList {});
    for (const auto &d : all)
        d->isSelect = true;
    store.deleteInfoSelected(all);
}

// Counts plain files directly in the folder, without its subfolders. A folder that does not exist
// gives 0, so it can be asked before the first download.
size_t filesIn(const QString &folder)
{
    return size_t(QDir(folder).entryList(QDir::Files).size());
}

// Gives each test a new search screen as the window's root, short network waits and no stored
// devices. A test usually calls useRecorder first, sets the card's script next, since the card
// does not exist earlier, and then searches.
class RecFileSearchTest : public playbacktest::PlaybackTest {
protected:
    void SetUp() override
    {
        playbacktest::PlaybackTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this one has to
        // look for itself before it uses what the base should have built.
        if (HasFatalFailure())
            return;
        forgetDevices();
        // The chosen device's position lives on the delegate and not on the screen, so building a
        // new screen does not put it back to the first entry.
        delegate->_nListViewPosition = 0;
        // Starts from the current values and changes only the waits named here. Direct and relay
        // links get equal values, so the length of a test does not depend on which kind is used.
        // The settings are static and have to be in place before anything logs in.
        LoginTimings l = LoginTimings::current();
        l.directWritable = l.relayWritable = 1000ms;
        l.directReadable = l.relayReadable = 500ms;
        l.directPause = l.relayPause = 5ms;
        LoginTimings::set(l);
        RecordFileTimings r;
        r.searchWritableDirect = r.searchWritableRelay = 1000ms;
        r.headerWaitDirect = r.headerWaitRelay = 300ms;
        r.recordWait = 300ms;
        r.keepAlivePause = 1ms;
        RecordFileTimings::set(r);
        // The tab needs its screens before the search screen receives it, since a tapped row is
        // passed on through both.
        tab.screens = screens.get();
        screen = new RecFileSearchViewController;
        screen->setPlayDelegate(&tab);
        // Download timings belong to this one screen, unlike the two static sets above, so
        // TearDown has nothing to restore for them.
        screen->downloadTimings = fastDownload();
        delegate->window()->setRootViewController(screen);
        // Runs the event loop briefly so that the events of the root change are handled before a
        // test clicks or asks what is visible.
        QTest::qWait(10);
    }
    void TearDown() override
    {
        // The recorder goes first, while the base class's objects are still there. Both timing
        // sets are then restored, or later tests in the same process would run with these short
        // waits. After a failed SetUp the recorder is still null, and resetting it does nothing.
        recorder.reset();
        LoginTimings::reset();
        RecordFileTimings::reset();
        playbacktest::PlaybackTest::TearDown();
    }

    // The recorder as the only stored device, chosen in the picker.
    void useRecorder(std::vector<sim::Recording> recs, int cameraType = 0,
        std::shared_ptr<WQDevice> entry = nullptr)
    {
        // The recorder must be running before the entry is stored, because the entry carries its
        // port. The screen reads the store only when told to, hence the update afterwards. A
        // failed ASSERT here leaves only this helper, so the calling test goes on.
        recorder = std::make_unique<Recorder>(std::move(recs), cameraType);
        ASSERT_TRUE(DataBaseManager().addLoginInfo(entry ? *entry : *recorder->device()));
        screen->updateServerListData();
        ASSERT_EQ(screen->serverList().size(), 1u);
    }
    // Taps the search button and waits for the search to end.
    void search()
    {
        // The click has to set the searching state before it returns. If the search began later,
        // the wait below would see an idle screen and pass at once.
        QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
        ASSERT_TRUE(wqtest::waitUntil([&] { return !screen->isSearching(); }, 30s));
    }
    // Keeps the screen's order instead of sorting, so comparing the result checks the order as
    // well as the contents.
    std::vector<int32_t> listedIds() const
    {
        std::vector<int32_t> ids;
        for (const auto &f : screen->recFileList())
            ids.push_back(f->nFileID);
        return ids;
    }
    // Gives nullptr past the end, so a test must know the length of the list before it uses the
    // result.
    RecFileTableViewCell *row(size_t i) const
    {
        const auto rows = screen->fileRows();
        return i < rows.size() ? rows[i] : nullptr;
    }
    // The confirmation card up, answered with Cancel (left, as the
    // schedule's question puts it) or OK (right).
    bool answerAlert(bool ok)
    {
        // A card that is still leaving does not count. When one question follows another closely,
        // the first may still be on its way out, and answering it would leave the new one open.
        // When no card comes in 10 s the result is false, which callers assert on.
        TwoButtonAlertView *alert = nullptr;
        if (!wqtest::waitUntil([&] {
                alert = delegate->window()->findChild<TwoButtonAlertView *>(QStringLiteral("DownloadStopAlert"));
                return alert && !alert->isLeaving();
            }, 10s))
            return false;
        EXPECT_EQ(alert->leftBtn()->currentTitle(), L("btnCancel"));
        EXPECT_EQ(alert->rightBtn()->currentTitle(), L("btnOK"));
        if (ok)
            alert->rightBtnClicked();
        else
            alert->leftBtnClicked();
        return true;
    }

    // Handed to the screen by address, so it has to live for as long as the screen may call it.
    TabStandIn tab;
    RecFileSearchViewController *screen = nullptr; // the window's root
    std::unique_ptr<Recorder> recorder;
};

} // namespace

// --- rules ------------------------------------------------------------------

TEST(RecFileSearchRules, TheTimeRangeRunsForwardAfterEveryChoice)
{
    using VC = RecFileSearchViewController;
    // start and end are the form before the choice, each as hour, minute, second. mode says which
    // of the two is picked, and chosen is the time picked for it.
    struct Case {
        const char *what;
        int start[3];
        int end[3];
        int mode;
        int chosen[3];
        int wantStart[3];
        int wantEnd[3];
    };
    // Normally the chosen time gives way. In another hour it keeps its minute and takes the hour
    // next to the fixed time: end 09:15 against start 10:30 becomes 11:15. In the same hour it
    // lands one minute away: start 12:30 against end 12:10 becomes 12:09. Where that hour or
    // minute would leave its range, the choice stands and the other time moves: 23 + 1 is no hour,
    // so end 05:00 pulls the start to 04:59, and 59 + 1 is no minute, so end 10:30 pulls it to
    // 10:29.
    const Case cases[] = {
        { "end before start: an hour after it", { 10, 30, 0 }, { 23, 59, 59 }, VC::kPickEnd, { 9, 15, 0 },
            { 10, 30, 0 }, { 11, 15, 0 } },
        { "same minute: a minute after it", { 10, 20, 0 }, { 23, 59, 59 }, VC::kPickEnd, { 10, 20, 0 },
            { 10, 20, 0 }, { 10, 21, 0 } },
        { "start after end: an hour before it", { 0, 0, 0 }, { 12, 10, 0 }, VC::kPickStart, { 15, 40, 0 },
            { 11, 40, 0 }, { 12, 10, 0 } },
        { "start in the end's minute: a minute before it", { 0, 0, 0 }, { 12, 10, 0 }, VC::kPickStart,
            { 12, 30, 0 }, { 12, 9, 0 }, { 12, 10, 0 } },
        // The form once gave 22:10 to 05:00 here (the start still after the end).
        { "start 23:10, end chosen 05:00", { 23, 10, 0 }, { 23, 59, 59 }, VC::kPickEnd, { 5, 0, 0 },
            { 4, 59, 0 }, { 5, 0, 0 } },
        // Once 10:58 to 10:30.
        { "start 10:59, end chosen 10:30", { 10, 59, 0 }, { 23, 59, 59 }, VC::kPickEnd, { 10, 30, 0 },
            { 10, 29, 0 }, { 10, 30, 0 } },
        // Once 08:00 to 01:40.
        { "end 00:40, start chosen 08:00", { 0, 0, 0 }, { 0, 40, 0 }, VC::kPickStart, { 8, 0, 0 },
            { 8, 0, 0 }, { 8, 1, 0 } },
        { "start chosen at the day's last minute", { 0, 0, 0 }, { 23, 59, 0 }, VC::kPickStart, { 23, 59, 0 },
            { 23, 58, 0 }, { 23, 59, 0 } },
        { "end chosen at midnight", { 0, 0, 0 }, { 23, 59, 59 }, VC::kPickEnd, { 0, 0, 0 }, { 0, 0, 0 },
            { 0, 1, 0 } },
        { "an ordered choice stays", { 8, 0, 0 }, { 20, 0, 0 }, VC::kPickStart, { 9, 30, 0 }, { 9, 30, 0 },
            { 20, 0, 0 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VC::TimeRange r;
        r.nStartHour = int16_t(c.start[0]), r.nStartMin = int16_t(c.start[1]), r.nStartSec = int16_t(c.start[2]);
        r.nEndHour = int16_t(c.end[0]), r.nEndMin = int16_t(c.end[1]), r.nEndSec = int16_t(c.end[2]);
        const VC::TimeRange got = VC::chooseTime(r, c.mode, c.chosen[0], c.chosen[1], c.chosen[2]);
        EXPECT_LT(got.start(), got.end());
        // Times are compared as seconds since midnight, so 10:30:00 is 37800 and 11:15:00 is
        // 40500.
        EXPECT_EQ(got.start(), c.wantStart[0] * 3600 + c.wantStart[1] * 60 + c.wantStart[2]);
        EXPECT_EQ(got.end(), c.wantEnd[0] * 3600 + c.wantEnd[1] * 60 + c.wantEnd[2]);
    }
    // Every start and end a picker can give keeps the range forward.
    for (int mode : { VC::kPickStart, VC::kPickEnd })
        for (int from = 0; from < 86400; from += 1777)
            for (int chosen = 0; chosen < 86400; chosen += 60 * 37) {
                // The steps of 1777 seconds and 37 minutes do not line up with the hours, so many
                // different minutes meet. They give 49 starts and 39 choices for each mode, 3822
                // ranges in all. The end stays at 23:59:59 throughout.
                VC::TimeRange r;
                r.nStartHour = int16_t(from / 3600), r.nStartMin = int16_t(from / 60 % 60), r.nStartSec = 0;
                r.nEndHour = 23, r.nEndMin = 59, r.nEndSec = 59;
                r = VC::chooseTime(r, mode, chosen / 3600, chosen / 60 % 60, 0);
                // ASSERT stops at the first bad range, and its message names the mode and both
                // times, instead of repeating the failure for thousands of others.
                ASSERT_LT(r.start(), r.end()) << mode << " " << from << " " << chosen;
                ASSERT_GE(r.start(), 0);
                // 86399 is 23:59:59, so a corrected end may not run over into the next day.
                ASSERT_LE(r.end(), 86399);
            }
}

TEST(RecFileSearchRules, SizesAndLengthsAtTheirBoundaries)
{
    // These tests have no fixture to load a language, so the labels are loaded here before L() is
    // used.
    Localization::load(QStringLiteral("en"));
    const QString size = L("lblFileSize");
    // The step from KB to MB comes at 1000 KB and not at 1024: 1024000 bytes are 1000 KB and read
    // 0.98MB, while one byte less still rounds to 1000KB. The decimals shrink as the number grows,
    // from two at 0.98 to one at 10.0 and none at 200.
    const std::pair<int64_t, const char *> sizes[] = { { 1023, " 1023B" }, { 1024, " 1KB" },
        { 1023999, " 1000KB" }, { 1024000, " 0.98MB" }, { 10485760, " 10.0MB" }, { 209715200, " 200MB" } };
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(RecFileTableViewCell::sizeText(bytes), size + QLatin1String(text)) << bytes;
    const QString len = L("lblTimeLen");
    // Each limit belongs to the smaller unit: 60 stays in seconds and 3600 in minutes. One second
    // more moves to the next unit, where 61 seconds read as 1 minute and the remainder is not
    // shown.
    const std::tuple<int32_t, const char *, const char *> lengths[] = { { 60, " 60", "strSec" },
        { 61, " 1", "strMin" }, { 3600, " 60", "strMin" }, { 3601, " 1", "strHour" } };
    for (const auto &[seconds, number, unit] : lengths)
        EXPECT_EQ(RecFileTableViewCell::lengthText(seconds), len + QLatin1String(number) + L(unit)) << seconds;
}

TEST(RecFileSearchRules, TheHelpPageFollowsTheLanguage)
{
    // Both calls name the same language, so the flag alone picks the page. Only the end of the
    // address is compared, 13 and 15 characters long, which leaves the host out of the test.
    EXPECT_EQ(RecFileSearchViewController::helpPageUrl("zh-Hant-TW", true).right(13), "/playback.php");
    EXPECT_EQ(RecFileSearchViewController::helpPageUrl("zh-Hant-TW", false).right(15), "/playbacken.php");
}

// --- the search against the recorder ----------------------------------------

TEST_F(RecFileSearchTest, ShuffledBatchesAreListedByFileIdWithTheFormsQuery)
{
    std::vector<sim::Recording> recs;
    for (int32_t id = 1; id <= 120; ++id)
        recs.push_back(recording(id * 3, 4));
    // The fixed seed gives the same disorder on each run, so a failure can be repeated.
    std::shuffle(recs.begin(), recs.end(), std::mt19937(61));
    useRecorder(recs);
    sim::MemoryCardScript s;
    // 120 recordings in sevens make 17 full batches and a last one holding a single recording, so
    // a short final batch is covered too.
    s.batchSize = 7;
    recorder->card->setScript(s);
    // A type the form does not offer is searched as all recordings.
    screen->onRecTypeClick(2);
    EXPECT_EQ(screen->nSearchType(), 0);
    search();

    std::vector<int32_t> want;
    for (int32_t id = 1; id <= 120; ++id)
        want.push_back(id * 3);
    EXPECT_EQ(listedIds(), want);
    EXPECT_EQ(screen->fileRows().size(), 120u);
    EXPECT_FALSE(screen->listIsPartial());
    EXPECT_EQ(screen->lblRecFileListView()->text(), L("lblFileList"));
    EXPECT_TRUE(tab.tabHidden);
    // Asserted because back() on an empty list is undefined.
    ASSERT_FALSE(recorder->card->seen().empty());
    const sim::SearchSeen seen = recorder->card->seen().back();
    // The form was left as it opened, so the query must cover the whole day. Index 0 is the year,
    // 3 the hour and 5 the second.
    EXPECT_EQ(seen.type, 0);
    EXPECT_EQ(seen.start[0], screen->nYear());
    EXPECT_EQ(seen.start[3], 0);
    EXPECT_EQ(seen.end[3], 23);
    EXPECT_EQ(seen.end[5], 59);
    ASSERT_NE(row(0), nullptr);
    // The first row is ID 3, which recording() starts at 09:03.
    EXPECT_TRUE(row(0)->lblName()->text().startsWith(L("lblTimeStart") + "09:03:00"));
}

TEST_F(RecFileSearchTest, CancelEndsASearchTheDeviceKeepsAliveAndKeepsWhatCame)
{
    std::vector<sim::Recording> recs;
    for (int32_t id = 1; id <= 20; ++id)
        recs.push_back(recording(id, 4));
    useRecorder(recs);
    sim::MemoryCardScript s;
    s.batchSize = 5;
    s.keepAlives = 1000000; // "still searching" for ever before each batch
    s.keepAliveGap = 20ms;
    recorder->card->setScript(s);
    QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
    // More than five wait headers show that the login is over and the search is being kept alive,
    // so Cancel meets that state and not the connecting one.
    ASSERT_TRUE(wqtest::waitUntil([&] { return recorder->card->waitHeadersSent() > 5; }, 30s));
    EXPECT_TRUE(screen->isSearching());
    EXPECT_TRUE(screen->btnCancelSearch()->isVisible());
    EXPECT_EQ(screen->lblRecFileListView()->text(), L("lblFileListLoading"));

    QTest::mouseClick(screen->btnCancelSearch(), Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !screen->isSearching(); }, 10s));
    // The card sees its link closed; nothing came, so the list closes silently.
    EXPECT_TRUE(wqtest::waitUntil([&] { return recorder->card->searchesLeftByClient() == 1; }, 10s));
    EXPECT_FALSE(screen->vRecFileListView()->isVisible());
    EXPECT_FALSE(toastShown("strNoFilesFound"));
    EXPECT_FALSE(tab.tabHidden);

    // Once a batch has come, Cancel keeps it, marked as partial.
    s.keepAlives = 3;
    // Three of these come before each batch, so the first 5 of the 20 recordings arrive after
    // about three seconds and the next 5 need as long again. That leaves time to cancel a list
    // that is neither empty nor whole.
    s.keepAliveGap = 1000ms; // seconds between batches
    recorder->card->setScript(s);
    QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !screen->recFileList().empty(); }, 30s));
    QTest::mouseClick(screen->btnCancelSearch(), Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !screen->isSearching(); }, 10s));
    EXPECT_LT(screen->recFileList().size(), recs.size());
    EXPECT_FALSE(screen->recFileList().empty());
    EXPECT_TRUE(screen->vRecFileListView()->isVisible());
    EXPECT_TRUE(screen->listIsPartial());
    EXPECT_EQ(screen->lblRecFileListView()->text(), L("lblFileListPartial"));
    EXPECT_FALSE(screen->btnCancelSearch()->isVisible());
}

TEST_F(RecFileSearchTest, ASearchTheDeviceCutsShortIsListedAsPartial)
{
    std::vector<sim::Recording> recs;
    for (int32_t id = 1; id <= 30; ++id)
        recs.push_back(recording(id, 4));
    useRecorder(recs);
    sim::MemoryCardScript s;
    s.batchSize = 10;
    // The link closes after 10 of the 30 recordings, without the end of the search having been
    // reached.
    s.closeAfterBatches = 1;
    recorder->card->setScript(s);
    search();
    EXPECT_EQ(screen->recFileList().size(), 10u);
    EXPECT_TRUE(screen->listIsPartial());
    EXPECT_EQ(screen->lblRecFileListView()->text(), L("lblFileListPartial"));
    EXPECT_TRUE(screen->vRecFileListView()->isVisible());

    // The whole day is not partial.
    s.closeAfterBatches = -1;
    // The same screen searches again, so this also shows that a new search drops the old rows and
    // the partial mark: 30 are listed, not 40.
    recorder->card->setScript(s);
    search();
    EXPECT_EQ(screen->recFileList().size(), 30u);
    EXPECT_FALSE(screen->listIsPartial());
}

TEST_F(RecFileSearchTest, ClosingTheListMidSearchLeavesTheScreenAlone)
{
    std::vector<sim::Recording> recs;
    for (int32_t id = 1; id <= 12; ++id)
        recs.push_back(recording(id, 4));
    useRecorder(recs);
    sim::MemoryCardScript s;
    // Five keep-alives of 40 ms put about 200 ms before each batch of three. The list is closed
    // after the first of four batches, with the rest still to come.
    s.batchSize = 3;
    s.keepAlives = 5;
    s.keepAliveGap = 40ms;
    recorder->card->setScript(s);
    QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !screen->recFileList().empty(); }, 30s));
    // Read before the close, because closing must raise it while the search is still running.
    const int32_t generation = screen->nSearchThreadID();
    QTest::mouseClick(screen->btnCloseFileListView(), Qt::LeftButton);
    EXPECT_FALSE(screen->vRecFileListView()->isVisible());
    EXPECT_GT(screen->nSearchThreadID(), generation);
    // Taken after the close, so any later difference can only come from the search that was left
    // behind.
    const std::vector<int32_t> before = listedIds();
    // The card's search ends (its link closed or answered whole); nothing
    // of it reaches the screen afterwards.
    ASSERT_TRUE(wqtest::waitUntil([&] { return recorder->card->searchesLeftByClient() == 1; }, 10s));
    // Longer than the 200 ms between two batches, so a batch that was still on its way would have
    // shown up by now.
    QTest::qWait(300);
    EXPECT_EQ(listedIds(), before);
    EXPECT_FALSE(screen->vRecFileListView()->isVisible());
    EXPECT_FALSE(screen->avLoadingFilesList()->isVisible());
    EXPECT_FALSE(toastShown("strNoFilesFound"));
    EXPECT_FALSE(tab.tabHidden);
}

TEST_F(RecFileSearchTest, RefusedRecordLoginsShowTheirReason)
{
    struct Case {
        const char *user;
        const char *password;
        const char *key;
    };
    for (const Case &c : { Case { "admin", "wrong", "noticePWDErr" }, Case { "nobody", "sim-pass", "noticeNOUser" } }) {
        SCOPED_TRACE(c.key);
        forgetDevices();
        recorder.reset();
        // Built here and not through useRecorder, because the entry with the wrong login needs the
        // port, which is known only once the recorder runs.
        recorder = std::make_unique<Recorder>(std::vector<sim::Recording> { recording(1, 4) });
        ASSERT_TRUE(DataBaseManager().addLoginInfo(*recorder->device(c.user, c.password)));
        screen->updateServerListData();
        // Clears what the case before showed, so an old notice can neither satisfy nor spoil the
        // checks below.
        dismissToasts();
        search();
        EXPECT_TRUE(toastShown(c.key));
        EXPECT_FALSE(toastShown("noticeCNNFail"));
        EXPECT_FALSE(toastShown("strNoFilesFound")); // one notice, not two
        EXPECT_FALSE(screen->vRecFileListView()->isVisible());
        EXPECT_FALSE(screen->avLoadingFilesList()->isVisible());
        // A refused login must end the attempt before any query reaches the card.
        EXPECT_TRUE(recorder->card->seen().empty());
    }
}

TEST_F(RecFileSearchTest, ASearchWithoutADeviceStopsTheSpinnerWithANotice)
{
    screen->updateServerListData();
    EXPECT_TRUE(screen->serverList().empty());
    EXPECT_FALSE(screen->searchButton()->isEnabled());
    // Called directly because the button is disabled, and a click on it would not reach the
    // handler.
    screen->onSearchClick();
    EXPECT_FALSE(screen->isSearching());
    EXPECT_FALSE(screen->avLoadingFilesList()->isVisible());
    EXPECT_FALSE(screen->vRecFileListView()->isVisible());
    EXPECT_TRUE(toastShown("noticeSelectDevice"));
}

TEST_F(RecFileSearchTest, ARowOpensThePlaybackScreenOfItsCameraType)
{
    for (const int cameraType : { 0, 1 }) {
        SCOPED_TRACE(cameraType);
        forgetDevices();
        recorder.reset();
        useRecorder({ recording(1, 4), recording(2, 4) }, cameraType);
        search();
        ASSERT_EQ(screen->recFileList().size(), 2u);
        QTest::mouseClick(row(1), Qt::LeftButton, {}, QPoint(20, 20));
        EXPECT_EQ(screen->nFileSelectedIndex(), 1);
        // The two controllers have different types, so one branch is cast to the common base to
        // give the conditional a single type. Camera type 1 belongs to the panorama screen.
        PlaybackScreen *shown = cameraType == 1 ? static_cast<PlaybackScreen *>(screens->panoPlaybackController())
                                                : screens->filePlaybackViewController();
        PlaybackScreen *other = cameraType == 1 ? static_cast<PlaybackScreen *>(screens->filePlaybackViewController())
                                                : screens->panoPlaybackController();
        EXPECT_TRUE(wqtest::waitUntil([&] { return Presenter::isPresented(shown); }, 10s));
        EXPECT_FALSE(Presenter::isPresented(other));
        EXPECT_TRUE(shown->isPlaying());
        // Playback is stopped and the screen dismissed before the recorder it plays from is taken
        // away, by the next round or by TearDown.
        shown->StopPlay();
        Presenter::dismiss(shown, false);
    }
}

TEST_F(RecFileSearchTest, TheFormInBothLanguages)
{
    useRecorder({ recording(1, 4) });
    screen->onRecTypeSelectClick(); // the type chooser open
    // The callback renews the texts, the device list and the layout, so that each picture is taken
    // with the form fully in its language.
    livetest::savePictureOf(delegate->window(), "recfile-search-form", [&] {
        screen->refreshTexts();
        screen->updateServerListData();
        screen->initInterface();
    });
    EXPECT_TRUE(screen->btnSearchTypeAll()->isVisible() || !screen->pbtnTypeSelection()->isVisible());
    screen->onShowDeviceSelectView();
    ASSERT_EQ(screen->deviceRows().size(), 1u);
    EXPECT_TRUE(screen->deviceRows()[0]->isChecked());
    // The picker is 50 high when folded and taller with its rows showing. Choosing a device has to
    // fold it again.
    EXPECT_GT(screen->deviceSelectBackgroundView()->height(), 50);
    QTest::mouseClick(screen->deviceRows()[0], Qt::LeftButton);
    EXPECT_EQ(screen->deviceSelectBackgroundView()->height(), 50);
    EXPECT_EQ(delegate->_nListViewPosition, 0);
}

// --- downloads --------------------------------------------------------------

TEST_F(RecFileSearchTest, ADownloadPutsOneWholeCopyInTheAlbum)
{
    useRecorder({ recording(1, 4), recording(2, 4, "../../evil_sample-stream-320x240") });
    search();
    ASSERT_EQ(screen->recFileList().size(), 2u);
    const QString album = platform::PhotoAlbum::folder();
    const QString documents = QString::fromStdString(FunctionTools::documentsFolder());
    // The album may already hold files, so the checks count what is added and not what is there.
    const size_t albumBefore = filesIn(album);

    QTest::mouseClick(row(0)->btnDownloadTF(), Qt::LeftButton);
    // The states these tests meet are 10 while running, 11 when finished, 1 after the user stopped
    // it and -10 when it ended without finishing.
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen->recFileList()[0]->nDownloadStat == 11; }, 60s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return toastShown("lblsavesuccess"); }, 30s));
    EXPECT_EQ(filesIn(album), albumBefore + 1);
    EXPECT_FALSE(row(0)->btnDownloadTF()->isEnabled()); // a finished row takes no touches
    EXPECT_EQ(row(0)->btnDownloadTF()->titleForState(UIButton::State::Normal), L("btnDownloadsuccess"));
    EXPECT_EQ(screen->runningDownloads(), 0u);
    // A finished downloader goes from the running ones to the pool. The next download takes it
    // from there, which is why the pool is empty right after the second click.
    EXPECT_EQ(screen->pooledDownloaders(), 1u);
    // The album's copy holds every frame of the card's recording.
    QStringList files = QDir(album).entryList(QDir::Files, QDir::Time);
    // Sorting by time puts the newest file first, so front() is the copy just saved.
    ASSERT_FALSE(files.isEmpty());
    const auto frames = livetest::probeVideoFrames(QDir(album).filePath(files.front()));
    EXPECT_EQ(frames.second, recorder->videoFrames(recorder->recordings[0]));

    // The device's "../" name stays inside the documents folder, and the
    // pool's downloader serves the next download.
    auto evilOutside = [&] {
        // Looks one and two levels above the documents folder. The name climbs two levels, so
        // followed literally it would end up in the upper one.
        size_t n = 0;
        for (const QString &up : { QStringLiteral(".."), QStringLiteral("../..") })
            n += size_t(QDir(QDir(documents).filePath(up)).entryList({ QStringLiteral("*evil*") }, QDir::Files).size());
        return n;
    };
    QTest::mouseClick(row(1)->btnDownloadTF(), Qt::LeftButton);
    EXPECT_EQ(screen->pooledDownloaders(), 0u);
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen->recFileList()[1]->nDownloadStat == 11; }, 60s));
    // Waits for the file count and not for the toast, since the first download's toast may still
    // be showing and would pass at once.
    EXPECT_TRUE(wqtest::waitUntil([&] { return filesIn(album) == albumBefore + 2; }, 30s));
    EXPECT_EQ(evilOutside(), 0u);
    const QStringList names = QDir(album).entryList(QDir::Files);
    // The copy still has "evil" in its name. Without this check, a file saved under some other
    // name would also make the count outside zero.
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const QString &n) { return n.contains("evil"); }));
}

TEST_F(RecFileSearchTest, ASecondDownloadAsksFirstAndOKStopsTheFirst)
{
    useRecorder({ recording(1, 8), recording(2, 8) });
    // The card sends a quarter of each file, then waits for a seek that a
    // download never makes: the download stays running.
    recorder->library->peerFor(recorder->card)->setScript([] {
        sim::FilePlaybackScript s = Recorder::script();
        s.holdAfterFrames = 50;
        return s;
    }());
    search();
    ASSERT_EQ(screen->recFileList().size(), 2u);
    QTest::mouseClick(row(0)->btnDownloadTF(), Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen->recFileList()[0]->nDownloadStat == 10; }, 30s));
    // Ten percent is within reach because a quarter of the file is sent before the hold. It shows
    // that data is really flowing before the picture is taken.
    ASSERT_TRUE(wqtest::waitUntil([&] { return row(0)->ProgressView()->value() >= 10; }, 30s));
    EXPECT_TRUE(row(0)->ProgressView()->isVisible());
    EXPECT_EQ(row(0)->btnDownloadTF()->titleForState(UIButton::State::Normal), L("btnStopDownload"));
    // The rows' lines at one size, their small words (the file name, the
    // button's) at another, in both languages.
    livetest::savePictureOf(delegate->window(), "recfile-list-downloading", [&] {
        screen->refreshTexts();
        screen->initInterface();
    }, { .oneSize = { { "row lines", { "lblName" }, 17 },
           { "row small words", { "lblInfo", "btnDownloadTF" }, RecFileTableViewCell::kSmallTextPixelSize } } });

    // Cancel leaves it running.
    QTest::mouseClick(row(1)->btnDownloadTF(), Qt::LeftButton);
    ASSERT_TRUE(answerAlert(false));
    EXPECT_EQ(screen->recFileList()[0]->nDownloadStat, 10);
    EXPECT_EQ(screen->runningDownloads(), 1u);
    // OK stops the first (state 1, "Download" again) and starts the second.
    QTest::mouseClick(row(1)->btnDownloadTF(), Qt::LeftButton);
    ASSERT_TRUE(answerAlert(true));
    // Checked without a wait: the first download must already be stopped when the answer returns,
    // since only one may run at a time.
    EXPECT_EQ(screen->recFileList()[0]->nDownloadStat, 1);
    EXPECT_EQ(row(0)->btnDownloadTF()->titleForState(UIButton::State::Normal), L("btnDownload"));
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen->recFileList()[1]->nDownloadStat == 10; }, 30s));
    EXPECT_EQ(screen->runningDownloads(), 1u);
    QTest::qWait(300); // the stopped one's late reports change nothing
    EXPECT_EQ(screen->recFileList()[0]->nDownloadStat, 1);

    // Closing the list asks too; OK stops it and empties the pool.
    QTest::mouseClick(screen->btnCloseFileListView(), Qt::LeftButton);
    ASSERT_TRUE(answerAlert(true));
    EXPECT_EQ(screen->recFileList()[1]->nDownloadStat, 1);
    EXPECT_EQ(screen->runningDownloads(), 0u);
    // Unlike a finished download, which leaves its downloader in the pool, closing the list keeps
    // none.
    EXPECT_EQ(screen->pooledDownloaders(), 0u);
    EXPECT_FALSE(screen->vRecFileListView()->isVisible());
}

TEST_F(RecFileSearchTest, ADownloadThatGoesSilentAfter97PercentIsNotFinished)
{
    useRecorder({ recording(1, 4) });
    // Silent past 98 % of the file's frames, short of its last picture.
    const size_t frames = recorder->allFrames(recorder->recordings[0]);
    // With more than 100 frames, stopping two short of the end is still past 98 %: 99 of 101 is
    // 98.02 %. With 100 or fewer the stall would come at 98 % or earlier.
    ASSERT_GT(frames, 100u);
    recorder->library->peerFor(recorder->card)->setScript([&] {
        sim::FilePlaybackScript s = Recorder::script();
        s.stallAfterFrame = int32_t(frames - 2);
        return s;
    }());
    search();
    QTest::mouseClick(row(0)->btnDownloadTF(), Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] {
        // Either outcome ends the wait, so a download wrongly reported as finished fails at the
        // check below instead of using up the 60 seconds.
        const int32_t st = screen->recFileList()[0]->nDownloadStat;
        return st == -10 || st == 11;
    }, 60s));
    // Shows that the stall really came near the end. Otherwise the failed state would say nothing
    // about a download that is almost complete.
    EXPECT_GE(screen->recFileList()[0]->nDownloadProcess, 0.97f);
    EXPECT_EQ(screen->recFileList()[0]->nDownloadStat, -10);
    EXPECT_EQ(row(0)->btnDownloadTF()->titleForState(UIButton::State::Normal), L("btnDownload"));
    // The row can be tapped again for another try, unlike a finished one, whose button is
    // disabled.
    EXPECT_TRUE(row(0)->btnDownloadTF()->isEnabled());
    EXPECT_FALSE(toastShown("lblsavesuccess"));
    EXPECT_EQ(screen->runningDownloads(), 0u);
}
