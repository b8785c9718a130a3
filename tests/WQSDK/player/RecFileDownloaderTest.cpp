// Recording download from the simulated camera's memory card on loopback,
// directly and through the relay: the album receives one playable MP4 of the
// whole recording (checked by ffprobe and a full ffmpeg decode), the frame
// requests carry credits of 100 and seek id 0, a dropped link resumes where
// it ended, a device that stops short is reported as partial, an empty
// recording makes no file, and a device's file name cannot lead outside the
// documents folder. Plus the writer's per-frame rules.
#include "FilePlaybackSupport.h"
#include "MP4TestTools.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/LoginHandle.h"
#include "WQSDK/settings/RecFileDownloader.h"
#include "WQSDK/settings/RecFileInfo.h"
#include "platform/PhotoAlbum.h"
#include "platform/UnfinishedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <mutex>

using namespace fileplaybacktest;
using namespace std::chrono_literals;

namespace {

// One onDownloadProcess call, kept as it came: flag is compared with the kDownload... constants
// and process is read as a percentage.
struct Report {
    int32_t flag = 0;
    int32_t process = 0;
};

// Collects the downloader's callbacks so that a test can poll them with waitUntil. The mutex
// guards every field, because callbacks may arrive while the test thread is reading.
class ProgressLog : public RecFileDownloadDelegate {
public:
    void onDownloadProcess(RecFileDownloader *, int32_t flag, int32_t process) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.push_back({flag, process});
    }
    void onDownloadSaved(RecFileDownloader *, bool saved, const std::string &, const std::string &albumPath) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The count changes under the same lock as the two results, so a test that has seen
        // saves() > 0 reads the saved() and albumPath() of that save and not their initial values.
        ++saves_;
        saved_ = saved;
        albumPath_ = albumPath;
    }
    // Returns a copy made under the lock; callers can walk it while further reports are added to
    // the original.
    std::vector<Report> reports() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }
    bool has(int32_t flag) const
    {
        // Takes no lock of its own: reports() locks the mutex, and a std::mutex must not be locked
        // twice by the same thread.
        for (const Report &r : reports())
            if (r.flag == flag)
                return true;
        return false;
    }
    int saves() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return saves_;
    }
    bool saved() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return saved_;
    }
    std::string albumPath() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return albumPath_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
    int saves_ = 0;
    bool saved_ = false;
    std::string albumPath_;
};

// Short waits keep the tests quick. Fields not set here keep their defaults, and a test that needs
// other pauses changes the returned copy.
RecFileDownloadTimings fastDownload()
{
    RecFileDownloadTimings t;
    t.fetch = fastTimings();
    t.writerPoll = 10ms;
    t.waitingReport = 100ms;
    t.endSilence = 400ms;
    return t;
}

// Fills in only one way to the device: a relayed handle leaves strIP and nPort unset, a direct one
// leaves the relay fields unset. A download that takes the wrong way therefore has no address to
// fall back on.
std::shared_ptr<LoginHandle> handleFor(const CardWorld &w, bool relayed)
{
    auto h = std::make_shared<LoginHandle>();
    h->lHandle = w.card->issueHandle();
    h->nDevID = kCardDevice;
    if (relayed) {
        h->isMRMode = true;
        h->strMRServer = w.relay.address();
        h->nMRPort = w.relay.port();
        h->strDomain = std::to_string(kCardDevice) + ".relay.sim";
    } else {
        h->strIP = w.camera.address();
        h->nPort = w.camera.port();
    }
    return h;
}

// The card's recording 9: the 640 x 360 clip looped to 18 s, with sound.
const sim::Recording &recording9()
{
    // Built once, on first use, and shared by the tests, so the returned reference stays valid
    // until the program ends. Index 8 is the ninth entry because the list counts from 0.
    static const sim::Recording r = sim::MemoryCard::fromSampleClips(cardMediaDir(), 12)[8];
    return r;
}

// Sets just the id and the name, which is what the tests look the recording up by in the card's
// library; the other fields keep their defaults.
std::shared_ptr<RecFileInfo> infoOf(const sim::Recording &r)
{
    auto info = std::make_shared<RecFileInfo>();
    info->nFileID = r.fileId;
    info->strFileName = r.name;
    return info;
}

// Counts the frames of type 50 and 51 and passes over the rest, so that the result can be compared
// with the number of pictures ffmpeg decodes. The conditional binds tighter than +=, so each frame
// adds 1 or 0.
int64_t videoFramesOf(const sim::PlaybackFile &file)
{
    int64_t n = 0;
    for (const sim::PlaybackFrame &f : file.frames)
        n += f.type == 50 || f.type == 51 ? 1 : 0;
    return n;
}

// Counts the files directly in the album folder; a folder that does not exist gives 0. Tests
// compare the count before and after, since earlier tests may have left files there.
size_t albumFiles()
{
    return size_t(QDir(platform::PhotoAlbum::folder()).entryList(QDir::Files).size());
}

// A download that runs for the lifetime of the object. The destructor stops it, so a test that
// leaves early through a failed ASSERT does not leave it running while the simulated camera,
// declared earlier, is torn down.
struct Download {
    std::shared_ptr<RecFileDownloader> downloader = RecFileDownloader::create(fastDownload());
    std::shared_ptr<ProgressLog> log = std::make_shared<ProgressLog>();
    std::string path;

    Download(const std::shared_ptr<LoginHandle> &handle, const sim::Recording &r)
    {
        // Set before the start, so that the very first report is logged too.
        downloader->setDownloadDelegate(log);
        path = RecFileDownloader::downloadFilePath(r.name, kCardDevice);
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(downloader->StartDownLoadRecFile(path, handle, infoOf(r)));
    }
    ~Download() { downloader->StopDownLoadRecFile(); }
};

// Progress as the screen sees it: 10s rising, then the one final flag.
void expectRisingThen(const std::vector<Report> &reports, int32_t finalFlag, int32_t finalProcess)
{
    // Guards the back() calls below, which need at least one report. A failed ASSERT leaves only
    // this helper; the calling test goes on.
    ASSERT_FALSE(reports.empty());
    // Below any percentage, so that a first report of 0 counts as rising.
    int32_t last = -1;
    // Leaves out the last report, which is checked after the loop. Waiting reports may stand
    // anywhere and do not touch last: 0, 1, waiting, 2 passes, while 0, 1, 1 fails because a
    // repeated value is not a rise.
    for (size_t i = 0; i + 1 < reports.size(); ++i) {
        if (reports[i].flag == kDownloadWaiting)
            continue;
        ASSERT_EQ(reports[i].flag, kDownloadProgress) << i;
        EXPECT_GT(reports[i].process, last) << i;
        last = reports[i].process;
    }
    EXPECT_EQ(reports.back().flag, finalFlag);
    EXPECT_EQ(reports.back().process, finalProcess);
}

} // namespace

TEST(RecFileDownloader, WholeRecordingReachesTheAlbumAsOnePlayableFile)
{
    struct Case {
        const char *what;
        bool relayed;
        uint8_t version; // 2: credits of 100 frames
        int relayWaits;  // 2000 messages, one per reply wait, before the relay's answer
    };
    // The relay here takes 40 of the receiver's reply waits to reach the
    // device (a minute at the device's 1.5 s); the fetch waits on that link.
    for (const Case &c : {Case{"direct, credits", false, 2, 0}, Case{"relay, credits, slow to answer", true, 2, 40},
                          Case{"direct, streaming", false, 1, 0}}) {
        SCOPED_TRACE(c.what);
        CardWorld w;
        sim::FilePlaybackScript script;
        script.version = c.version;
        script.stampRecordedVideo = true; // video behind its 4-byte time, as devices send it
        script.relayWaits = c.relayWaits;
        // Each of the relay's messages is spaced by one full reply wait of the receiver, so the
        // number of messages is also the number of waits that pass before the answer.
        script.relayWaitGap = fastDownload().fetch.relayReplyWait;
        const auto peer = w.library.peerFor(w.card);
        peer->setScript(script);
        const auto file = w.library.file(recording9().fileId, recording9().name);
        ASSERT_TRUE(file);
        // Taken anew for each case, as the case before it has already added a file.
        const size_t albumBefore = albumFiles();

        Download d(handleFor(w, c.relayed), recording9());
        // The log is read only after the save callback, so the check that follows also requires
        // the finished report to have come before the save.
        ASSERT_TRUE(wqtest::waitUntil([&] { return d.log->saves() > 0; }, 60s));
        expectRisingThen(d.log->reports(), kDownloadFinished, 100);
        ASSERT_TRUE(d.log->saved());
        EXPECT_FALSE(mp4test::fileExists(d.path)) << "the album holds the only copy";
        EXPECT_EQ(albumFiles(), albumBefore + 1);

        const std::string album = d.log->albumPath();
        const mp4test::Probe p = mp4test::probe(album);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.codec, "h264");
        EXPECT_EQ(p.width, 640);
        EXPECT_EQ(p.height, 360);
        EXPECT_EQ(p.frameRate, "25/1");
        // Compares with the frames the device holds, not with what the downloader says it wrote,
        // so a lost picture shows up here.
        EXPECT_EQ(mp4test::decodedFrames(album), videoFramesOf(*file));
        EXPECT_EQ(mp4test::decodeErrors(album), "");

        // Every frame request starts at the file's beginning with seek id 0;
        // in credit mode each grants 100 frames.
        const std::vector<sim::ControlSeen> controls = peer->controls();
        ASSERT_FALSE(controls.empty());
        for (const sim::ControlSeen &s : controls) {
            EXPECT_EQ(s.position, 0);
            EXPECT_EQ(s.seekId, 0);
            // Without credits the field is expected to be 0.
            EXPECT_EQ(s.credit, c.version >= 2 ? 100 : 0);
        }
        // A request grants 100 frames, so a file of 950 frames needs at least 950 / 100 = 9
        // requests. Fewer would mean that the device sent frames nobody had granted. Without
        // credits one request brings the whole file.
        if (c.version >= 2)
            EXPECT_GE(controls.size(), file->frames.size() / 100);
        else
            EXPECT_EQ(controls.size(), 1u);
        // One open means one connection: even the slow relay answer must not make the fetch give
        // up and open the file again.
        EXPECT_EQ(peer->opens().size(), 1u);
    }
}

TEST(RecFileDownloader, DroppedLinkResumesAtTheLastFrameWithNothingLostOrRepeated)
{
    CardWorld w;
    sim::FilePlaybackScript script;
    script.stampRecordedVideo = true;
    script.dropAfterFrame = 200; // mid-file
    const auto peer = w.library.peerFor(w.card);
    peer->setScript(script);
    const auto file = w.library.file(recording9().fileId, recording9().name);
    ASSERT_TRUE(file);

    Download d(handleFor(w, false), recording9());
    ASSERT_TRUE(wqtest::waitUntil([&] { return d.log->saves() > 0; }, 60s));
    expectRisingThen(d.log->reports(), kDownloadFinished, 100);
    // Shows that the link really was dropped and opened again; otherwise the checks below would
    // say nothing about resuming.
    ASSERT_GE(peer->opens().size(), 2u);
    // The new connection's first request names the last frame received.
    const std::vector<sim::ControlSeen> controls = peer->controls();
    const auto resumed = std::find_if(controls.begin(), controls.end(),
                                      [](const sim::ControlSeen &s) { return s.frameIndex == 200; });
    ASSERT_NE(resumed, controls.end());
    // The place to go on from is carried by frameIndex alone; position and seek id stay 0 as in a
    // first request.
    EXPECT_EQ(resumed->position, 0);
    EXPECT_EQ(resumed->seekId, 0);
    const std::string album = d.log->albumPath();
    // The equality covers both errors: a frame lost at the break would make the count too low, one
    // written twice would make it too high.
    EXPECT_EQ(mp4test::decodedFrames(album), videoFramesOf(*file));
    EXPECT_EQ(mp4test::decodeErrors(album), "");
}

TEST(RecFileDownloader, AlbumThatRefusesTheFileLeavesTheDownloadInPlace)
{
    // The album's folder cannot be made: a file stands where it would be.
    const QString blocked = QStringLiteral("blocked-album");
    const QString pictures = QFileInfo(platform::PhotoAlbum::folder()).absolutePath();
    QFile stone(pictures + QLatin1Char('/') + blocked);
    // An empty file is enough: a folder cannot be created under a name that a file already has.
    ASSERT_TRUE(stone.open(QIODevice::WriteOnly));
    stone.close();
    // The folder name is set for the whole process, not for one download, so it has to be put back
    // for the tests that follow.
    platform::PhotoAlbum::setFolderName(blocked);

    CardWorld w;
    sim::FilePlaybackScript script;
    script.stampRecordedVideo = true;
    w.library.peerFor(w.card)->setScript(script);
    const auto file = w.library.file(recording9().fileId, recording9().name);
    ASSERT_TRUE(file);
    Download d(handleFor(w, false), recording9());
    ASSERT_TRUE(wqtest::waitUntil([&] { return d.log->saves() > 0; }, 60s));
    // Put back only after the save callback, because the album must still be blocked while the
    // downloader tries to save.
    platform::PhotoAlbum::setFolderName(QStringLiteral("WQCamera"));
    EXPECT_FALSE(d.log->saved());
    // The download itself succeeded, so it is reported as finished although the album took
    // nothing; only onDownloadSaved tells of the refusal.
    EXPECT_EQ(d.log->reports().back().flag, kDownloadFinished);
    // The only copy stays, whole.
    ASSERT_TRUE(mp4test::fileExists(d.path));
    EXPECT_EQ(mp4test::decodedFrames(d.path), videoFramesOf(*file));
}

TEST(RecFileDownloader, RefusingDeviceIsAskedLessAndLessOften)
{
    CardWorld w;
    sim::FilePlaybackScript script;
    script.refuse = true;
    const auto peer = w.library.peerFor(w.card);
    peer->setScript(script);
    // Uses its own downloader instead of the Download helper, which offers no way to pass other
    // timings.
    RecFileDownloadTimings t = fastDownload();
    t.fetch.reconnectFirst = 50ms;
    // Well above the fourth pause of 400 ms, so the upper limit does not shorten the pauses
    // measured here.
    t.fetch.reconnectMax = 1000ms;
    auto downloader = RecFileDownloader::create(t);
    auto log = std::make_shared<ProgressLog>();
    downloader->setDownloadDelegate(log);
    // Read before the start, so the measured time cannot come out shorter than the pauses between
    // the opens.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(downloader->StartDownLoadRecFile(RecFileDownloader::downloadFilePath(recording9().name, 1),
                                                 handleFor(w, false), infoOf(recording9())));
    ASSERT_TRUE(wqtest::waitUntil([&] { return peer->opens().size() >= 5; }, 10s));
    // Pauses of 50, 100, 200 and 400 ms at the least before the fifth open;
    // without the back-off they would all be 50 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 750ms);
    downloader->StopDownLoadRecFile();
    for (const Report &r : log->reports())
        EXPECT_EQ(r.flag, kDownloadWaiting);
}

TEST(RecFileDownloader, DeviceThatFallsSilentShortOfTheEndGivesAPartialDownload)
{
    struct Case {
        const char *what;
        double stallAt;   // share of the file's frames sent
        bool endsByItself; // the end rule fires (98 % or more)
    };
    for (const Case &c : {Case{"at 98 %", 0.985, true}, Case{"half-way", 0.5, false}}) {
        SCOPED_TRACE(c.what);
        CardWorld w;
        const auto file = w.library.file(recording9().fileId, recording9().name);
        ASSERT_TRUE(file);
        sim::FilePlaybackScript script;
        script.stampRecordedVideo = true;
        // The product is cut to a whole frame: 900 frames at 0.985 give 886, which is 98 % in
        // whole numbers, and 901 frames at 0.5 give 450.
        script.stallAfterFrame = int32_t(double(file->frames.size()) * c.stallAt);
        w.library.peerFor(w.card)->setScript(script);
        // What earlier downloads of the recording left (an album that
        // refused one) goes first.
        const std::string whole = RecFileDownloader::downloadFilePath(recording9().name, kCardDevice);
        const std::vector<std::string> names{whole, whole + ".part", platform::UnfinishedFile::partialPath(whole)};
        for (const std::string &name : names)
            QFile::remove(QString::fromStdString(name));

        Download d(handleFor(w, false), recording9());
        if (c.endsByItself) {
            ASSERT_TRUE(wqtest::waitUntil([&] { return d.log->has(kDownloadEnded); }, 30s));
        } else {
            // Progress stops where the device did; the caller ends it.
            const int32_t expected = script.stallAfterFrame * 100 / int32_t(file->frames.size());
            ASSERT_TRUE(wqtest::waitUntil(
                [&] {
                    const auto r = d.log->reports();
                    return !r.empty() && r.back().flag == kDownloadProgress && r.back().process >= expected - 2;
                },
                30s));
            // Stopping is what makes the downloader save here, as no end rule has fired; the wait
            // that follows covers both cases.
            d.downloader->StopDownLoadRecFile();
        }
        // Whatever arrived is kept in the album, never reported as finished.
        ASSERT_TRUE(wqtest::waitUntil([&] { return d.log->saves() > 0; }, 30s));
        EXPECT_FALSE(d.log->has(kDownloadFinished));
        if (c.endsByItself) {
            EXPECT_EQ(d.log->reports().back().flag, kDownloadEnded);
            EXPECT_GE(d.log->reports().back().process, 98);
        }
        const int64_t frames = mp4test::decodedFrames(d.log->albumPath());
        EXPECT_GT(frames, 0);
        // Fewer pictures than the whole, yet more than none: this shows that the album file is a
        // real part of the recording.
        EXPECT_LT(frames, videoFramesOf(*file));
        EXPECT_EQ(mp4test::decodeErrors(d.log->albumPath()), "");
        // Never under the name of a whole recording, nor left unfinished.
        EXPECT_TRUE(QString::fromStdString(d.log->albumPath()).contains(QStringLiteral("(10001)-partial")))
            << d.log->albumPath();
        for (const std::string &left : names)
            EXPECT_FALSE(mp4test::fileExists(left)) << left;
    }
}

TEST(RecFileDownloader, RecordingWithoutFramesWaitsAndMakesNoFile)
{
    // The peer offers one file with no frames, served by a plain server of its own because the
    // card's recordings all come from sample clips.
    sim::FilePlaybackPeer peer(std::vector<sim::PlaybackFile>{sim::FilePlaybackPeer::fileOf(4, "empty", {}, 0)});
    sim::TcpServer camera([&](sim::Connection &c) { peer.serveDevice(c); }, "camera");
    ASSERT_TRUE(camera.start());
    auto handle = std::make_shared<LoginHandle>();
    handle->strIP = camera.address();
    handle->nPort = camera.port();
    handle->lHandle = 7;
    sim::Recording r;
    r.fileId = 4;
    r.name = "empty";
    const size_t albumBefore = albumFiles();
    {
        // The inner block ends the download before the album is counted again, so a file saved
        // while stopping would be noticed.
        Download d(handle, r);
        // "Waiting" again and again, nothing else.
        ASSERT_TRUE(wqtest::waitUntil([&] { return d.log->reports().size() >= 3; }, 10s));
        for (const Report &rep : d.log->reports())
            EXPECT_EQ(rep.flag, kDownloadWaiting);
        // The device was reached and asked for the file, so the waiting reports come from the
        // empty recording and not from a failed connection.
        ASSERT_FALSE(peer.opens().empty());
        // The destructor of Download stops it once more, so a second stop has to be harmless.
        d.downloader->StopDownLoadRecFile();
        EXPECT_FALSE(d.downloader->isDownloading());
        EXPECT_FALSE(mp4test::fileExists(d.path));
    }
    EXPECT_EQ(albumFiles(), albumBefore);
}

TEST(RecFileDownloader, StartRefusesWhileRunningOrWithoutItsArguments)
{
    CardWorld w;
    const auto handle = handleFor(w, false);
    const auto info = infoOf(recording9());
    const std::string path = RecFileDownloader::downloadFilePath(recording9().name, kCardDevice);
    auto downloader = RecFileDownloader::create(fastDownload());
    // An empty path, a missing handle and a missing info are each refused, and none of them may
    // leave the downloader marked as running.
    EXPECT_FALSE(downloader->StartDownLoadRecFile("", handle, info));
    EXPECT_FALSE(downloader->StartDownLoadRecFile(path, nullptr, info));
    EXPECT_FALSE(downloader->StartDownLoadRecFile(path, handle, nullptr));
    EXPECT_FALSE(downloader->isDownloading());
    ASSERT_TRUE(downloader->StartDownLoadRecFile(path, handle, info));
    // Passes a different recording on purpose: nFileID() must still give the first one's id, so a
    // refused start must not overwrite the running download's data.
    EXPECT_FALSE(downloader->StartDownLoadRecFile(path, handle, infoOf(sim::Recording{})));
    EXPECT_EQ(downloader->nFileID(), recording9().fileId);
    EXPECT_TRUE(downloader->StopDownLoadRecFile());
    EXPECT_FALSE(downloader->isDownloading());
}

TEST(RecFileDownloader, DeviceFileNameStaysInsideTheDocumentsFolder)
{
    // Made absolute, so that it can be compared as text with absolutePath() below.
    const QString documents = QFileInfo(QString::fromStdString(FunctionTools::documentsFolder())).absoluteFilePath();
    struct Case {
        std::string deviceName;
        std::string fileName;
    };
    // Only the last part of the name counts, with a backslash separating like a slash. Leading
    // dots and control characters go, so "a..b/..c" becomes "c"; when nothing is left, as with
    // "..", the name is "recording". The device number follows in brackets.
    for (const Case &c : {Case{"9_sample.h264", "9_sample.h264(7).mp4"}, Case{"../../etc/passwd", "passwd(7).mp4"},
                          Case{"../", "recording(7).mp4"}, Case{"..", "recording(7).mp4"},
                          Case{"..\\..\\x.h264", "x.h264(7).mp4"}, Case{"a..b/..c", "c(7).mp4"},
                          Case{".hidden", "hidden(7).mp4"}, Case{"bad\x01name\n", "badname(7).mp4"}}) {
        SCOPED_TRACE(c.deviceName);
        const QFileInfo path(QString::fromStdString(RecFileDownloader::downloadFilePath(c.deviceName, 7)));
        // absolutePath() is the folder that holds the file, so equality rules out subfolders as
        // well as places outside.
        EXPECT_EQ(path.absolutePath(), documents);
        EXPECT_EQ(path.fileName().toStdString(), c.fileName);
    }
}

TEST(DownloadFileWriter, PicturesBeforeTheKeyFrameRepeatsAndJumpsBack)
{
    const std::vector<sim::StreamFrame> clip = mp4test::clipFrames("sample-stream-320x240.h264");
    ASSERT_GE(clip.size(), 40u);
    ASSERT_EQ(clip[0].type, 0);
    const std::string path = mp4test::tempPath("writer.mp4");
    const int32_t total = 40;
    DownloadFileWriter w(path, 320, 240, total);
    // The payload is chosen by i, apart from the index and type given to the writer, so a test can
    // offer a picture under any frame number.
    auto take = [&](size_t i, int32_t index, int32_t type) {
        return w.take(clip[i].payload.data(), int32_t(clip[i].payload.size()), 25, index, type);
    };
    using Step = DownloadFileWriter::Step;
    // A picture before any key frame: no file, no progress.
    EXPECT_EQ(take(1, 5, 1), Step::None);
    EXPECT_FALSE(w.created());
    EXPECT_EQ(w.percent(), 0);
    // Indexes run from 1 to 20 of 40, hence 50 percent at the end.
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(take(size_t(i), i + 1, clip[size_t(i)].type), Step::Progress) << i;
    EXPECT_EQ(w.percent(), 50);
    EXPECT_EQ(w.picturesWritten(), 20);
    // The same frame again after a reconnection, and one a few points back.
    EXPECT_EQ(take(19, 20, 1), Step::None);
    EXPECT_EQ(take(17, 18, 1), Step::None);
    EXPECT_EQ(w.picturesWritten(), 20);
    // Ten points back ends the download.
    EXPECT_EQ(take(15, 16, 1), Step::WentBack);
    EXPECT_FALSE(w.reachedEnd(20));
    EXPECT_TRUE(w.reachedEnd(39)); // a device counting from 0
    // The file can still be finished after WentBack and holds the 20 pictures written before it.
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(mp4test::decodedFrames(path), 20);
}

TEST(DownloadFileWriter, KeyFramesWithOtherUnitsBeforeTheirParameterSetsAllDecode)
{
    // A device that puts an access unit delimiter before some key frames'
    // parameter sets: every frame is cut at its own start codes.
    const std::vector<sim::StreamFrame> clip = mp4test::clipFrames("sample-stream-320x240.h264");
    const std::string path = mp4test::tempPath("units.mp4");
    const int32_t total = int32_t(clip.size());
    DownloadFileWriter w(path, 320, 240, total);
    int keyFrames = 0;
    for (size_t i = 0; i < clip.size(); ++i) {
        // A copy, because the insertion below must not change the clip.
        sim::Bytes data = clip[i].payload;
        // The type is tested first, so keyFrames counts key frames only. The old count is odd for
        // the second, the fourth and so on; the first key frame stays as it was.
        if (clip[i].type == 0 && keyFrames++ % 2 == 1)
            data.insert(data.begin(), {0, 0, 0, 1, 0x09, 0xF0});
        w.take(data.data(), int32_t(data.size()), 25, int32_t(i + 1), clip[i].type);
    }
    // With a single key frame no data would have been altered and the test would prove nothing.
    ASSERT_GE(keyFrames, 2);
    EXPECT_EQ(w.percent(), 100);
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(mp4test::decodedFrames(path), int64_t(clip.size()));
    EXPECT_EQ(mp4test::decodeErrors(path), "");
}
