// The album's movie player and the browser's video playback: a 2 s MP4 with
// sound made by the test plays to the renderer and the sound output and is
// closed 0.4 s after its end, a corrupt file 1.0 s after the error (through
// the browser's delay hook, so nothing sleeps); a second play tap while a
// movie is current does nothing; an item without a file only hides the
// loading indicator; a new page or the browser's end drops the movie; with
// autoPlayOnAppear a video shown first plays as the browser appears.
#include "app/playback/album/GxMoviePlayer.h"
#include "tests/app/playback/album/AlbumFixture.h"

#include "WQSDK/connect/GlobleVar.h"
#include "WQSDK/player/PCMDataPlayer.h"
#include "WQSDK/player/YUVRenderer.h"
#include "app/widgets/UIButton.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>

namespace {

using albumtest::AlbumTest;

// The test's own films, made once per run: a 2 s 320x240 H.264 film with a
// 440 Hz AAC tone, and a copy whose body past its first bytes is garbage.
class Films {
public:
    static const Films &get()
    {
        static Films films;
        return films;
    }
    QString good;
    QString corrupt;

private:
    Films()
    {
        good = wqtest::testFilm(QStringLiteral("movie_2s.mp4"), 2, true);
        corrupt = dir_.filePath(QStringLiteral("movie_corrupt.mp4"));
        QFile in(good);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        for (qsizetype i = 48; i < bytes.size(); ++i)
            bytes[i] = char((i * 131) ^ 0x5A);
        QFile out(corrupt);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    QTemporaryDir dir_;
};

// The movie alone, over a plain parent.
TEST(GxMoviePlayerTest, PlaysTheFilmsPicturesAndSoundToTheEndOrReportsAnError)
{
    const Films &films = Films::get();
    struct Case {
        QString path;
        int reason;
    };
    for (const Case &c : { Case { films.good, GxMoviePlayer::PlaybackEnded },
                           Case { films.corrupt, GxMoviePlayer::PlaybackError } }) {
        SCOPED_TRACE(c.path.toStdString());
        QWidget window;
        window.resize(320, 568);
        window.show();
        QPointer<GxMoviePlayer> player = new GxMoviePlayer(QUrl::fromLocalFile(c.path), &window);
        std::vector<int> reasons;
        QObject::connect(player, &GxMoviePlayer::playbackDidFinish, [&](int r) { reasons.push_back(r); });
        player->present(false);
        EXPECT_EQ(player->geometry(), window.rect());
        const auto start = std::chrono::steady_clock::now();
        player->play();
        ASSERT_TRUE(wqtest::waitUntil([&] { return !reasons.empty(); }, std::chrono::seconds(15)));
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(reasons, std::vector<int> { c.reason });
        // It closes itself unless kept from it.
        EXPECT_TRUE(wqtest::waitUntil([&] { return player.isNull(); }));
        if (c.reason == GxMoviePlayer::PlaybackEnded) {
            EXPECT_GE(took, 1.5); // paced by the film's time, not decoded at full speed
        }
    }
}

TEST(GxMoviePlayerTest, TheFilmsPicturesReachTheRendererAndItsSoundTheOutput)
{
    const Films &films = Films::get();
    QWidget window;
    window.resize(320, 568);
    window.show();
    auto sound = GlobleVar::getSoundPlayer();
    const uint64_t soundBefore = sound->bytesEnqueued();
    GxMoviePlayer player(QUrl::fromLocalFile(films.good), &window);
    player.setClosesWhenFinished(false);
    player.present(false);
    player.play();
    ASSERT_TRUE(wqtest::waitUntil([&] { return player.isFinished(); }, std::chrono::seconds(15)));
    EXPECT_EQ(player.finishReason(), GxMoviePlayer::PlaybackEnded);
    EXPECT_FALSE(player.isDismissed());
    EXPECT_TRUE(player.isVisible());
    // 2 s at 25 a second; the renderer holds the film's size, shape kept.
    EXPECT_GE(player.picturesShown(), 48u);
    EXPECT_LE(player.picturesShown(), 50u);
    EXPECT_EQ(player.renderer()->dataWidth(), 320);
    EXPECT_EQ(player.renderer()->dataHeight(), 240);
    EXPECT_EQ(player.renderer()->width() * 3, player.renderer()->height() * 4);
    // About 2 s of 8000 Hz 16-bit sound.
    EXPECT_GE(player.soundBytes(), 28000u);
    EXPECT_LE(player.soundBytes(), 36000u);
    EXPECT_GE(sound->bytesEnqueued() - soundBefore, player.soundBytes() / 2);
}

// The reader over bytes that are not a film at all, and over a missing file.
TEST(GxMoviePlayerTest, TheReaderAnswersErrorForWhatIsNotAFilm)
{
    album::MovieReader missing;
    EXPECT_FALSE(missing.open(QStringLiteral("/nonexistent/movie.mp4")));
    EXPECT_EQ(missing.next().kind, album::MovieStep::Kind::Error);
    album::MovieReader corrupt;
    corrupt.open(Films::get().corrupt);
    album::MovieStep step;
    for (int i = 0; i < 1000 && step.kind != album::MovieStep::Kind::Error; ++i) {
        step = corrupt.next();
        ASSERT_NE(step.kind, album::MovieStep::Kind::End);
    }
    EXPECT_EQ(step.kind, album::MovieStep::Kind::Error);
}

class AlbumVideoTest : public AlbumTest {
protected:
    // The browser over a photo, the film and the corrupt film, on page index.
    GxPhotoBrowser *showVideos(size_t index)
    {
        delegate.items = { item(savePhoto(640, 480, Qt::darkCyan)),
                           GxPhoto::videoWithURL(QUrl::fromLocalFile(Films::get().good)),
                           GxPhoto::videoWithURL(QUrl::fromLocalFile(Films::get().corrupt)) };
        show(index);
        browser->setVideoDismissDelay([this](double seconds, std::function<void()> block) {
            delays.push_back(seconds);
            dismissals.push_back(std::move(block));
        });
        return browser.get();
    }
    QAbstractButton *playButton(size_t index)
    {
        GxZoomingScrollView *page = nullptr;
        EXPECT_TRUE(wqtest::waitUntil([&] {
            page = browser->pageDisplayedAtIndex(index);
            return page && page->playButton;
        }));
        return page ? page->playButton.data() : nullptr;
    }
    QList<GxMoviePlayer *> players() const { return browser->findChildren<GxMoviePlayer *>(); }
    // The player the tap presented. Found among the browser's children: a
    // film that cannot open may finish, and leave the browser's current
    // player, before a wait on that sees it.
    GxMoviePlayer *presentedPlayer() const
    {
        if (!wqtest::waitUntil([&] { return players().size() == 1; }))
            return nullptr;
        return players().front();
    }

    std::vector<double> delays;
    std::vector<std::function<void()>> dismissals;
};

TEST_F(AlbumVideoTest, AFilmPlaysAndItsPlayerClosesAfterTheDelayOfHowItEnded)
{
    struct Case {
        size_t index;
        double delay;
        int reason;
    };
    for (const Case &c : { Case { 1, 0.4, GxMoviePlayer::PlaybackEnded }, Case { 2, 1.0, GxMoviePlayer::PlaybackError } }) {
        SCOPED_TRACE(c.index);
        delays.clear();
        dismissals.clear();
        showVideos(c.index);
        playButton(c.index)->click();
        EXPECT_EQ(browser->currentVideoIndex(), c.index);
        QPointer<GxMoviePlayer> player = presentedPlayer();
        ASSERT_TRUE(player);
        EXPECT_TRUE(player->isVisible());
        EXPECT_EQ(player->geometry(), browser->rect());
        EXPECT_FALSE(player->closesWhenFinished()); // the browser closes it
        ASSERT_TRUE(wqtest::waitUntil([&] { return player->isFinished(); }, std::chrono::seconds(15)));
        EXPECT_EQ(player->finishReason(), c.reason);
        // Cleared at once, closed only when the delay has run.
        EXPECT_EQ(browser->currentVideoPlayer(), nullptr);
        EXPECT_EQ(browser->currentVideoIndex(), GxPhotoBrowser::kNoIndex);
        EXPECT_EQ(browser->videoLoadingIndicator(), nullptr);
        EXPECT_EQ(delays, std::vector<double> { c.delay });
        EXPECT_FALSE(player->isDismissed());
        QTimer::singleShot(0, browser.get(), dismissals.front()); // as the clock's timer runs it
        EXPECT_TRUE(wqtest::waitUntil([&] { return player.isNull(); }));
    }
}

TEST_F(AlbumVideoTest, ThePlayersDoneButtonEndsTheFilmAsTheUsersExit)
{
    showVideos(1);
    playButton(1)->click();
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->currentVideoPlayer() != nullptr; }));
    QPointer<GxMoviePlayer> player = browser->currentVideoPlayer();
    ASSERT_TRUE(wqtest::waitUntil([&] { return player->picturesShown() > 3; }));
    player->doneButton()->click();
    EXPECT_TRUE(player->isFinished());
    EXPECT_EQ(player->finishReason(), GxMoviePlayer::UserExited);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(browser->currentVideoPlayer(), nullptr);
    EXPECT_EQ(delays, std::vector<double> { 0.4 });
}

TEST_F(AlbumVideoTest, TheReplaceableClockClosesTheFinishedPlayerWithoutAHook)
{
    showVideos(2);
    browser->setVideoDismissDelay({});
    playButton(2)->click();
    QPointer<GxMoviePlayer> player = presentedPlayer();
    ASSERT_TRUE(player);
    ASSERT_TRUE(wqtest::waitUntil([&] { return player->isFinished(); }, std::chrono::seconds(15)));
    EXPECT_FALSE(player->isDismissed());
    clock.advance(1.0);
    EXPECT_TRUE(wqtest::waitUntil([&] { return player.isNull(); }));
}

TEST_F(AlbumVideoTest, ASecondPlayTapWhileAFilmIsCurrentDoesNothing)
{
    showVideos(1);
    QAbstractButton *play = playButton(1);
    play->click();
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->currentVideoPlayer() != nullptr; }));
    GxMoviePlayer *first = browser->currentVideoPlayer();
    play->click();
    browser->playButtonTapped(play);
    QCoreApplication::processEvents();
    EXPECT_EQ(browser->currentVideoPlayer(), first);
    EXPECT_EQ(players().size(), 1);
    // Two taps before the file's answer came start one movie too.
    browser.reset();
    showVideos(1);
    playButton(1)->click();
    browser->playVideoAtIndex(1);
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->currentVideoPlayer() != nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(players().size(), 1);
}

TEST_F(AlbumVideoTest, AVideoWithoutAFileOnlyHidesTheLoadingIndicator)
{
    GxPhotoPtr noFile = GxPhoto::photoWithImage(picture(320, 240, Qt::darkRed));
    noFile->setIsVideo(true);
    delegate.items = { noFile };
    show(0);
    playButton(0)->click();
    // Shown centred on the page until the answer comes.
    ASSERT_NE(browser->videoLoadingIndicator(), nullptr);
    EXPECT_TRUE(browser->videoLoadingIndicator()->isVisible());
    EXPECT_EQ(browser->videoLoadingIndicator()->geometry().center(),
              browser->pagingScrollView()->rect().center());
    EXPECT_TRUE(wqtest::waitUntil([&] { return browser->videoLoadingIndicator() == nullptr; }));
    EXPECT_EQ(browser->currentVideoPlayer(), nullptr);
    EXPECT_TRUE(players().empty());
}

TEST_F(AlbumVideoTest, ANewPageOrTheBrowsersEndDropsTheFilm)
{
    showVideos(1);
    playButton(1)->click();
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->currentVideoPlayer() != nullptr; }));
    QPointer<GxMoviePlayer> player = browser->currentVideoPlayer();
    browser->jumpToPageAtIndex(0, false);
    EXPECT_EQ(browser->currentVideoPlayer(), nullptr);
    EXPECT_EQ(browser->currentVideoIndex(), GxPhotoBrowser::kNoIndex);
    // The dropped movie still closes once it ends.
    ASSERT_TRUE(wqtest::waitUntil([&] { return player->isFinished(); }, std::chrono::seconds(15)));
    EXPECT_EQ(delays, std::vector<double> { 0.4 });
    // A browser that goes away mid-film takes its player with it.
    browser->jumpToPageAtIndex(1, false);
    playButton(1)->click();
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->currentVideoPlayer() != nullptr; }));
    player = browser->currentVideoPlayer();
    ASSERT_TRUE(wqtest::waitUntil([&] { return player->picturesShown() > 3; }));
    browser.reset();
    EXPECT_TRUE(player.isNull());
}

TEST_F(AlbumVideoTest, AutoPlayOnAppearPlaysAVideoShownFirstAndOnlyThen)
{
    // Off (the album's choice): a video page waits for its play button.
    showVideos(1);
    EXPECT_EQ(browser->currentVideoIndex(), GxPhotoBrowser::kNoIndex);
    EXPECT_EQ(browser->videoLoadingIndicator(), nullptr);

    options = [](GxPhotoBrowser *b) { b->setAutoPlayOnAppear(true); };
    // On, over a photo: nothing to play.
    browser.reset();
    showVideos(0);
    EXPECT_EQ(browser->currentVideoIndex(), GxPhotoBrowser::kNoIndex);
    EXPECT_EQ(browser->videoLoadingIndicator(), nullptr);

    // On, over the film: it plays as the browser appears, to its end.
    browser.reset();
    showVideos(1);
    EXPECT_EQ(browser->currentVideoIndex(), 1u);
    ASSERT_TRUE(wqtest::waitUntil([&] { return browser->currentVideoPlayer() != nullptr; }));
    QPointer<GxMoviePlayer> player = browser->currentVideoPlayer();
    // A turn while it plays: the player covers the turned browser.
    browser->resize(568, 320);
    EXPECT_EQ(player->geometry(), browser->rect());
    ASSERT_TRUE(wqtest::waitUntil([&] { return player->isFinished(); }, std::chrono::seconds(15)));
    EXPECT_EQ(player->finishReason(), GxMoviePlayer::PlaybackEnded);
    EXPECT_GT(player->picturesShown(), 40u);
    QTimer::singleShot(0, browser.get(), dismissals.front());
    ASSERT_TRUE(wqtest::waitUntil([&] { return player.isNull(); }));
    // Shown again later: only the first appearance plays.
    browser->hide();
    browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
    EXPECT_EQ(browser->currentVideoIndex(), GxPhotoBrowser::kNoIndex);
    EXPECT_TRUE(players().empty());
}

TEST_F(AlbumVideoTest, PictureOfAFilmPlaying)
{
    for (const char *language : { "en", "cn" }) {
        ASSERT_TRUE(Localization::load(QString::fromLatin1(language)));
        browser.reset();
        showVideos(1);
        playButton(1)->click();
        ASSERT_TRUE(wqtest::waitUntil([&] { return browser->currentVideoPlayer() != nullptr; }));
        GxMoviePlayer *player = browser->currentVideoPlayer();
        // Once the cross-dissolve is over.
        ASSERT_TRUE(wqtest::waitUntil([&] { return player->picturesShown() >= 12 && !player->graphicsEffect(); }));
        EXPECT_EQ(player->doneButton()->currentTitle(), L("albumMovieDone"));
        EXPECT_TRUE(!player->renderer()->isGLESSetup() || player->renderer()->picturesDrawn() > 0);
        wqtest::saveScreenPicture(browser.get(), std::string("album-movie-playing-") + language);
        player->stop();
    }
}

} // namespace
