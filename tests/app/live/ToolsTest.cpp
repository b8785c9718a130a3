// The live view's tools against the simulated camera: swipe steering, the
// arrow pad's loop, presets stored with their pictures, hold-to-talk, and a
// recording that reaches the album.
#include "tests/app/live/LiveWorld.h"

#include "app/live/UIPTZLocationNote.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UILabel.h"
#include "tests/support/WholeTexts.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIImageView.h"
#include "app/stores/DataBaseManager.h"
#include "platform/PhotoAlbum.h"
#include "platform/UnfinishedFile.h"
#include "tests/support/SqliteCli.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>

using namespace livetest;
using namespace std::chrono_literals;
using Pan = PlayViewController::PanState;

namespace {

// The first value of the first quantisation table of a JPEG: 13 for the
// standard tables at quality 60 (0.6), 1 at quality 100.
int firstLumaQuantiser(const QByteArray &jpeg)
{
    for (int i = 2; i + 5 < jpeg.size(); ++i)
        if (uchar(jpeg[i]) == 0xFF && uchar(jpeg[i + 1]) == 0xDB)
            return uchar(jpeg[i + 5]);
    return -1;
}

QByteArray hexToBytes(const std::string &hex)
{
    return QByteArray::fromHex(QByteArray::fromStdString(hex).trimmed());
}

} // namespace

TEST_F(LiveViewTest, ASwipeGivesItsFirstDirectionAndAStepOfThirds)
{
    PlayViewController *screen = launcher->playViewController();
    auto handle = std::make_shared<LoginHandle>();
    handle->bPTZ_PRI = true;
    screen->SetLoginParam(handle);
    const double third = 320.0 / 3;
    const struct {
        const char *name;
        std::vector<QPointF> moves; // the translations while moving; the last one ends the swipe
        long direction;
        int step;
    } rows[] = {
        {"short up", {{0, -25}}, PlayViewController::kPanUp, 0},
        {"down 2.5 thirds", {{0, 25}, {0, 2.5 * third}}, PlayViewController::kPanDown, 2},
        {"right", {{30, 5}, {1.2 * third, 5}}, PlayViewController::kPanRight, 1},
        {"left", {{-30, 0}}, PlayViewController::kPanLeft, 0},
        {"never past 20 points", {{15, 19}}, PlayViewController::kPanNone, 0},
        {"vertical first keeps vertical, step from the side", {{3, -22}, {2.2 * third, -30}},
         PlayViewController::kPanUp, 2},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        screen->handlePan(Pan::Began, {});
        for (const QPointF &t : row.moves)
            screen->handlePan(Pan::Changed, t);
        screen->handlePan(Pan::Ended, row.moves.back());
        EXPECT_EQ(screen->panDirection(), row.direction);
        EXPECT_EQ(screen->lastStep(), row.step);
    }
}

TEST_F(LiveViewTest, AHeldArrowSendsACommandEachPassAndOpposingArrowsSendNothing)
{
    // The loop's waits are recorded and shortened.
    std::mutex m;
    std::vector<long> waits;
    PlayViewController *screen = launcher->playViewController();
    screen->setLoopWait([&](std::chrono::milliseconds d) {
        {
            std::lock_guard<std::mutex> lock(m);
            waits.push_back(long(d.count()));
        }
        std::this_thread::sleep_for(5ms);
    });
    auto waitsOf = [&](long ms) {
        std::lock_guard<std::mutex> lock(m);
        return std::count(waits.begin(), waits.end(), ms);
    };
    openLive();
    screen->showPTZPanel();
    EXPECT_FALSE(screen->ptzPanel()->isHidden());
    ASSERT_TRUE(wqtest::waitUntil([&] { return waitsOf(300) > 2; }));
    EXPECT_TRUE(camera->ptzMessages().empty()) << "nothing held, nothing sent";

    screen->arrowTouch(PlayViewController::Arrow::Left, 0);
    EXPECT_EQ(imageNameOf(screen->arrowView(PlayViewController::Arrow::Left)), QStringLiteral("ptz_left_on.png"));
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera->ptzMessages().size() >= 3; }));
    for (const sim::Bytes &msg : camera->ptzMessages()) {
        EXPECT_EQ(wire::getLE16(msg, 8), 1001); // left
        EXPECT_EQ(wire::getLE16(msg, 10), 1000);
    }
    // Left and right together: the loop waits 0.05 s passes and sends nothing.
    screen->arrowTouch(PlayViewController::Arrow::Right, 0);
    const long shortWaits = waitsOf(50);
    ASSERT_TRUE(wqtest::waitUntil([&] { return waitsOf(50) > shortWaits + 2; }));
    const size_t sent = camera->ptzMessages().size();
    ASSERT_TRUE(wqtest::waitUntil([&] { return waitsOf(50) > shortWaits + 20; }));
    EXPECT_EQ(camera->ptzMessages().size(), sent);

    // Released, and stopping the stream ends the loop.
    screen->arrowTouch(PlayViewController::Arrow::Left, 2);
    screen->arrowTouch(PlayViewController::Arrow::Right, 2);
    screen->StopPlay(false);
    const size_t passes = [&] {
        std::lock_guard<std::mutex> lock(m);
        return waits.size();
    }();
    QTest::qWait(100);
    std::lock_guard<std::mutex> lock(m);
    EXPECT_LE(waits.size(), passes + 1);
}

TEST_F(LiveViewTest, AStoredPresetKeepsItsPictureAsJpegAtQualitySixtyAndARefusalSaysSo)
{
    PlayViewController *screen = openLive();
    DataBaseManager store;
    screen->canShowPTZLocationSetting();
    ASSERT_FALSE(screen->presetPanel()->isHidden());
    EXPECT_TRUE(screen->presetTile(9)->isVisibleTo(screen->presetPanel()));
    savePictureOf(delegate->window(), "live-view-presets", [&] {
        screen->initInferface();
        screen->canShowPTZLocationSetting();
    });

    // Tile 1 stores preset 0.
    QTest::mouseClick(screen->presetTile(1)->btnSetting(), Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] { return toastShown("lblLocationOK"); }, 10s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen->presetTile(1)->hasFace(); }));
    EXPECT_TRUE(screen->presetPanel()->isHidden());
    EXPECT_EQ(camera->model->setting("presets").value("0", 0), 1);
    const std::string db = store.dataFilePath();
    EXPECT_EQ(wqtest::sqliteCli(db, "select dev_id, ptzx_id from ptzx_picture;\n"), "10001|0\n");
    const QByteArray jpeg = hexToBytes(wqtest::sqliteCli(db, "select hex(image_data) from ptzx_picture;\n"));
    ASSERT_GT(jpeg.size(), 100);
    EXPECT_EQ(uchar(jpeg[0]), 0xFF);
    EXPECT_EQ(firstLumaQuantiser(jpeg), 13);

    // A device that cannot be reached for the store: the failure notice, no new row.
    dismissToasts();
    ASSERT_TRUE(camera->server->setListening(false));
    screen->onPTZXSettingClick(1);
    ASSERT_TRUE(wqtest::waitUntil([&] { return toastShown("lblLocationFail"); }, 20s));
    EXPECT_EQ(wqtest::sqliteCli(db, "select count(*) from ptzx_picture;\n"), "1\n");
    EXPECT_FALSE(screen->presetTile(2)->hasFace());
}

TEST_F(LiveViewTest, ThePresetPanelShowsTheDevicesPresetsUpToNineTiles)
{
    PlayViewController *screen = launcher->playViewController();
    Presenter::present(screen, false);
    const struct {
        bool right;
        int count;
        int tiles;
    } rows[] = {{true, 0, 0}, {true, 5, 5}, {true, 12, 9}, {false, 5, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.count);
        auto handle = std::make_shared<LoginHandle>();
        handle->nDevID = 77;
        handle->bPTZX_PRI = row.right;
        handle->nPTZXCount = row.count;
        screen->SetLoginParam(handle);
        screen->canShowPTZLocationSetting();
        EXPECT_EQ(screen->presetPanel()->isHidden(), !row.right);
        EXPECT_EQ(toastShown("noticeDeviceNoPTZ"), !row.right);
        int shown = 0;
        for (int k = 1; k <= 9; ++k)
            shown += !screen->presetTile(k)->isHidden();
        if (row.right) {
            EXPECT_EQ(shown, row.tiles);
            EXPECT_EQ(screen->presetListContent()->height(), 82 * row.count);
        }
        dismissToasts();
        screen->topMoreStatChange();
    }
}

TEST_F(LiveViewTest, TalkBackStopsFourTenthsOfASecondAfterTheFingerLifts)
{
    std::vector<int> delays;
    std::function<void()> pending;
    PlayViewController *screen = launcher->playViewController();
    screen->setDelay([&](int ms, std::function<void()> then) {
        delays.push_back(ms);
        pending = std::move(then);
    });
    openLive();
    screen->micTouchBegan();
    EXPECT_TRUE(screen->isAudioRecording());
    EXPECT_TRUE(screen->mediaPlayer()->isSpeaking());
    EXPECT_FALSE(screen->btnScreenShot()->isEnabled());
    EXPECT_FALSE(Orientation::rotateTo(InterfaceOrientation::Landscape)) << "no turn while talking";
    // A 700 Hz tone into the microphone comes out of the camera's speaker.
    const bool heard = speakToneUntilHeard(*camera);
    ASSERT_TRUE(heard) << camera->talk->blocks().size() << " blocks";
    const std::vector<int16_t> pcm = camera->talk->decodedPcm();
    size_t first = 0;
    while (first < pcm.size() && std::abs(pcm[first]) < 4000)
        ++first;
    int crossings = 0;
    const size_t span = std::min<size_t>(pcm.size() - first, 1600);
    for (size_t i = first + 1; i < first + span; ++i)
        crossings += (pcm[i - 1] < 0) != (pcm[i] < 0);
    EXPECT_NEAR(crossings / 2.0 / (span / 8000.0), 700, 70);
    screen->micTouchEnded();
    EXPECT_FALSE(screen->isAudioRecording());
    EXPECT_TRUE(screen->mediaPlayer()->isSpeaking()) << "still talking until the delay ran";
    ASSERT_EQ(delays, std::vector<int>{400});
    pending();
    EXPECT_FALSE(screen->mediaPlayer()->isSpeaking());
    EXPECT_TRUE(screen->btnScreenShot()->isEnabled());
}

TEST_F(LiveViewTest, ARecordingReachesTheAlbumOnceTheWriterClosedIt)
{
    PlayViewController *screen = openLive();
    const auto before = platform::PhotoAlbum::listVideosNow().size();
    screen->onRecordingClick();
    ASSERT_TRUE(screen->isRecording());
    const QString path = screen->recordingPath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("(10001).mp4")));
    EXPECT_FALSE(screen->btnImgQL()->isEnabled()) << "no quality change while recording";
    EXPECT_FALSE(Orientation::rotateTo(InterfaceOrientation::Landscape)) << "no turn while recording";
    // A second recording in the same second gets another name.
    EXPECT_NE(screen->newRecordingPath(), path);
    savePictureOf(delegate->window(), "live-view-recording", [&] { screen->initInferface(); });
    const size_t frames = camera->stream->framesSent();
    // A whole round of the looped clip: a key frame came.
    const size_t round = camera->stream->frames().size();
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera->stream->framesSent() > frames + round + 10; }, 30s));

    // Back while recording asks about the recording and never closes the
    // screen: "no" goes on recording, "yes" stops and saves it.
    auto recordingAlert = [&] { return screen->findChild<TwoButtonAlertView *>(QStringLiteral("recordingAlert")); };
    screen->onBackAnStopClick();
    ASSERT_TRUE(recordingAlert());
    recordingAlert()->rightBtnClicked();
    ASSERT_TRUE(wqtest::waitUntil([&] { return !recordingAlert(); }));
    EXPECT_TRUE(screen->isRecording());
    screen->onBackAnStopClick();
    ASSERT_TRUE(recordingAlert());
    recordingAlert()->leftBtnClicked();
    ASSERT_TRUE(wqtest::waitUntil([&] { return !screen->isRecording(); }));
    EXPECT_TRUE(Presenter::isPresented(screen));
    EXPECT_TRUE(screen->isPlaying());
    ASSERT_TRUE(wqtest::waitUntil([&] { return platform::PhotoAlbum::listVideosNow().size() > before; }, 20s));
    ASSERT_TRUE(wqtest::waitUntil([&] { return toastShown("lblsavesuccess"); }));
    EXPECT_FALSE(QFileInfo::exists(path)) << "the documents copy goes once the album has it";
    const QString saved = platform::PhotoAlbum::listVideosNow().back();
    const auto [declared, decoded] = probeVideoFrames(saved);
    EXPECT_GT(declared, 0);
    EXPECT_EQ(declared, decoded) << "every frame the file declares decodes";
}

// The unfinished recording files in the documents folder (and the finished
// ones of the test camera).
std::vector<std::string> recordingFiles()
{
    std::vector<std::string> names;
    for (const QFileInfo &f : QDir(QString::fromStdString(FunctionTools::documentsFolder())).entryInfoList(QDir::Files))
        if (f.fileName().endsWith(QStringLiteral(".part")) || f.fileName().contains(QStringLiteral("(10001)")))
            names.push_back(f.fileName().toStdString());
    return names;
}

// A recording cut by kill -9 (the live view of another run of the program,
// recording in a child process): the unfinished file it leaves goes at the
// next start, while a file a running writer still holds stays.
TEST_F(LiveViewTest, ARecordingCutByAKillLeavesNoFileAfterTheNextStart)
{
    const std::string documents = FunctionTools::documentsFolder();
    for (const std::string &name : recordingFiles())
        std::filesystem::remove(documents + "/" + name);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WQ_RECORDING_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("WQ_PARENT_DATA_HOME"), QString::fromLocal8Bit(std::getenv("XDG_DATA_HOME")));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=LiveViewTest.RecordsUntilKilled")});
    ASSERT_TRUE(child.waitForStarted(10000));
    // Killed once pictures are in the file.
    std::vector<std::string> left;
    const bool writing = wqtest::waitUntil([&] {
        left = recordingFiles();
        return left.size() == 1 && left[0].ends_with(".mp4.part")
            && std::filesystem::file_size(documents + "/" + left[0]) > 48;
    }, 90s);
    child.kill();
    child.waitForFinished(10000);
    ASSERT_TRUE(writing) << child.readAll().toStdString();
    ASSERT_EQ(recordingFiles(), left) << "the kill left the unfinished file";
    platform::UnfinishedFile running(documents + "/20990101000000(10001).mp4");
    ASSERT_TRUE(running.held());

    launch(); // the next start
    EXPECT_EQ(recordingFiles(), std::vector<std::string>{"20990101000000(10001).mp4.part"});
}

// The child of the test above: records the live view until it is killed.
TEST_F(LiveViewTest, RecordsUntilKilled)
{
    if (!std::getenv("WQ_RECORDING_CHILD"))
        GTEST_SKIP() << "runs as the child of LiveViewTest.ARecordingCutByAKillLeavesNoFileAfterTheNextStart";
    setenv("XDG_DATA_HOME", std::getenv("WQ_PARENT_DATA_HOME"), 1); // the parent's documents folder
    PlayViewController *screen = openLive();
    screen->onRecordingClick();
    ASSERT_TRUE(screen->isRecording());
    wqtest::waitUntil([] { return false; }, 120s);
}

TEST_F(LiveViewTest, ASnapshotGoesToTheAlbumAndWithoutAPictureSaysItFailed)
{
    PlayViewController *screen = openLive();
    const size_t before = platform::PhotoAlbum::listImagesNow().size();
    screen->onScreenShotClick();
    ASSERT_TRUE(wqtest::waitUntil([&] { return toastShown("noticeFileSaveToAlbums"); }));
    EXPECT_EQ(platform::PhotoAlbum::listImagesNow().size(), before + 1);
    EXPECT_TRUE(screen->btnScreenShot()->isEnabled());
    EXPECT_TRUE(QImage(platform::PhotoAlbum::listImagesNow().back()).width() > 0);

    screen->StopPlay(false); // no picture any more
    screen->onScreenShotClick();
    ASSERT_TRUE(wqtest::waitUntil([&] { return toastShown("noticeScreenshotFail"); }));
    EXPECT_TRUE(screen->btnScreenShot()->isEnabled());
    EXPECT_EQ(platform::PhotoAlbum::listImagesNow().size(), before + 1);
}

TEST_F(LiveViewTest, RecordingThatCannotStartOrCannotReachTheAlbumSaysSoAndKeepsTheFile)
{
    PlayViewController *screen = openLive();
    // The player records already (started past the screen): the button's start fails.
    const std::string other = wqtest::tempHome() + "/other.mp4";
    ASSERT_TRUE(screen->mediaPlayer()->StartRecord(other));
    screen->onRecordingClick();
    EXPECT_FALSE(screen->isRecording());
    EXPECT_TRUE(toastShown("noticeRecordStartFail"));
    EXPECT_TRUE(screen->btnScreenShot()->isEnabled());
    screen->mediaPlayer()->StopRecord();
    ASSERT_TRUE(wqtest::waitUntil([&] { return !screen->mediaPlayer()->IsRecording(); }));
    dismissToasts();

    // An album that cannot be written: a file stands where its folder would be.
    const QString blocked = QStringLiteral("blocked-album");
    {
        QFile file(QFileInfo(platform::PhotoAlbum::folder()).absolutePath() + "/" + blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    platform::PhotoAlbum::setFolderName(blocked);
    screen->onRecordingClick();
    ASSERT_TRUE(screen->isRecording());
    const QString path = screen->recordingPath();
    const size_t frames = camera->stream->framesSent();
    // A whole round of the looped clip: a key frame came.
    const size_t round = camera->stream->frames().size();
    ASSERT_TRUE(wqtest::waitUntil([&] { return camera->stream->framesSent() > frames + round + 10; }, 30s));
    screen->onRecordingClick();
    const bool told = wqtest::waitUntil([&] { return toastShown("noticeRecordSaveFail"); }, 20s);
    platform::PhotoAlbum::setFolderName(QStringLiteral("WQCamera"));
    ASSERT_TRUE(told) << (toasts().empty() ? std::string("no toast") : toasts().front().toStdString()) << " "
                      << QFileInfo(path).size();
    EXPECT_TRUE(QFileInfo(path).size() > 0) << "the recording stays in the documents folder";
}

// The bar's title and the tool bar's words are each one kind of text at one
// size: a long name (Chinese and Latin mixed, as the name field allows)
// wraps at the title's size between the back arrow and the same room at the
// right; "Hold to talk" reads as one of the tools. The swipe hint shows for
// a while after a start and gives way at once to a notice over the picture.
TEST_F(LiveViewTest, TitleAndToolWordsKeepTheirKindsSizeAndTheHintGivesWay)
{
    PlayViewController *screen = openLive(cameraData("楼上客厅摄像机 Living room camera 2"));
    const wqtest::TextRules kinds { .oneSize = {
        { "bar title", { "headerNote" }, kBarTitlePixelSize },
        { "tool words", { "btnShowMore", "btnShowPTZ", "btnScreenShot", "btnReverseImage", "btnStartRecord",
                            "btnMicView" } } } };
    for (const char *language : { "cn", "en" }) {
        SCOPED_TRACE(language);
        Localization::load(QLatin1String(language));
        screen->initInferface();
        UILabel *name = screen->headerNote();
        const QRect back = screen->btnBackToList()->geometry();
        EXPECT_GT(name->geometry().left(), back.right());
        EXPECT_LE(name->geometry().right(), screen->width() - 1 - (back.right() + 1));
        EXPECT_EQ(name->drawnLines().size(), 2);
        EXPECT_FALSE(name->isElided());
        EXPECT_TRUE(screen->lblPTZNotice()->isVisible());
        wqtest::saveScreenPicture(delegate->window(), std::string("live-view-long-name-") + language, kinds);
    }

    // A snapshot's notice takes the hint's place.
    screen->onScreenShotClick();
    ASSERT_TRUE(wqtest::waitUntil([&] { return toastShown("noticeFileSaveToAlbums"); }));
    EXPECT_FALSE(screen->lblPTZNotice()->isVisible());
    wqtest::saveScreenPicture(delegate->window(), "live-view-snapshot-en", kinds);
    dismissToasts();

    // A new start shows it again, for its time on the clock.
    screen->StopPlay(false);
    screen->StartPlay(0, 0);
    EXPECT_TRUE(screen->lblPTZNotice()->isVisible());
    screen->initInferface();
    EXPECT_TRUE(screen->lblPTZNotice()->isVisible()) << "a new layout keeps it";
    clock.advance(PlayViewController::kPtzHintSeconds - 0.5);
    QTest::qWait(50);
    EXPECT_TRUE(screen->lblPTZNotice()->isVisible());
    clock.advance(1);
    EXPECT_TRUE(wqtest::waitUntil([&] { return !screen->lblPTZNotice()->isVisible(); }));
    screen->initInferface();
    EXPECT_FALSE(screen->lblPTZNotice()->isVisible());
}
