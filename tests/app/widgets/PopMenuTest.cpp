// The pop-up menu: where the bubble goes for an anchor, the sizes of both
// content layouts, the styled entries' choice of title, picture and badge
// by the device's alarm state, growing and shrinking (read on the
// animations' own clock), taps that close it and entries that run their
// action, and the shared menu's one-at-a-time rule.
#include "app/widgets/UIWQMenu.h"
#include "app/widgets/UIWQMenuItem.h"
#include "app/widgets/UIWQMenuOverlay.h"
#include "app/widgets/UIWQMenuView.h"

#include "WQSDK/connect/WQDevice.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewLayout.h"
#include "platform/NotificationCenter.h"

#include "InputEvents.h"
#include "WidgetTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QFontMetricsF>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QVariantAnimation>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// Compares side by side, so that a failure names the coordinate that is off; the tolerance covers
// floating-point rounding.
void expectRect(const QRectF &actual, const QRectF &expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

// Takes an animation to its end without waiting: setting the time to the full duration applies the
// last value, and a running animation then stops and emits finished(). With no animation it does
// nothing, so it can be called whether or not one is running.
void finish(QVariantAnimation *animation)
{
    if (animation)
        animation->setCurrentTime(animation->duration());
}

// An entry without a picture that counts its runs. It is enabled as long as target lives, and runs
// must outlive the entry because the action keeps the bare pointer.
std::shared_ptr<UIWQMenuItem> entry(QObject *target, const QString &title, int tag, int *runs)
{
    return UIWQMenuItem::menuItem(title, QImage(), target, tag, [runs](UIWQMenuItem &) { ++*runs; });
}

// Builds a device list from pairs of alarm state and unread count. An entry finds its device by
// using its tag as an index into this list, so the order of the pairs matters.
UIWQMenuItem::DeviceList deviceList(std::initializer_list<std::pair<int, int>> alarmAndUnread)
{
    auto list = std::make_shared<std::vector<std::shared_ptr<WQDevice>>>();
    for (const auto &[alarm, unread] : alarmAndUnread) {
        auto d = std::make_shared<WQDevice>();
        d->isAlarmOn = alarm;
        d->nAlarmMsgCount = unread;
        list->push_back(d);
    }
    return list;
}

// The overlays of the menus open on host. A widget waiting for deleteLater() is still found as
// long as it has its parent, so an empty list means that the overlay has really left the host.
QList<UIWQMenuOverlay *> overlaysOn(QWidget *host)
{
    return host->findChildren<UIWQMenuOverlay *>(Qt::FindDirectChildrenOnly);
}

// Restores the main screen's size after a test that sets it.
struct ScreenSize {
    // Resetting in the destructor also covers a test that returns early from a failed assertion.
    explicit ScreenSize(QSizeF size) { ViewLayout::setScreenSize(size); }
    ~ScreenSize() { ViewLayout::setScreenSize(QSizeF()); }
};


// deleteLater() takes effect when control returns to an event loop; no loop
// runs the test, so it hands the deferred deletions over itself.
template <typename T> bool deletedLater(const QPointer<T> &object)
{
    // Without a receiver, this delivers the pending deletions of all objects on this thread, so an
    // overlay and its menu go together. The QPointer turns null when its object is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return object.isNull();
}

} // namespace

// Checks the placement as plain arithmetic, with no widget shown. The bubble is the content plus
// 12 points for the arrow on the side facing the anchor, and it keeps 5 points from the host's
// edges where it has to be clamped.
TEST(UIWQMenuView, PlacementForAnchorsAndScreens)
{
    struct Case {
        const char *what;
        QSizeF host;
        QRectF anchor;
        QSizeF content;
        int direction;
        double arrowPosition;
        QRectF contentFrame;
        QRectF frame;
    };
    // Direction 1 is below the anchor, 2 above, 3 to the right, 4 to the left and 0 centred
    // without an arrow. In the clamped bottom right case the anchor's centre is x 355, so the
    // bubble would start at 280 and end at 430; it is moved to 375 - 150 - 5 = 220. Its arrow
    // position is 355 - 220 - 20 = 115. Beside the anchor the 20 is not taken off: 100 - 25 = 75.
    const Case cases[] = {
        { "example: room below", { 320, 480 }, { 90, 100, 20, 30 }, { 100, 80 }, 1, 30, { 0, 12, 100, 80 },
            { 50, 130, 100, 92 } },
        { "near the bottom: above", { 320, 480 }, { 90, 420, 20, 30 }, { 100, 80 }, 2, 30, { 0, 0, 100, 80 },
            { 50, 328, 100, 92 } },
        { "phone, bottom right: clamped 5 from the right", { 375, 667 }, { 340, 600, 30, 40 }, { 150, 100 }, 2,
            115, { 0, 0, 150, 100 }, { 220, 488, 150, 112 } },
        { "phone, top left: clamped 5 from the left", { 375, 667 }, { 0, 20, 20, 20 }, { 150, 100 }, 1, -15,
            { 0, 12, 150, 100 }, { 5, 40, 150, 112 } },
        { "no room above or below: right of it", { 320, 200 }, { 10, 60, 40, 80 }, { 100, 150 }, 3, 75,
            { 12, 0, 100, 150 }, { 50, 25, 112, 150 } },
        { "no room right: left of it", { 320, 200 }, { 250, 60, 40, 80 }, { 100, 150 }, 4, 75,
            { 0, 0, 100, 150 }, { 138, 25, 112, 150 } },
        { "clamped to the bottom edge", { 320, 200 }, { 10, 150, 40, 40 }, { 100, 150 }, 3, 125,
            { 12, 0, 100, 150 }, { 50, 45, 112, 150 } },
        { "no room anywhere: centred", { 200, 200 }, { 60, 60, 80, 80 }, { 100, 150 }, 0, 0, { 0, 0, 100, 150 },
            { 50, 25, 100, 150 } },
        { "wider than the host: the left edge stays 5 in", { 375, 667 }, { 330, 100, 40, 40 }, { 400, 60 }, 1, 325,
            { 0, 12, 400, 60 }, { 5, 140, 400, 72 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = UIWQMenuView::placement(c.content, c.host, c.anchor);
        EXPECT_EQ(p.arrowDirection, c.direction);
        EXPECT_NEAR(p.arrowPosition, c.arrowPosition, 1e-9);
        expectRect(p.contentFrame, c.contentFrame);
        expectRect(p.frame, c.frame);
    }
}

// The list's height is 10 above and below, 42 an entry and 2 for each gap between entries, so
// three entries need 10 + 126 + 4 + 10 = 150. The width is that of the widest title plus a fixed
// part: 82 with an enabled entry, 40 where the sole entry is disabled and has no picture.
TEST(UIWQMenuView, ListContentSizes)
{
    QObject target;
    int runs = 0;
    QFont font = systemFontOfSize(16);
    font.setBold(true);
    // Measured with the same bold 16 font that the list uses and rounded up to whole points;
    // another font here would break the width expected below.
    const double wide = std::ceil(QFontMetricsF(font).horizontalAdvance(QStringLiteral("Delete the device")));
    struct Case {
        const char *what;
        UIWQMenuView::Items items;
        double width;
        double height;
    };
    const Case cases[] = {
        { "one untitled entry", { entry(&target, "", 0, &runs) }, 82, 10 + 42 + 10 },
        { "three untitled entries", { entry(&target, "", 0, &runs), entry(&target, "", 1, &runs),
              entry(&target, "", 2, &runs) }, 82, 10 + 3 * 42 + 2 * 2 + 10 },
        { "the widest title sets the width", { entry(&target, "Edit", 0, &runs),
              entry(&target, "Delete the device", 1, &runs) }, wide + 82, 10 + 2 * 42 + 2 + 10 },
        { "disabled, no picture", { UIWQMenuItem::menuItem("", QImage(), nullptr, 0, {}) }, 40, 62 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto window = widgetstest::phoneWindow();
        // Showing the menu puts it under an overlay in the window. Closing without animation takes
        // the overlay out of the window at once, and the deferred deletion is delivered while that
        // window still exists.
        auto *view = new UIWQMenuView();
        view->showMenuInView(window.get(), QRectF(10, 10, 20, 20), c.items, 0);
        ASSERT_NE(view->contentView(), nullptr);
        EXPECT_NEAR(view->contentView()->frameF.width(), c.width, 1e-9);
        EXPECT_NEAR(view->contentView()->frameF.height(), c.height, 1e-9);
        view->dismissMenu(false);
        EXPECT_TRUE(overlaysOn(window.get()).isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A view that was never shown has no entries, and both builders then return null instead of an
    // empty content view.
    UIWQMenuView empty;
    EXPECT_EQ(empty.mkContentView(), nullptr);
    EXPECT_EQ(empty.styledContentView(), nullptr);
}

// An entry without a target is disabled even though it has an action: it gets no button, and its
// title starts at 20 instead of 62.
TEST(UIWQMenuView, DisabledEntryHasNoButtonAndItsTitleAt20)
{
    auto window = widgetstest::phoneWindow();
    QObject target;
    int runs = 0;
    auto *view = new UIWQMenuView();
    QPointer<UIWQMenuView> guard(view);
    auto disabled = UIWQMenuItem::menuItem("Gone", QImage(), nullptr, 0, [&](UIWQMenuItem &) { ++runs; });
    view->showMenuInView(window.get(), QRectF(100, 100, 40, 40),
        { entry(&target, "Edit", 0, &runs), disabled }, 0);
    const auto &entries = view->contentView()->entries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NE(entries[0]->button, nullptr);
    EXPECT_EQ(entries[0]->titleLabel->geometry().x(), 62);
    EXPECT_EQ(entries[1]->button, nullptr);
    EXPECT_EQ(entries[1]->titleLabel->geometry().x(), 20);
    // Separators stand between entries, so the last entry has none.
    EXPECT_NE(entries[0]->separator, nullptr);
    EXPECT_EQ(entries[1]->separator, nullptr);
    // The view is a child of its overlay and may be deleted ahead of it, since a QObject takes
    // itself off its parent's list. Through the QPointer this would be a harmless delete of null
    // if the view had gone already.
    delete guard.data();
}

TEST(UIWQMenuView, StyledEntryPicksTitlePictureAndBadgeByAlarmState)
{
    QObject target;
    const QImage armedPicture = ImageLoader::imageNamed("btn_go_normal.png");
    const QImage disarmedPicture = ImageLoader::imageNamed("btn_delete.png");
    struct Case {
        int alarm;
        int unread;
        bool showBedge;
        bool secondPicture;
        QString title;
        bool pictureIsArmed;
        bool badge;
    };
    // States 2 and 20 give the first title and the first picture, while 0, 1 and 3 give the second
    // title, and the second picture if there is one. The badge needs both the entry's flag and an
    // unread count above zero: the row with state 3 has three unread messages but the flag off, so
    // it shows none.
    const Case cases[] = {
        { 0, 0, true, true, "Arm", false, false },
        { 1, 3, true, true, "Arm", false, true },
        { 2, 3, true, true, "Disarm", true, true },
        { 20, 0, true, true, "Disarm", true, false },
        { 3, 3, false, true, "Arm", false, false },
        { 0, 1, true, false, "Arm", true, true }, // no second picture: always the first
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("alarm " + std::to_string(c.alarm) + " unread " + std::to_string(c.unread));
        auto window = widgetstest::phoneWindow();
        // The entry's tag is 1, so it must read the second device. The first is a decoy with no
        // alarm and nothing unread; reading it by mistake would fail the rows that expect the
        // title Disarm.
        auto list = deviceList({ { 0, 0 }, { c.alarm, c.unread } });
        auto item = UIWQMenuItem::menuItem("Disarm", "Arm", "unused", armedPicture,
            c.secondPicture ? disarmedPicture : QImage(), QImage(), &target, 1, [](UIWQMenuItem &) {},
            c.showBedge, list);
        auto *view = new UIWQMenuView();
        view->showStyledMenuInView(window.get(), QRectF(100, 100, 40, 40), { item }, 100);
        const UIWQMenuEntryView *e = view->contentView()->entries.at(0);
        EXPECT_EQ(e->titleLabel->text(), c.title);
        EXPECT_EQ(view->titleLabel(), e->titleLabel);
        EXPECT_EQ(e->imageView->image(), c.pictureIsArmed ? armedPicture : disarmedPicture);
        // isVisibleTo() looks no further up than the entry, so the answer does not depend on
        // whether the content view or the window is on screen yet.
        EXPECT_EQ(e->badge->isVisibleTo(e), c.badge);
        EXPECT_EQ(item->alignment, 1);
        delete view;
    }
}

TEST(UIWQMenuView, StyledEntryWithATagOutsideItsListShowsNoDeviceState)
{
    auto window = widgetstest::phoneWindow();
    QObject target;
    // The list holds two devices, so tags 0 and 1 are valid; these three lie below the range, just
    // past it and far past it. Both devices are in state 2 with unread messages, so an index
    // clamped or wrapped into the list would show the title Disarm and a badge.
    for (const int tag : { -1, 2, 1000 }) {
        SCOPED_TRACE(tag);
        auto item = UIWQMenuItem::menuItem("Disarm", "Arm", "", QImage(), QImage(), QImage(), &target, tag,
            [](UIWQMenuItem &) {}, true, deviceList({ { 2, 5 }, { 2, 5 } }));
        EXPECT_EQ(item->device(), nullptr);
        auto *view = new UIWQMenuView();
        view->showStyledMenuInView(window.get(), QRectF(100, 100, 40, 40), { item }, 100);
        const UIWQMenuEntryView *e = view->contentView()->entries.at(0);
        EXPECT_EQ(e->titleLabel->text(), "Arm");
        EXPECT_FALSE(e->badge->isVisibleTo(e));
        delete view;
    }
}

TEST(UIWQMenuView, StyledContentSizesFollowTheScreenWidth)
{
    QObject target;
    for (const double screenWidth : { 320.0, 375.0 }) {
        SCOPED_TRACE(screenWidth);
        // Set before the menu is built, because the styled font depends on the screen width: 13
        // regular up to 320, 15 bold above it.
        ScreenSize screen(QSizeF(screenWidth, 568));
        auto window = widgetstest::phoneWindow();
        QFont font = systemFontOfSize(screenWidth <= 320 ? 13 : 15);
        font.setBold(screenWidth > 320);
        const QFontMetricsF metrics(font);
        const double height = std::max(std::ceil(metrics.height()), 25.0) + 20;
        // Titles short enough that the strip fits the window as measured;
        // the widest clearly so.
        const double widest = std::ceil(metrics.horizontalAdvance(QStringLiteral("Alarm")));
        UIWQMenuView::Items items;
        for (const char *t : { "Ed", "Alarm", "Del", "On" })
            items.push_back(UIWQMenuItem::menuItem(t, QImage(), &target, 0, [](UIWQMenuItem &) {}));
        auto *view = new UIWQMenuView();
        view->showStyledMenuInView(window.get(), QRectF(10, 10, 40, 40), items, 100);
        // All entries share the width of the widest title plus 38. With a title 40 wide W is 78,
        // and the strip is 4 * 78 + 3 separators + 10 = 325.
        const double W = widest + 38;
        // Entries advance by W + 1 where a separator follows; 10 points close the strip.
        EXPECT_NEAR(view->contentView()->frameF.width(), 4 * W + 3 + 10, 1e-9);
        EXPECT_NEAR(view->contentView()->frameF.height(), std::max(height, 32.0), 1e-9);
        const auto &entries = view->contentView()->entries;
        // The second entry starts after the first one's W and its separator. It is W + 2 wide, one
        // more than the step to the next entry, so the two overlap by a point.
        EXPECT_NEAR(entries[1]->frameF.x(), W + 1, 1e-9);
        EXPECT_NEAR(entries[1]->frameF.width(), W + 2, 1e-9);
        delete view;
    }
}

TEST(UIWQMenuView, StyledMenuOfTheDeviceListStaysInsideTheWindow)
{
    QObject target;
    ScreenSize screen(QSizeF(widgetstest::kPhoneWidth, widgetstest::kPhoneHeight));
    for (const char *language : { "en", "cn" }) {
        SCOPED_TRACE(language);
        // Loaded before the entries are made, because L() gives the titles in the language loaded
        // at that moment.
        ASSERT_TRUE(Localization::load(QString::fromLatin1(language)));
        auto window = widgetstest::phoneWindow();
        ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
        UIWQMenuView::Items items;
        for (const char *key : { "btnModify", "btnDelete", "tabPlayback", "tabSetting" })
            items.push_back(UIWQMenuItem::menuItem(L(key), ImageLoader::imageNamed("icon_account"), &target, 0,
                [](UIWQMenuItem &) {}));
        // Anchored at a row's button near the right edge.
        UIWQMenu::showStyledMenuInView(window.get(), QRectF(330, 120, 40, 40), items, 100);
        UIWQMenuView *view = UIWQMenu::sharedMenu()->menuView();
        ASSERT_NE(view, nullptr);
        // The entries are measured in the window below, so the bubble must first have reached its
        // full size and place.
        finish(view->animation());
        // The wide strip is anchored near the right edge, so it has to be moved left, and its
        // titles made smaller if it is still too wide, to keep the margin on both sides.
        const QRectF placed = view->placedFrame();
        EXPECT_GE(placed.left(), UIWQMenuView::kEdgeMargin);
        EXPECT_LE(placed.right(), widgetstest::kPhoneWidth - UIWQMenuView::kEdgeMargin);
        for (UIWQMenuEntryView *e : view->contentView()->entries) {
            const QRect onWindow(e->mapTo(window.get(), QPoint(0, 0)), e->size());
            EXPECT_TRUE(window->rect().contains(onWindow)) << e->titleLabel->text().toStdString();
            // The titles shrink together, at most to their limit; past that
            // the label ends a title with an ellipsis.
            UILabel *title = e->titleLabel;
            // The full size of the styled titles on screens wider than 320; the lower limit is
            // this size times the minimum scale, rounded down to a whole pixel size.
            const int full = 15;
            const int limit = int(std::floor(full * UIWQMenuView::kStyledTitleMinimumScale));
            EXPECT_EQ(title->font().pixelSize(), view->contentView()->entries.front()->titleLabel->font().pixelSize());
            EXPECT_GE(title->font().pixelSize(), limit);
            // Above the limit the shrinking alone must make the title fit its label, with half a
            // point of slack for rounding. At the limit a title may be wider than its label.
            if (title->font().pixelSize() > limit) {
                EXPECT_LE(QFontMetricsF(title->font()).horizontalAdvance(title->text()), title->width() + 0.5);
            }
        }
        wqtest::saveScreenPicture(window.get(), std::string("popmenu_styled_device_list_") + language);
        // The menu is shared by the whole program, so it is closed before this pass's window is
        // destroyed and the next language opens its own.
        UIWQMenu::dismissMenu();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The language is global too; later tests expect the English texts.
    Localization::load(QStringLiteral("en"));
}

TEST(UIWQMenu, GrowsFromTheArrowTipAndATapOutsideClosesWithoutAction)
{
    auto window = widgetstest::phoneWindow();
    ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
    QObject target;
    int runs = 0;
    UIWQMenu::showMenuInView(window.get(), QRectF(90, 100, 20, 30),
        { entry(&target, "Edit", 0, &runs), entry(&target, "Delete", 1, &runs) }, 100);
    QPointer<UIWQMenuView> view = UIWQMenu::sharedMenu()->menuView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(overlaysOn(window.get()).size(), 1);
    EXPECT_EQ(view->parentWidget(), overlaysOn(window.get()).at(0));
    EXPECT_EQ(view->arrowDirection(), UIWQMenuView::ArrowUp);
    // The anchor ends at y 100 + 30 = 130, which is where the arrow touches it. The bubble starts
    // there as a single point, with its content hidden until it has grown.
    const QPointF tip = view->arrowPoint();
    EXPECT_EQ(tip, QPointF(view->placedFrame().x() + view->arrowPosition(), 130));
    expectRect(view->frameF(), QRectF(tip, QSizeF(1, 1)));
    EXPECT_FALSE(view->contentView()->isVisibleTo(view));

    QVariantAnimation *grow = view->animation();
    ASSERT_NE(grow, nullptr);
    EXPECT_EQ(grow->duration(), 200);
    // Halfway through the 200 ms the bubble must be partly transparent; at the end it has its
    // placed frame, full opacity and visible content.
    grow->setCurrentTime(100);
    EXPECT_GT(view->alpha(), 0);
    EXPECT_LT(view->alpha(), 1);
    grow->setCurrentTime(200);
    expectRect(view->frameF(), view->placedFrame());
    EXPECT_DOUBLE_EQ(view->alpha(), 1);
    EXPECT_TRUE(view->contentView()->isVisibleTo(view));
    wqtest::saveScreenPicture(window.get(), "popmenu_list");

    // A tap far from the bubble.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(300, 600));
    // The tap replaces the growing animation with a new one, so the pointer is fetched again. The
    // content is hidden as soon as the shrinking starts, not at its end.
    QVariantAnimation *shrink = view->animation();
    ASSERT_NE(shrink, nullptr);
    EXPECT_EQ(shrink->duration(), 200);
    EXPECT_FALSE(view->contentView()->isVisibleTo(view));
    finish(shrink);
    // Two separate steps: the end of the animation takes the overlay out of the window at once,
    // while the view itself is destroyed through a deferred deletion.
    EXPECT_TRUE(overlaysOn(window.get()).isEmpty());
    EXPECT_TRUE(deletedLater(view));
    EXPECT_EQ(runs, 0);
}

TEST(UIWQMenu, AnEntryClosesTheMenuAndRunsItsActionOnce)
{
    auto window = widgetstest::phoneWindow();
    ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
    QObject target;
    int editRuns = 0;
    int deleteRuns = 0;
    std::vector<int64_t> tags;
    // The tag is 7 although the entry stands first in the menu, so the recorded tag shows that the
    // action is handed its own entry.
    auto edit = UIWQMenuItem::menuItem("Edit", QImage(), &target, 7, [&](UIWQMenuItem &item) {
        ++editRuns;
        tags.push_back(item.nTag);
        EXPECT_TRUE(QThread::currentThread() == qApp->thread());
    });
    UIWQMenu::showStyledMenuInView(
        window.get(), QRectF(40, 100, 60, 40), { edit, entry(&target, "Delete", 1, &deleteRuns) }, 100);
    QPointer<UIWQMenuView> view = UIWQMenu::sharedMenu()->menuView();
    ASSERT_NE(view, nullptr);
    finish(view->animation());
    wqtest::saveScreenPicture(window.get(), "popmenu_styled");

    UIButton *button = view->contentView()->entries.at(0)->button;
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    // The action runs right away, on the main thread, while the bubble shrinks.
    EXPECT_EQ(editRuns, 1);
    EXPECT_EQ(deleteRuns, 0);
    EXPECT_EQ(tags, std::vector<int64_t> { 7 });
    // The action has already run, but the menu is still shrinking. Finishing the animation must
    // close it without running the action a second time.
    ASSERT_NE(view->animation(), nullptr);
    finish(view->animation());
    EXPECT_TRUE(overlaysOn(window.get()).isEmpty());
    EXPECT_EQ(editRuns, 1);

    // A tag naming no entry only closes.
    UIWQMenu::showMenuInView(window.get(), QRectF(40, 100, 60, 40), { entry(&target, "Delete", 0, &deleteRuns) }, 0);
    // The QPointer now follows the new menu; the next line needs that, as it ends the growing
    // before the action is tried.
    view = UIWQMenu::sharedMenu()->menuView();
    finish(view->animation());
    // The menu has a single entry with tag 0, so 5 matches nothing: the menu shrinks and closes as
    // usual, and the Delete action stays at zero runs.
    view->performAction(5);
    finish(view->animation());
    EXPECT_EQ(deleteRuns, 0);
    EXPECT_TRUE(overlaysOn(window.get()).isEmpty());
}

TEST(UIWQMenu, OneMenuAtATimeAndOrientationChangeClosesIt)
{
    auto window = widgetstest::phoneWindow();
    QObject target;
    int runs = 0;
    UIWQMenu::dismissMenu(nullptr); // nothing open: nothing happens
    UIWQMenu::showMenuInView(window.get(), QRectF(10, 10, 20, 20), { entry(&target, "A", 0, &runs) }, 0);
    QPointer<UIWQMenuView> first = UIWQMenu::sharedMenu()->menuView();
    UIWQMenu::showMenuInView(window.get(), QRectF(200, 10, 20, 20), { entry(&target, "B", 0, &runs) }, 0);
    QPointer<UIWQMenuView> second = UIWQMenu::sharedMenu()->menuView();
    // The first went at once, without animation.
    EXPECT_TRUE(first.isNull() || first->isRemoved());
    // Two menus were opened in the same window, so a second overlay here would mean that the first
    // had stayed behind.
    ASSERT_EQ(overlaysOn(window.get()).size(), 1);
    EXPECT_EQ(second->parentWidget(), overlaysOn(window.get()).at(0));
    // The shared menu listens for the orientation notice while a menu is open and stops once it
    // has closed.
    EXPECT_TRUE(UIWQMenu::sharedMenu()->observing());

    // The post closes the menu before it returns and without an animation: the checks that follow
    // finish none and still find the overlay gone.
    platform::NotificationCenter::defaultCenter().post(UIWQMenu::kStatusBarOrientationWillChange);
    EXPECT_TRUE(overlaysOn(window.get()).isEmpty());
    EXPECT_EQ(UIWQMenu::sharedMenu()->menuView(), nullptr);
    EXPECT_FALSE(UIWQMenu::sharedMenu()->observing());
    UIWQMenu::dismissMenu(); // again: nothing to close
    EXPECT_EQ(runs, 0);
}

TEST(UIWQMenuItem, EnabledWhileTheTargetLivesAndActionsFromWorkersRunOnTheMainThread)
{
    int runs = 0;
    // Held by a unique_ptr so that the test can destroy the target while the entry lives on.
    auto target = std::make_unique<QObject>();
    auto item = entry(target.get(), "Edit", 0, &runs);
    EXPECT_TRUE(item->enabled());
    EXPECT_TRUE(item->description().contains("Edit"));
    // A living target is not enough: without an action the entry is disabled.
    EXPECT_FALSE(UIWQMenuItem::menuItem("x", QImage(), target.get(), 0, {})->enabled());

    // From a worker: run on the main thread while it keeps turning.
    std::atomic<bool> done { false };
    // The worker sets done and the main thread polls it, so it has to be atomic. runs can stay a
    // plain int because it changes in the action, on the main thread.
    std::atomic<bool> onMain { false };
    item->action = [&](UIWQMenuItem &) {
        ++runs;
        onMain = QThread::currentThread() == qApp->thread();
    };
    std::thread worker([&] {
        // Returns to the worker after the action has run on the main thread; the count checked
        // after the join relies on this.
        item->performAction();
        done = true;
    });
    // Waiting must come before join(): a main thread blocked in join() could not run the action,
    // and the worker would never finish.
    EXPECT_TRUE(wqtest::waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(onMain);

    // The entry does not keep its target alive. Once the target is destroyed the entry is
    // disabled, and performAction() returns without running the action, so the count stays at 1.
    target.reset();
    EXPECT_FALSE(item->enabled());
    item->performAction();
    EXPECT_EQ(runs, 1);
}
