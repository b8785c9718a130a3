// The first-run guides over the real screens: the device list's guide once
// per application version, gone at a tap; a guide of several steps; where
// the arrow and the tip go for a control in each quarter of the window.
#include "tests/app/launch/LaunchWorld.h"

#include "app/config/ConfigViewController.h"
#include "app/devices/ServerListViewController.h"
#include "app/screenkit/MainWindow.h"
#include "app/shell/GuideView.h"
#include "app/shell/WQTabButton.h"
#include "app/widgets/GuideToSelect.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <QCoreApplication>
#include <QLabel>

namespace {

class Guides : public launchtest::LaunchWorld {
protected:
    void SetUp() override
    {
        LaunchWorld::SetUp();
        forgetGuides();
        GuideViewController::installAsMainTabGuide();
    }
    void TearDown() override
    {
        MainTabViewController::setGuideHook({});
        forgetGuides();
        QCoreApplication::setApplicationVersion(QString());
        LaunchWorld::TearDown();
    }
    static void forgetGuides()
    {
        platform::UserDefaults &d = platform::UserDefaults::standard();
        for (const char *key : { "devlist", "tabsetting", "tabplayback", "devlistKey", "config", "playback", "steps" })
            d.remove(key + MainTabViewController::shortVersionString().toStdString());
    }
    GuideView *guideShown() const
    {
        GuideView *g = delegate->window()->findChild<GuideView *>();
        return g && g->isVisible() ? g : nullptr;
    }
    static QRect onWindow(QWidget *w)
    {
        return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    }
    static void tap(QWidget *w, QPoint at)
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
    }
};

TEST_F(Guides, TheDeviceListsGuideShowsOncePerVersionAndGoesAtATap)
{
    launch();
    MainTabViewController *tabs = tryOut();
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(wqtest::waitUntil([&] { return guideShown() != nullptr; }));
    GuideView *guide = guideShown();
    UIButton *manage = tabs->serverListViewController()->btnDeviceManage();
    EXPECT_EQ(guide->maskBtn(), manage);
    EXPECT_EQ(guide->tipsLabel()->text(), L("guideDevLiset"));
    EXPECT_EQ(guide->geometry(), delegate->window()->rect());
    // The dark views surround the control and leave it uncovered.
    const QRect mark = onWindow(manage);
    EXPECT_EQ(guide->markRect(), mark);
    EXPECT_EQ(guide->topMaskView()->geometry(), QRect(0, 0, guide->width(), mark.top()));
    EXPECT_EQ(guide->bottomMaskView()->geometry().top(), mark.bottom() + 1);
    EXPECT_EQ(guide->leftMaskView()->geometry(), QRect(0, mark.top(), mark.left(), mark.height()));
    EXPECT_EQ(guide->rightMaskView()->geometry().left(), mark.right() + 1);
    EXPECT_EQ(guide->btnMaskView()->geometry(), mark);
    // Upper right: the arrow ends at the control's centre, below it; the tip below the arrow.
    const QRect arrow = guide->arrwoView()->geometry();
    EXPECT_EQ(arrow.x() + arrow.width(), int(QRectF(mark).center().x()));
    EXPECT_EQ(arrow.y(), mark.y() + mark.height() + GuideView::kArrowGap);
    EXPECT_EQ(guide->tipsLabel()->y(), arrow.y() + arrow.height() + GuideView::kTipGap);
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(GuideViewController::judgeKeyForVersion("devlistKey")));
    wqtest::saveScreenPicture(delegate->window(), "guide-device-list-en");

    // A tap anywhere ends a guide of one step.
    tap(guide, QPoint(20, guide->height() - 20));
    ASSERT_TRUE(wqtest::waitUntil([&] { return guideShown() == nullptr; }));

    // The same version: no guide, whoever asks.
    EXPECT_EQ(GuideViewController::showInView(delegate->window(), { manage }, { "again" }, "devlistKey"), nullptr);
    launch();
    ASSERT_NE(tryOut(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(guideShown(), nullptr);

    // An update: the guide shows once more.
    QCoreApplication::setApplicationVersion(QStringLiteral("9.1"));
    forgetGuides();
    Localization::load(QStringLiteral("cn"));
    launch();
    tabs = tryOut();
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(wqtest::waitUntil([&] { return guideShown() != nullptr; }));
    EXPECT_EQ(guideShown()->tipsLabel()->text(), L("guideDevLiset"));
    wqtest::saveScreenPicture(delegate->window(), "guide-device-list-cn");
    Localization::load(QStringLiteral("en"));
    tap(guideShown(), QPoint(5, 5));
    ASSERT_TRUE(wqtest::waitUntil([&] { return guideShown() == nullptr; }));

    // The configuration tab's first visit in this version points at its hint.
    tap(tabs->btnTabRemoteSetting(), tabs->btnTabRemoteSetting()->rect().center());
    ASSERT_TRUE(wqtest::waitUntil([&] { return guideShown() != nullptr; }));
    EXPECT_EQ(guideShown()->maskBtn(), tabs->configViewController()->hintView());
}

TEST_F(Guides, StepsFollowTapsAndTheArrowFacesTheMiddle)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(widgetstest::waitForExposed(&window));
    const int w = window.width(), h = window.height();
    // Four controls, one in each quarter; the last exactly at the middle.
    auto *upperLeft = new QWidget(&window);
    upperLeft->setGeometry(10, 60, 40, 30);
    auto *lowerLeft = new QWidget(&window);
    lowerLeft->setGeometry(10, h - 100, 40, 30);
    auto *upperRight = new QWidget(&window);
    upperRight->setGeometry(w - 50, 60, 40, 30);
    auto *middle = new QWidget(&window);
    middle->setGeometry(w / 2 - 20, h / 2 - 15, 40, 30);
    GuideView *guide = GuideViewController::showInView(&window, { upperLeft, lowerLeft, upperRight, middle },
        { "one", "two", "three", "four" }, "steps");
    ASSERT_NE(guide, nullptr);
    QPointer<GuideView> alive(guide);
    struct Step {
        QWidget *control;
        bool right, lower;
    };
    const Step steps[] = { { upperLeft, false, false }, { lowerLeft, false, true }, { upperRight, true, false },
        { middle, true, true } };
    int index = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(alive);
        EXPECT_EQ(GuideView::step(), index);
        EXPECT_EQ(guide->maskBtn(), s.control);
        const QRect mark = s.control->geometry();
        const QRect arrow = guide->arrwoView()->geometry();
        const QRect tip = guide->tipsLabel()->geometry();
        const int cx = int(QRectF(mark).center().x());
        if (s.right)
            EXPECT_EQ(arrow.x() + arrow.width(), cx);
        else
            EXPECT_EQ(arrow.x(), cx);
        if (s.lower) {
            EXPECT_EQ(arrow.y() + arrow.height(), mark.y() - GuideView::kArrowGap);
            EXPECT_EQ(tip.y() + tip.height(), arrow.y() - GuideView::kTipGap);
        } else {
            EXPECT_EQ(arrow.y(), mark.y() + mark.height() + GuideView::kArrowGap);
            EXPECT_EQ(tip.y(), arrow.y() + arrow.height() + GuideView::kTipGap);
        }
        EXPECT_EQ(tip.center().x(), window.rect().center().x());
        tap(guide, QPoint(w / 2, 5));
        ++index;
    }
    // It left the window (and waits hidden for its deletion).
    ASSERT_TRUE(wqtest::waitUntil([&] { return !alive || !alive->parentWidget(); }));

    // The exact middle counts as right and lower; a point less as left and upper.
    const QSizeF size(320, 568);
    EXPECT_TRUE(GuideView::placementFor({ 160, 284 }, size).rightHalf);
    EXPECT_TRUE(GuideView::placementFor({ 160, 284 }, size).lowerHalf);
    EXPECT_FALSE(GuideView::placementFor({ 159.5, 283.5 }, size).rightHalf);
    EXPECT_FALSE(GuideView::placementFor({ 159.5, 283.5 }, size).lowerHalf);
}

} // namespace
