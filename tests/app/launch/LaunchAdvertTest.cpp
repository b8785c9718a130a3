// The launch advertisement end to end against the simulated advertising
// server: the once-a-day rule, the request's parameter as the server decodes
// it, the picture shown at the next day's first start with its skip
// countdown, the server's "no advertisement", the text notice, and the
// picture's file name kept inside the caches folder whatever the server
// calls it.
#include "tests/app/launch/LaunchWorld.h"

#include "app/http/WebClient.h"
#include "app/screenkit/MainWindow.h"
#include "app/shell/ADVC.h"
#include "app/shell/TextAlertView.h"
#include "app/widgets/ClockTimer.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "platform/JsonNesting.h"
#include "sim/HttpServer.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

class LaunchAdvert : public launchtest::LaunchWorld {
protected:
    static platform::UserDefaults &store() { return platform::UserDefaults::standard(); }
    static std::string cacheFolder() { return platform::AppFolders::cacheFolder(); }
    // The notice on screen (a closed one waits for its deletion hidden).
    static TextAlertView *shownNotice(QWidget *window)
    {
        for (TextAlertView *alert : window->findChildren<TextAlertView *>())
            if (alert->isVisible())
                return alert;
        return nullptr;
    }
    QString skipTitle() const { return shownAdvertisement()->disMissBtn()->currentTitle(); }
};

TEST_F(LaunchAdvert, AskedOnceADayAndItsPictureShownAtTheNextDaysFirstStart)
{
    // First start ever: no advertisement, today's date stored, the server asked.
    launch();
    EXPECT_TRUE(loginIsRoot());
    const QDate today = QDateTime::fromSecsSinceEpoch(qint64(clock.value())).date();
    EXPECT_EQ(store().stringForKey(AdKey::year), std::to_string(today.year()));
    EXPECT_EQ(store().stringForKey(AdKey::month), std::to_string(today.month()));
    EXPECT_EQ(store().stringForKey(AdKey::day), std::to_string(today.day()));
    ASSERT_TRUE(wqtest::waitUntil([&] { return advert->requests().size() == 1; }));
    const json expected = { { "app_id", kAppId }, { "app_ver", 11 }, { "ad_id", 0 }, { "app_name", "WQ Client" },
        { "ms_id", 0 }, { "type", 1 }, { "size", "568-320" }, { "language", "en" } };
    EXPECT_EQ(advert->requests()[0].param, expected);
    EXPECT_EQ(advert->requests()[0].target.rfind("/ad/?param=", 0), 0u) << advert->requests()[0].target;

    // The picture arrives for the next day; nothing shows today.
    ASSERT_TRUE(wqtest::waitUntil([&] { return !store().stringForKey(AdKey::adImageName).empty(); }));
    EXPECT_EQ(store().dataForKey(AdKey::appLaunchImage), sim::AdvertServer::picture());
    EXPECT_EQ(store().integerForKey(AdKey::adId), 7);
    EXPECT_EQ(store().integerForKey(AdKey::duration), 3);
    EXPECT_EQ(store().integerForKey(AdKey::frequency), 2);
    EXPECT_TRUE(QFileInfo::exists(
        QString::fromStdString(cacheFolder() + "/" + store().stringForKey(AdKey::adImageName))));

    // A second start the same day: no advertisement, no request.
    clock.advance(3 * 3600);
    launch();
    EXPECT_TRUE(loginIsRoot());

    // The next day's first start shows the picture and asks again, sending
    // the id of the advertisement it holds.
    clock.advance(24 * 3600);
    launch();
    ADVC *ad = shownAdvertisement();
    ASSERT_NE(ad, nullptr);
    EXPECT_FALSE(ad->launchImageView()->image().isNull());
    ASSERT_TRUE(settled());
    ASSERT_EQ(advert->requests().size(), 2u);
    EXPECT_EQ(advert->requests()[1].param.at("ad_id"), 7);
    // The showing lowered the count only until the day's answer arrived,
    // whose own count now stands (the lowering is checked where no answer
    // replaces it, below).
    EXPECT_EQ(store().integerForKey(AdKey::frequency), 2);
}

TEST_F(LaunchAdvert, TheRequestsBase64ReachesAFormDecodingServerIntact)
{
    // A name whose Base64 holds "+", "/" and "=": a server that reads its
    // query as a form turns an unescaped "+" into a space.
    launchad::RequestFields fields;
    fields.appId = 9;
    fields.appName = "<~~>> ?~ shop";
    fields.size = "568-320";
    fields.language = "en";
    const std::string base64 = QByteArray::fromStdString(launchad::requestJson(fields)).toBase64().toStdString();
    ASSERT_NE(base64.find('+'), std::string::npos);
    ASSERT_NE(base64.find('/'), std::string::npos);
    webclient::Request request;
    request.url = launchad::requestUrl("127.0.0.1:" + std::to_string(http->port()), fields);
    ASSERT_FALSE(webclient::perform(request).transportError);
    ASSERT_EQ(advert->requests().size(), 1u);
    EXPECT_EQ(advert->requests()[0].param.at("app_name"), "<~~>> ?~ shop");
    EXPECT_EQ(advert->requests()[0].target.find('+'), std::string::npos);
}

TEST_F(LaunchAdvert, TheSkipButtonCountsDownAndEndsItOrTheTimerDoes)
{
    for (const bool skip : { true, false }) {
        SCOPED_TRACE(skip ? "skip" : "timer");
        startedYesterday();
        pictureStored(5);
        launch();
        ASSERT_NE(shownAdvertisement(), nullptr);
        EXPECT_EQ(skipTitle(), L("lblskip") + "5");
        const QRect button = shownAdvertisement()->disMissBtn()->geometry();
        EXPECT_EQ(button, QRect(MainWindow::kPortrait.width() - 24 - 60, 30, 60, 30));
        clock.advance(1);
        ASSERT_TRUE(wqtest::waitUntil([&] { return skipTitle() == L("lblskip") + "4"; }));
        if (skip) {
            wqtest::saveScreenPicture(delegate->window(), "launch-advertisement-en");
            Localization::load(QStringLiteral("cn"));
            clock.advance(1);
            ASSERT_TRUE(wqtest::waitUntil([&] { return skipTitle() == L("lblskip") + "3"; }));
            wqtest::saveScreenPicture(delegate->window(), "launch-advertisement-cn");
            Localization::load(QStringLiteral("en"));
            QTest::mouseClick(shownAdvertisement()->disMissBtn(), Qt::LeftButton);
            // At once, and the timer can end nothing more.
            EXPECT_TRUE(loginIsRoot());
            EXPECT_FALSE(delegate->adTimer()->isActive());
        } else {
            clock.advance(3.5);
            EXPECT_NE(shownAdvertisement(), nullptr);
            clock.advance(0.5);
            ASSERT_TRUE(wqtest::waitUntil([&] { return loginIsRoot(); }));
        }
        ASSERT_TRUE(settled());
        clock.advance(24 * 3600);
    }
}

TEST_F(LaunchAdvert, WhatTheServerSaysOfTheNextPicture)
{
    struct Case {
        const char *name;
        sim::AdvertSettings::Answer answer;
        bool servePicture;
        long long duration; // stored after the reply
        long long adId;
        bool pictureKept; // the old picture's bytes stay
    };
    using A = sim::AdvertSettings::Answer;
    for (const Case &c : {
             Case { "no advertisement", A::NoAdvertisement, true, 0, 3, true },
             Case { "no JSON", A::NotJson, true, 5, 3, true },
             // The reply's values stay; the picture file could not be
             // written, so the server hears of no current advertisement.
             Case { "picture missing", A::Picture, false, 3, 0, true },
         }) {
        SCOPED_TRACE(c.name);
        clearAdvertisement();
        settings([&](sim::AdvertSettings &s) {
            s.answer = c.answer;
            s.servePicture = c.servePicture;
        });
        startedYesterday();
        store().setData(AdKey::appLaunchImage, "old picture");
        store().setInteger(AdKey::duration, 5);
        store().setInteger(AdKey::adId, 3);
        const size_t asked = advert->requests().size();
        launch();
        ASSERT_TRUE(wqtest::waitUntil([&] { return advert->requests().size() == asked + 1; }));
        ASSERT_TRUE(settled());
        EXPECT_EQ(store().integerForKey(AdKey::duration), c.duration);
        EXPECT_EQ(store().integerForKey(AdKey::adId), c.adId);
        EXPECT_EQ(store().dataForKey(AdKey::appLaunchImage) == std::optional<std::string>("old picture"), c.pictureKept);
        EXPECT_FALSE(store().boolForKey(AdKey::stringMessage));
    }

    // A stored picture that ends at once (duration 0) or cannot be drawn
    // shows nothing, yet its showing is counted like any other.
    settings([](sim::AdvertSettings &s) { s.answer = sim::AdvertSettings::Answer::NoAdvertisement; });
    for (const bool drawable : { true, false }) {
        SCOPED_TRACE(drawable ? "duration 0" : "no picture in the bytes");
        startedYesterday();
        pictureStored(drawable ? 0 : 5);
        if (!drawable)
            store().setData(AdKey::appLaunchImage, "not a picture");
        launch();
        EXPECT_TRUE(loginIsRoot());
        ASSERT_TRUE(settled());
        EXPECT_EQ(store().integerForKey(AdKey::frequency), 3);
    }
}

TEST_F(LaunchAdvert, ATextNoticeWithALineBreakIsShownOnce)
{
    settings([](sim::AdvertSettings &s) {
        s.answer = sim::AdvertSettings::Answer::Text;
        s.title = "Notice";
        s.message = "Line one\\nLine two";
    });
    launch();
    ASSERT_TRUE(wqtest::waitUntil([&] { return store().boolForKey(AdKey::stringMessage); }));
    EXPECT_EQ(store().stringForKey(AdKey::message), "Line one\nLine two");
    EXPECT_EQ(store().integerForKey(AdKey::msId), 11);

    MainTabViewController *tabs = tryOut();
    ASSERT_NE(tabs, nullptr);
    QWidget *window = delegate->window();
    ASSERT_TRUE(wqtest::waitUntil([&] { return shownNotice(window) != nullptr; }));
    TextAlertView *alert = shownNotice(window);
    EXPECT_EQ(alert->titleLabel()->text(), "Notice");
    EXPECT_EQ(alert->contentLabel()->text(), "Line one\nLine two");
    EXPECT_EQ(alert->sureButton()->currentTitle(), L("lblOK"));
    EXPECT_FALSE(store().boolForKey(AdKey::stringMessage));
    EXPECT_LE((alert->geometry().center() - window->rect().center()).manhattanLength(), 2);
    wqtest::saveScreenPicture(window, "text-notice-en");
    QTest::mouseClick(alert->sureButton(), Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] { return shownNotice(window) == nullptr; }));

    // The screen's next appearance shows no notice.
    tabs->viewDidAppear();
    QCoreApplication::processEvents();
    EXPECT_EQ(shownNotice(window), nullptr);

    // A waiting notice in Chinese, for the picture.
    Localization::load(QStringLiteral("cn"));
    store().setBool(AdKey::stringMessage, true);
    store().setString(AdKey::title, "通知");
    store().setString(AdKey::message, "新的摄像机已经上市。\n请到商店看看。");
    launch();
    ASSERT_NE(tryOut(), nullptr);
    window = delegate->window();
    ASSERT_TRUE(wqtest::waitUntil([&] { return shownNotice(window) != nullptr; }));
    wqtest::saveScreenPicture(window, "text-notice-cn");
    Localization::load(QStringLiteral("en"));
}

TEST_F(LaunchAdvert, TheNoticeCardFollowsItsTexts)
{
    MainWindow window;
    window.show();
    const int line = QFontMetrics(systemFontOfSize(15)).height();
    struct Case {
        const char *title;
        const char *content;
        bool titleBand, message, separator;
    };
    for (const Case &c : { Case { "Title", "Message", true, true, true }, Case { "Title", "", true, false, false },
             Case { "", "Message", false, true, true } }) {
        SCOPED_TRACE(std::string(c.title) + "|" + c.content);
        TextAlertView *alert = TextAlertView::initWithTitle(c.title, c.content, &window);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->titleLabel() != nullptr, c.titleBand);
        EXPECT_EQ(alert->contentLabel() != nullptr, c.message);
        EXPECT_EQ(alert->line() != nullptr, c.separator);
        const int t = c.titleBand ? line + 20 : 0;
        const int m = c.message ? line + 40 : 0;
        EXPECT_EQ(alert->size(), QSize(250, t + m + 40));
        if (alert->contentLabel()) {
            EXPECT_EQ(alert->contentLabel()->geometry(), QRect(10, t, 230, m));
        }
        EXPECT_EQ(alert->sureButton()->geometry(), QRect(0, t + m, 250, 40));
        // Centred again when the window turns.
        for (const QSize turned : { MainWindow::kLandscape, MainWindow::kPortrait }) {
            window.setPhoneSize(turned);
            EXPECT_LE((alert->geometry().center() - window.rect().center()).manhattanLength(), 2);
        }
        alert->disappearView();
    }
    EXPECT_EQ(TextAlertView::initWithTitle("", "", &window), nullptr);
}

TEST_F(LaunchAdvert, TheServersFileNameNeverLeavesTheCachesFolder)
{
    // What an earlier version (or a tampered store) left as the old
    // picture's name must not delete a file outside the folder.
    const QString outside = QString::fromStdString(cacheFolder()) + "/../keep-me.txt";
    QDir().mkpath(QString::fromStdString(cacheFolder()));
    {
        QFile keep(outside);
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("mine");
    }
    store().setString(AdKey::adImageName, "../keep-me.txt");
    // What lies beside the cache folder, less Qt's own shader cache of the
    // window's GL composition, which Qt may make there at any time.
    const auto beside = [] {
        QStringList names
            = QDir(QString::fromStdString(cacheFolder()) + "/..").entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        names.removeIf([](const QString &name) { return name.startsWith(QStringLiteral("qtshadercache-")); });
        return names;
    };
    const QStringList besideBefore = beside();
    std::string previous;
    for (const char *name : { "%2E%2E%2F%2E%2E%2Fescape.png", "..%5C..%5Cescape.png", "...", "%00.png",
             "a-name-of-three-hundred-letters-......................................................................"
             "....................................................................................................."
             "..............................................................................................png" }) {
        SCOPED_TRACE(name);
        settings([&](sim::AdvertSettings &s) { s.imageName = name; });
        store().remove(AdKey::year);
        const size_t asked = advert->pictureRequests();
        launch();
        ASSERT_TRUE(wqtest::waitUntil([&] { return advert->pictureRequests() == asked + 1; }));
        ASSERT_TRUE(settled());
        const std::string kept = store().stringForKey(AdKey::adImageName);
        EXPECT_TRUE(launchad::isPlainFileName(kept)) << kept;
        EXPECT_EQ(kept.rfind("ad-", 0), 0u) << kept;
        const QFileInfo file(QString::fromStdString(cacheFolder() + "/" + kept));
        EXPECT_TRUE(file.isFile());
        EXPECT_EQ(file.canonicalPath(), QFileInfo(QString::fromStdString(cacheFolder())).canonicalFilePath());
        // The previous picture's file went; nothing else is there.
        EXPECT_EQ(QDir(QString::fromStdString(cacheFolder())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
            QStringList { QString::fromStdString(kept) });
        if (!previous.empty()) {
            EXPECT_NE(kept, previous);
        }
        previous = kept;
        EXPECT_NE(store().integerForKey(AdKey::adId), 0);
    }
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_EQ(beside(), besideBefore);
    QFile::remove(outside);

    // The stored name is the new picture's, but its file has gone: the file
    // written again is the one kept, not deleted as the old picture.
    QFile::remove(QString::fromStdString(cacheFolder() + "/" + previous));
    store().remove(AdKey::year);
    const size_t asked = advert->pictureRequests();
    launch();
    ASSERT_TRUE(wqtest::waitUntil([&] { return advert->pictureRequests() == asked + 1; }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(store().stringForKey(AdKey::adImageName), previous);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(cacheFolder() + "/" + previous)).isFile());
}

} // namespace

TEST(LaunchAdvertReply, NestedPastTheJsonBoundItSaysNothing)
{
    const std::string body = R"({"result":-1005})";
    ASSERT_EQ(launchad::parseReply(body).kind, launchad::Reply::Kind::NoAdvertisement);
    for (const size_t levels : { wire::kMaxJsonNesting, wire::kMaxJsonNesting + 1, size_t(100000) }) {
        SCOPED_TRACE(levels);
        EXPECT_EQ(launchad::parseReply(sim::deepenJson(body, levels)).kind,
            levels <= wire::kMaxJsonNesting ? launchad::Reply::Kind::NoAdvertisement : launchad::Reply::Kind::Nothing);
    }
}
