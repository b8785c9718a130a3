// The relay zone pop-up (picked rows stored for the connection core and
// used by its relay choice, when it shows, what a tap outside does) and the
// about page (version label, the store link from the settings, a touch that
// leaves the button), driven with the mouse as a user would.
#include "tests/app/shell/ShellFixture.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/LibContext.h"
#include "WQSDK/connect/SdkSettings.h"
#include "app/more/AboutVersionView.h"
#include "app/more/ZoneSelectPopView.h"
#include "app/screenkit/MainWindow.h"
#include "app/settings/AppVersion.h"
#include "app/settings/ClientSettings.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>

namespace {

// Opens the zone pop-up and the about page over a bare MainWindow, without launching the
// application, and checks what the clicks leave behind in the user defaults, the connection core
// and the URL opener. The window is a member, shown and exposed before each case, so it outlives
// the pages a case opens over it. Language, zone index and first-run mark are kept outside the
// widgets; cases set them before opening a page, and TearDown removes the language list and the
// mark.
class ZoneAndAbout : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        window.show();
        ASSERT_TRUE(widgetstest::waitForExposed(&window));
    }
    void TearDown() override
    {
        platform::UserDefaults::standard().remove(UserSettingsKey::appleLanguages);
        platform::UserDefaults::standard().remove(firstRunKey());
        ShellTest::TearDown();
    }
    // The version is part of the key, so version 1.2 would use "devlist1.2" and a newer version,
    // finding no mark under its own key, shows the pop-up again.
    static std::string firstRunKey() { return "devlist" + appShortVersionString().toStdString(); }
    // Clicks a row the way a user reaches it: scrolled into view first.
    static void clickRow(ZoneSelectPopView *pop, int row)
    {
        ZoneTableViewCell *cell = pop->cellAt(row);
        pop->zoneSelectTableview()->ensureWidgetVisible(cell);
        // The point is relative to the cell, so it hits the middle of the row wherever the list is
        // scrolled.
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, cell->height() / 2));
    }

    MainWindow window;
};

} // namespace

TEST_F(ZoneAndAbout, PickedZoneIsStoredAndChoosesTheRelays)
{
    const SdkSettings s = SdkSettings::current();
    // Taken from the current settings, so the expected relays follow them; the list must hold at
    // least two entries.
    const std::string XA = s.overseasFallbacks[0], XB = s.overseasFallbacks[1];
    struct Case {
        int row;
        std::vector<std::string> relays; // the fallback relays tried, in order
    };
    // Zone 12 tries the second fallback first and then stays with the first one; zone 0 starts
    // with the first and alternates. The second round also opens with row 12 marked, as the first
    // has just stored it, and leaves the automatic zone behind.
    const Case cases[] = { { 12, { XB, XA, XA } }, { 0, { XA, XB, XA } } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        const int32_t before = LibContext::getZoneIndex();
        // Held through a QPointer because a pick may delete the pop-up; the check after the click
        // accepts a deleted one as well as a hidden one.
        QPointer<ZoneSelectPopView> pop = ZoneSelectPopView::popviewWithframe(&window);
        pop->show();
        // The stored zone is the marked row, and only it.
        for (int row = 0; row < ZoneSelectPopView::kZoneCount; ++row)
            EXPECT_EQ(pop->cellAt(row)->isChecked(), row == before) << row;
        // A tap beside the list changes nothing and does not close it.
        QTest::mouseClick(pop.data(), Qt::LeftButton, {}, QPoint(4, window.height() / 2));
        EXPECT_TRUE(pop->isVisible());
        clickRow(pop, c.row);
        // The pick has to reach both the connection core's index and the user defaults, and the
        // relay choice below has to follow without a restart.
        EXPECT_EQ(LibContext::getZoneIndex(), c.row);
        EXPECT_EQ(platform::UserDefaults::standard().integerForKey("zone_index"), c.row);
        EXPECT_FALSE(pop && pop->isVisible());
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(FunctionTools::getMRServerIP(i), c.relays[size_t(i)]) << i;
    }
    // The zones in their row order with their own texts.
    const auto zones = ZoneSelectPopView::zoneList();
    // An ASSERT, because the checks below index up to zones[12].
    ASSERT_EQ(zones.size(), 13u);
    EXPECT_EQ(zones[0].strDesc, "(" + L("lblZoneAuto").toStdString() + ")");
    EXPECT_EQ(zones[12].strTitle, L("lblZoneAF2").toStdString());
    EXPECT_EQ(zones[12].strDesc, L("lblZoneAF2Desc").toStdString());
}

TEST_F(ZoneAndAbout, PopUpShowsOncePerVersionAndNotForChinese)
{
    struct Case {
        const char *language;
        bool shows;
    };
    const Case cases[] = { { "en-US", true }, { "de-DE", true }, { "zh-Hans", false }, { "zh-Hant-TW", false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // Each language has to begin as a first run; without this the mark left by the first one
        // would keep the pop-up away for all the others.
        platform::UserDefaults::standard().remove(firstRunKey());
        platform::UserDefaults::standard().setStringList(UserSettingsKey::appleLanguages, { c.language });
        QPointer<ZoneSelectPopView> pop = ZoneSelectPopView::showOnFirstRun(&window);
        EXPECT_EQ(!pop.isNull(), c.shows);
        if (pop) {
            EXPECT_TRUE(pop->isVisible());
            EXPECT_EQ(pop->geometry(), window.rect());
            // Deleted here so that no pop-up from this round is still over the window in the next
            // one.
            delete pop.data();
        }
        // Once for this version, whatever the language.
        EXPECT_EQ(ZoneSelectPopView::showOnFirstRun(&window), nullptr);
    }
    EXPECT_FALSE(ZoneSelectPopView::isChineseLanguage(QStringLiteral("zh-HK"), false));
    // With true, "zh-HK" counts as Chinese here, while HelpViewController::helpPageUrl gives the
    // English page for the same tag and flag. The two rules are separate and should not be merged
    // unnoticed.
    EXPECT_TRUE(ZoneSelectPopView::isChineseLanguage(QStringLiteral("zh-HK"), true));
}

TEST_F(ZoneAndAbout, ZonePopUpPictures)
{
    // Stored directly and not by a click, so both rounds open with row 8 marked.
    LibContext::setZoneIndex(8);
    for (const char *language : { "en", "cn" }) {
        // Loaded before the pop-up is built, so its texts are created in this language.
        ASSERT_TRUE(Localization::load(QString::fromLatin1(language)));
        auto *pop = ZoneSelectPopView::popviewWithframe(&window);
        pop->show();
        EXPECT_TRUE(pop->cellAt(8)->isChecked());
        EXPECT_EQ(pop->titleLabel()->text(), L("lblZoonSelect"));
        wqtest::saveScreenPicture(&window, std::string("zone-popup-") + language);
        delete pop;
    }
}

TEST_F(ZoneAndAbout, AboutPageShowsTheVersionAndOpensTheStoreLink)
{
    std::vector<QUrl> opened;
    // The opener records addresses instead of handing them to the system. It refers to the local
    // vector, so it must be taken out again before the test returns.
    AboutVersionView::setUrlOpener([&](const QUrl &url) { opened.push_back(url); });
    // The link comes from the settings file.
    std::string error;
    ASSERT_TRUE(ClientSettings::apply(R"({"appStoreUrl": "https://store.example.test/app/12345"})", &error)) << error;

    for (const char *language : { "cn", "en" }) {
        ASSERT_TRUE(Localization::load(QString::fromLatin1(language)));
        QPointer<AboutVersionView> page = AboutVersionView::showOver(&window);
        EXPECT_EQ(page->lblAppVerNum()->text(), QStringLiteral("Ver: ") + appShortVersionString());
        // Accepts numbers joined by dots, such as "Ver: 1.2.3"; a label with an empty version or a
        // letter suffix fails.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Ver: \\d+(\\.\\d+)*$"))
                        .match(page->lblAppVerNum()->text())
                        .hasMatch());
        EXPECT_EQ(page->lblAppName()->text(), L("appName"));
        EXPECT_EQ(imageNameOf(page->imgIcon()), QStringLiteral("logo"));
        wqtest::saveScreenPicture(&window, std::string("about-") + language);
        // The Chinese round closes the page with its back button and goes no further, so the
        // update button is used in the English round only and exactly one address is expected.
        if (std::string(language) == "cn") {
            QTest::mouseClick(page->btnBack(), Qt::LeftButton);
            // The page is deleted later, not during the click. Sending the deferred deletions by
            // hand lets the QPointer turn null without waiting for the event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(page.isNull());
            continue;
        }
        // A touch that leaves the button before lifting opens nothing.
        UIButton *update = page->btnUpdate();
        QTest::mousePress(update, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(update->backgroundColor(), QColor(14, 106, 219));
        // Lifted 30 pixels beyond the right edge: the pressed colour has to go, yet no address may
        // be opened.
        QTest::mouseRelease(update, Qt::LeftButton, {}, QPoint(update->width() + 30, 5));
        EXPECT_EQ(update->backgroundColor(), QColor(Qt::white));
        EXPECT_TRUE(opened.empty());
        QTest::mouseClick(update, Qt::LeftButton);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://store.example.test/app/12345")));
        EXPECT_EQ(update->backgroundColor(), QColor(Qt::white));
        delete page.data();
    }
    // Drops the opener that refers to the local vector; the next line clears the store link from
    // the shell configuration for later cases.
    AboutVersionView::setUrlOpener({});
    ShellConfig::set({});
}
