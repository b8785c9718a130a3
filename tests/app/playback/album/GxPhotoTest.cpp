// Album items: what each kind loads, the notices that end a load (one per
// load, on the main thread, for that item only), the video poster decoded
// from the film's first picture, the video URL, and a cancelled load that
// loads again.
#include "tests/app/playback/album/AlbumFixture.h"

#include "app/screenkit/album/VideoPoster.h"
#include "platform/Dispatch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using albumtest::AlbumTest;
using albumtest::EndRecorder;

namespace {

// One row of the load table. The maker is a function, so the item is built inside the loop, after
// that row's recorder exists, and no notice from an earlier row's item can be counted for it.
struct LoadCase {
    const char *name;
    std::function<GxPhotoPtr()> make;
    QSize size; // of the loaded picture; invalid for none
    // What emptyImage() must answer before the load. It is true for the rows with no picture
    // source, the bare photo and the video URL, and false for the missing file, which has a source
    // that merely fails.
    bool emptyImage;
    bool video;
};

} // namespace

// Failing items are held to the same rule as good ones: a missing file or a URL that is no file
// must still end with one notice, or a page waiting for it would show its spinner forever.
TEST_F(AlbumTest, EachKindOfItemLoadsItsPictureAndEndsOnce)
{
    const QString photo = savePhoto(640, 480, QColor(40, 120, 200));
    const QString film = saveFilm();
    // Pictures with a target are fitted inside it with their shape kept. The photo scales by
    // min(160/640, 160/480) = 0.25 to 160x120, and the 320x240 film by min(200/320, 200/240) =
    // 0.625 to 200x150.
    const LoadCase cases[] = {
        { "image", [] { return GxPhoto::photoWithImage(picture(30, 20, Qt::red)); }, QSize(30, 20), false, false },
        { "file", [&] { return GxPhoto::photoWithURL(QUrl::fromLocalFile(photo)); }, QSize(640, 480), false, false },
        { "asset at a target", [&] { return GxPhoto::photoWithAsset(photo, QSize(160, 160)); }, QSize(160, 120), false,
            false },
        { "film poster", [&] { return GxPhoto::photoWithAsset(film, QSize(200, 200)); }, QSize(200, 150), false, true },
        { "missing file", [] { return GxPhoto::photoWithAsset(QStringLiteral("/nowhere/x.png"), QSize()); }, QSize(),
            false, false },
        { "not a file URL", [] { return GxPhoto::photoWithURL(QUrl(QStringLiteral("http://127.0.0.1/x.png"))); },
            QSize(), false, false },
        { "nothing", [] { return GxPhoto::photo(); }, QSize(), true, false },
        { "video URL", [&] { return GxPhoto::videoWithURL(QUrl::fromLocalFile(film)); }, QSize(), true, true },
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        EndRecorder ends;
        GxPhotoPtr p = c.make();
        EXPECT_EQ(p->emptyImage(), c.emptyImage);
        EXPECT_EQ(p->isVideo(), c.video);
        p->loadUnderlyingImageAndNotify();
        // A load may already be over when the first call returns. Such an item is not asked again,
        // because that would be a new request and not a repeat during the load.
        if (p->isLoading())
            p->loadUnderlyingImageAndNotify(); // a second call while loading starts nothing
        ASSERT_TRUE(wqtest::waitUntil([&] { return ends.count(p) > 0; }));
        // The count is exact only after the background work and the main thread's events have
        // drained, so that a surplus second notice would have arrived by then.
        ASSERT_TRUE(platform::Dispatch::waitForIdle(5s));
        QTest::qWait(0);
        EXPECT_EQ(ends.count(p), 1);
        EXPECT_FALSE(p->isLoading());
        EXPECT_EQ(p->underlyingImage().isNull(), !c.size.isValid());
        if (c.size.isValid()) {
            EXPECT_EQ(p->underlyingImage().size(), c.size);
        }
    }
}

// An empty target size asks for the film's own size, here 320x240.
TEST_F(AlbumTest, TheFilmPosterIsItsFirstPicture)
{
    const QString film = saveFilm();
    const QImage poster = album::firstPicture(film, QSize());
    ASSERT_EQ(poster.size(), QSize(320, 240));
    // ffmpeg's test source: colour bars across the top of the first picture.
    const QColor left = poster.pixelColor(20, 40);
    const QColor middle = poster.pixelColor(160, 40);
    EXPECT_NE(left, middle);
    // Rules out a nearly black picture, whose two samples could still differ slightly.
    EXPECT_GT(left.value() + middle.value(), 100);
    // Bytes that are no film, and a film cut short, give no poster.
    const QByteArray junk(4096, 'x');
    EXPECT_TRUE(album::firstPicture(reinterpret_cast<const uint8_t *>(junk.constData()), size_t(junk.size()), QSize())
                    .isNull());
    QFile file(film);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    // The whole file is read from memory first and gives a poster. The empty result below for its
    // first 600 bytes is therefore due to the cut, not to reading from memory.
    EXPECT_EQ(album::firstPicture(reinterpret_cast<const uint8_t *>(whole.constData()), size_t(whole.size()),
                  QSize(160, 160)).size(), QSize(160, 120));
    EXPECT_TRUE(album::firstPicture(reinterpret_cast<const uint8_t *>(whole.constData()), 600, QSize()).isNull());
}

// The poster's scaling writes into libswscale's own layout at every size:
// a flat red film's poster is red to its last pixel, however small the cell.
TEST_F(AlbumTest, APosterAtEveryTargetSizeIsWholeToItsLastPixel)
{
    const QString film = QDir(QString::fromStdString(wqtest::tempHome())).filePath("red.mp4");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-loglevel", "error", "-f", "lavfi", "-i", "color=c=red:s=333x199:d=0.2", "-c:v",
                            "libx264", "-pix_fmt", "yuv420p", "-profile:v", "baseline", "-bf", "0", "-y", film});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    // On failure the encoder's error text goes into the test's message, since without the film
    // nothing below can be judged.
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    std::vector<QSize> targets;
    // The targets run 1x64, 2x63 and so on to 64x1, so each width and each height from 1 to 64
    // occurs once. In 1x64 the film's shape gives a height of about 199/333 = 0.6, which must
    // become one pixel and not an empty picture.
    for (int i = 1; i <= 64; ++i)
        targets.emplace_back(i, 65 - i);
    for (int s : {100, 129, 200, 333, 400})
        targets.emplace_back(s, s);
    for (const QSize t : targets) {
        SCOPED_TRACE(std::to_string(t.width()) + "x" + std::to_string(t.height()));
        const QImage poster = album::firstPicture(film, t);
        ASSERT_FALSE(poster.isNull());
        EXPECT_LE(poster.width(), t.width());
        EXPECT_LE(poster.height(), t.height());
        // The bottom right pixel is the one a short row or a missing last row would leave
        // unwritten. The bounds are loose because video colour conversion and compression do not
        // keep pure red exactly.
        const QColor last = poster.pixelColor(poster.width() - 1, poster.height() - 1);
        EXPECT_GT(last.red(), 200);
        EXPECT_LT(last.green(), 60);
    }
}

// An item without a video must also call back once, with an empty URL, so that a caller waiting
// for the answer is not left hanging.
TEST_F(AlbumTest, AVideoURLIsReportedOnce)
{
    const QString film = saveFilm();
    struct Row {
        GxPhotoPtr item;
        QUrl url;
    } rows[] = {
        { GxPhoto::videoWithURL(QUrl::fromLocalFile(film)), QUrl::fromLocalFile(film) },
        { GxPhoto::photoWithAsset(film, QSize()), QUrl::fromLocalFile(film) },
        { GxPhoto::photoWithImage(picture(10, 10, Qt::blue)), QUrl() },
    };
    for (const Row &r : rows) {
        int calls = 0;
        QUrl got;
        // The checks come straight after the call without running events, so the answer must
        // arrive before getVideoURL returns. The callback writes to locals of this loop pass.
        r.item->getVideoURL([&](const QUrl &url) {
            ++calls;
            got = url;
        });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(got, r.url);
    }
}

TEST_F(AlbumTest, TwoItemsLoadingAtOnceEachEndWithTheirOwnNotice)
{
    EndRecorder ends;
    GxPhotoPtr a = item(savePhoto(640, 480, Qt::darkGreen));
    GxPhotoPtr b = item(savePhoto(100, 80, Qt::darkRed));
    // Both loads begin before any event is processed, so their results are under way together and
    // could be mixed up if a notice did not carry its own item.
    a->loadUnderlyingImageAndNotify();
    b->loadUnderlyingImageAndNotify();
    EXPECT_TRUE(a->isLoading());
    EXPECT_TRUE(b->isLoading());
    ASSERT_TRUE(wqtest::waitUntil([&] { return ends.count(a) == 1 && ends.count(b) == 1; }));
    EXPECT_EQ(a->underlyingImage().size(), QSize(640, 480));
    EXPECT_EQ(b->underlyingImage().size(), QSize(100, 80));
    // The total over all items shows that no third notice came, not even for an item other than
    // these two.
    EXPECT_EQ(ends.ends.size(), 2u);
}

TEST_F(AlbumTest, ACancelledLoadStartsAgainOnTheNextRequest)
{
    EndRecorder ends;
    GxPhotoPtr p = item(savePhoto(640, 480, Qt::darkCyan));
    p->loadUnderlyingImageAndNotify();
    ASSERT_TRUE(p->isLoading());
    // A request number other than zero marks a load in flight, and zero means there is none. The
    // cancel below must clear both this number and the loading mark.
    ASSERT_NE(p->assetRequestID(), 0);
    p->cancelAnyLoading();
    // The mark is gone with the request: the item is not stuck "loading".
    EXPECT_FALSE(p->isLoading());
    EXPECT_EQ(p->assetRequestID(), 0);
    // Gives the background work and its posted result time to finish, so a result that slipped
    // past the cancel would show up in the two checks below.
    ASSERT_TRUE(platform::Dispatch::waitForIdle(5s));
    QTest::qWait(20);
    EXPECT_TRUE(p->underlyingImage().isNull()); // the cancelled result is dropped
    EXPECT_EQ(ends.count(p), 0);
    // The same item must load in full after the cancel, with one notice in total: the cancelled
    // request adds none.
    p->loadUnderlyingImageAndNotify();
    ASSERT_TRUE(wqtest::waitUntil([&] { return ends.count(p) == 1; }));
    EXPECT_EQ(p->underlyingImage().size(), QSize(640, 480));
}
