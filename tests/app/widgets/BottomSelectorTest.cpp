// The bottom pop-up selector: the flow layout under it, the column of
// buttons for 1 to 7 titles, the slide in and out on the animation clock,
// the choice reported to a block or a delegate, and the named looks.
#include "app/widgets/BottomPopSelectView.h"
#include "app/widgets/ButtonLooks.h"
#include "app/widgets/DivLayoutView.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/ViewLayout.h"

#include "InputEvents.h"
#include "ToastAnimationClock.h"
#include "WidgetTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using widgetstest::ManualAnimationClock;

// A 320 x 568 screen and a window of that size.
struct SmallScreen {
    // The screen size is static state in ViewLayout, so it is set before anything is laid out, and
    // the destructor passes an invalid QSizeF to keep 320 x 568 from leaking into later tests.
    SmallScreen()
    {
        ViewLayout::setScreenSize(QSizeF(320, 568));
        window = std::make_unique<QWidget>();
        window->setFixedSize(320, 568);
        window->setAutoFillBackground(true);
        window->show();
    }
    ~SmallScreen() { ViewLayout::setScreenSize(QSizeF()); }
    std::unique_ptr<QWidget> window;
};

QWidget *box(int w, int h)
{
    auto *v = new QWidget;
    v->resize(w, h);
    return v;
}

struct RecordingDelegate : BottomPopSelectDelegate {
    void whenSelectViewTouchUpInside(int32_t index) override { chosen.push_back(index); }
    std::vector<int32_t> chosen;
};

// Overrides nothing, which also proves at compile time that the delegate's operation is optional.
struct SilentDelegate : BottomPopSelectDelegate { };

} // namespace

TEST(BottomSelectorDivLayout, FlowsLeftToRightAndWraps)
{
    DivLayoutView column;
    column.setGeometry(0, 0, 200, 0);
    QWidget *a = box(80, 30);
    QWidget *b = box(80, 40);
    QWidget *c = box(80, 30);
    // The numbers are the gap across, the gap down and the padding. The third view would span 180
    // to 260 in a column of 200, so it wraps to 40 + 5 = 45 and ends at 75, which becomes the
    // column's height.
    column.setViews({ a, b, c }, 10, 5, 0);
    EXPECT_EQ(a->pos(), QPoint(0, 0));
    EXPECT_EQ(b->pos(), QPoint(90, 0));
    EXPECT_EQ(c->pos(), QPoint(0, 45)); // under the second view's bottom + 5
    EXPECT_EQ(column.finalMaxBottomY(), 75.0f);
    EXPECT_EQ(column.height(), 75);
    ASSERT_EQ(column.viewsArray().size(), 4); // anchor first
    EXPECT_EQ(column.viewsArray()[0]->size(), QSize(0, 0));

    // Padding moves every line's start; a view too wide starts its own line
    // there and sticks out.
    QWidget *d = box(50, 20);
    QWidget *wide = box(300, 20);
    QWidget *e = box(50, 20);
    // A second call replaces the earlier views. The wide one would start at 75 and run past 200,
    // so it wraps to 20 + 5 = 25; the last one follows at 25 + 20 + 5 = 50 and ends at 70.
    column.setViews({ d, wide, e }, 10, 5, 15);
    EXPECT_EQ(d->pos(), QPoint(15, 0));
    EXPECT_EQ(wide->pos(), QPoint(15, 25));
    EXPECT_EQ(e->pos(), QPoint(15, 50));
    EXPECT_EQ(column.height(), 70);

    // With no views the height falls back to 0, and the anchor alone remains in the list.
    column.setViews({}, 10, 5, 0);
    EXPECT_EQ(column.height(), 0);
    EXPECT_EQ(column.viewsArray().size(), 1);
}

TEST(BottomSelector, ColumnOfButtonsForOneToSevenTitles)
{
    ManualAnimationClock clock;
    SmallScreen screen;
    // Seven is the most that fits this screen: with the cancel button it takes 65 * 8 + 20 = 540
    // of 568, while eight titles would need 605.
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        QStringList titles;
        QStringList styles;
        for (int i = 0; i < n; ++i) {
            titles << QStringLiteral("Choice %1").arg(i);
            styles << QStringLiteral("defaultStyle");
        }
        std::vector<int32_t> chosen;
        BottomPoper::showPopWithButtonTitles(screen.window.get(), titles, styles,
            [&chosen](int32_t index) { chosen.push_back(index); });
        BottomPopSelectView *popup = BottomPopSelectView::share();
        // Each button is 45 high with 20 between, so n + 1 buttons take 65 * (n + 1) - 20. Margins
        // of 20 above and below give the full height: 215 for two titles.
        const int height = 65 * (n + 1) + 20;
        EXPECT_EQ(popup->geometry(), QRect(0, 568, 320, height)); // just below the screen
        EXPECT_EQ(popup->mainDivView()->geometry(), QRect(20, 20, 280, 65 * (n + 1) - 20));
        const QList<UIButton *> buttons = popup->buttons();
        ASSERT_EQ(buttons.size(), n + 1);
        for (int i = 0; i <= n; ++i) {
            EXPECT_EQ(buttons[i]->geometry(), QRect(0, 65 * i, 280, 45));
            // The tag is 1994 plus the button's index, and is how a touched button is turned back
            // into a choice. The cancel button, added after the titles, has 1994 + n.
            EXPECT_EQ(BottomPopSelectView::tagOf(buttons[i]), 1994 + i);
        }
        EXPECT_EQ(buttons[n]->currentTitle(), L("btnCancel"));
        EXPECT_EQ(popup->titles().size(), n + 1);

        // The first step stops partway through the slide, where the pop-up must be strictly
        // between its two ends. The second carries the total to 350 ms, past the end.
        clock.advanceMs(150);
        EXPECT_GT(popup->y(), 568 - height);
        EXPECT_LT(popup->y(), 568);
        clock.advanceMs(200);
        EXPECT_EQ(popup->y(), 568 - height);
        EXPECT_NEAR(DarkGlassView::share()->alpha(), 0.3, 1e-9);
        EXPECT_EQ(DarkGlassView::share()->geometry(), QRect(0, 0, 320, 568));
        if (n == 2 || n == 7)
            wqtest::saveScreenPicture(screen.window.get(), "BottomSelector-" + std::to_string(n));

        // The last real choice.
        widgetstest::mouseClick(buttons[n - 1]);
        // The choice is reported on the click itself, before the slide out has begun to move.
        EXPECT_EQ(chosen, std::vector<int32_t> { n - 1 });
        clock.advanceMs(350);
        // The pop-up and the dark glass are shared objects: they are detached from the window, not
        // deleted, and the next pass of the loop shows the same ones again.
        EXPECT_EQ(popup->parentWidget(), nullptr);
        EXPECT_EQ(DarkGlassView::share()->parentWidget(), nullptr);
    }
}

TEST(BottomSelector, TwoTitlesOnASmallScreenAndSecondButtonReportsOne)
{
    ManualAnimationClock clock;
    SmallScreen screen;
    std::vector<int32_t> chosen;
    BottomPoper::showPopWithButtonTitles(screen.window.get(), { "Take photo", "From album" },
        { "successStyle", "DangerStyle" }, [&chosen](int32_t index) { chosen.push_back(index); });
    BottomPopSelectView *popup = BottomPopSelectView::share();
    clock.advanceMs(350);
    EXPECT_EQ(popup->geometry(), QRect(0, 353, 320, 215));
    const QList<UIButton *> buttons = popup->buttons();
    ASSERT_EQ(buttons.size(), 3);
    // The column's margin of 20 plus one step of 65 puts the second button at y 85 inside the
    // pop-up.
    EXPECT_EQ(buttons[1]->mapTo(popup, QPoint(0, 0)), QPoint(20, 85));
    widgetstest::mouseClick(buttons[1]);
    EXPECT_EQ(chosen, std::vector<int32_t> { 1 });
    // Slides back down over 0.3 s, then leaves the window.
    clock.advanceMs(150);
    EXPECT_GT(popup->y(), 353);
    // The pop-up keeps its parent while it slides and is detached only once the slide is over.
    EXPECT_EQ(popup->parentWidget(), screen.window.get());
    clock.advanceMs(200);
    EXPECT_EQ(popup->parentWidget(), nullptr);
    EXPECT_EQ(DarkGlassView::share()->alpha(), 0.0);
}

TEST(BottomSelector, CancelButtonAndBackdropReportTheTitleCount)
{
    ManualAnimationClock clock;
    SmallScreen screen;
    const QStringList titles { "One", "Two", "Three" };
    const QStringList styles { "defaultStyle", "defaultStyle", "defaultStyle" };
    const struct {
        const char *name;
        bool backdrop;
    } cases[] = { { "cancel button", false }, { "backdrop", true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDelegate delegate;
        BottomPoper::showPopWithButtonTitles(screen.window.get(), titles, styles, &delegate);
        clock.advanceMs(350);
        // With three titles the pop-up is 280 high and starts at y 288, so the point (100, 100)
        // lies on bare glass above it.
        if (c.backdrop)
            widgetstest::mouseClick(DarkGlassView::share(), QPoint(100, 100));
        else
            widgetstest::mouseClick(BottomPopSelectView::share()->buttons().last());
        // Both ways out report 3, one past the last title index of 2, so a caller can tell a
        // cancel from a choice by comparing with the number of titles.
        EXPECT_EQ(delegate.chosen, std::vector<int32_t> { 3 });
        clock.advanceMs(350);
        EXPECT_EQ(BottomPopSelectView::share()->parentWidget(), nullptr);
    }
}

TEST(BottomSelector, ChoiceGoesOnlyToTheCallerOfTheLatestShow)
{
    ManualAnimationClock clock;
    SmallScreen screen;
    std::vector<int32_t> blockChoices;
    BottomPoper::showPopWithButtonTitles(
        screen.window.get(), { "A" }, { "defaultStyle" }, [&](int32_t i) { blockChoices.push_back(i); });
    clock.advanceMs(350);
    widgetstest::mouseClick(BottomPopSelectView::share()->buttons().first());
    clock.advanceMs(350);
    EXPECT_EQ(blockChoices, std::vector<int32_t> { 0 });

    // A delegate show: the block of the earlier show hears nothing.
    RecordingDelegate delegate;
    // Two titles with one style: the lists need not be equally long, and the button without a
    // style still works.
    BottomPoper::showPopWithButtonTitles(screen.window.get(), { "B", "C" }, { "defaultStyle" }, &delegate);
    clock.advanceMs(350);
    widgetstest::mouseClick(BottomPopSelectView::share()->buttons()[1]);
    clock.advanceMs(350);
    EXPECT_EQ(delegate.chosen, std::vector<int32_t> { 1 });
    EXPECT_EQ(blockChoices, std::vector<int32_t> { 0 });

    // A delegate without the operation, and one that went away, are fine.
    {
        SilentDelegate silent;
        BottomPoper::showPopWithButtonTitles(screen.window.get(), { "D" }, {}, &silent);
        clock.advanceMs(350);
        widgetstest::mouseClick(BottomPopSelectView::share()->buttons().first());
        clock.advanceMs(350);
    }
    {
        auto gone = std::make_unique<RecordingDelegate>();
        BottomPoper::showPopWithButtonTitles(screen.window.get(), { "E" }, {}, gone.get());
        clock.advanceMs(350);
        // The delegate dies while the pop-up is up. deldge() must turn null by itself, so that the
        // click below calls nobody and the pop-up still closes.
        gone.reset();
        EXPECT_EQ(BottomPopSelectView::share()->deldge(), nullptr);
        widgetstest::mouseClick(BottomPopSelectView::share()->buttons().first());
        clock.advanceMs(350);
    }
    EXPECT_EQ(BottomPopSelectView::share()->parentWidget(), nullptr);
}

TEST(BottomSelector, IndexesOutsideTheTitlesAreIgnored)
{
    ManualAnimationClock clock;
    SmallScreen screen;
    std::vector<int32_t> chosen;
    BottomPoper::showPopWithButtonTitles(
        screen.window.get(), { "A", "B" }, { "defaultStyle", "defaultStyle" }, [&](int32_t i) { chosen.push_back(i); });
    clock.advanceMs(350);
    BottomPopSelectView *popup = BottomPopSelectView::share();
    UIButton stray;
    // With two titles the valid tags run from 1994 to 1996, the last being the cancel button. This
    // one would give index 7.
    stray.setProperty("tag", 1994 + 7);
    popup->whenButtonTouch(&stray); // a tag past the cancel button
    popup->choose(-1);
    UIButton untagged;
    popup->whenButtonTouch(&untagged);
    // An ignored index neither reports a choice nor closes the pop-up, so the user can still make
    // a real one.
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(popup->parentWidget(), screen.window.get()); // still up
}

TEST(BottomSelector, StyleNamesGiveThePresetLooks)
{
    ManualAnimationClock clock;
    SmallScreen screen;
    using ButtonLooks::Look;
    // Seven titles but six styles, so the last title has none. Style names are matched with their
    // case: "DangerStyle" gives the danger look, "dangerStyle" gives nothing.
    BottomPoper::showPopWithButtonTitles(screen.window.get(), { "d", "s", "c", "D", "x", "lower-case danger", "no style" },
        { "defaultStyle", "successStyle", "cancelStyle", "DangerStyle", "primaryStyle", "dangerStyle" },
        [](int32_t) {});
    const QList<UIButton *> buttons = BottomPopSelectView::share()->buttons();
    ASSERT_EQ(buttons.size(), 8);
    const struct {
        int index;
        // An empty optional stands for a button that gets no preset look; its fill must then be
        // transparent, and its title colour is left unchecked.
        std::optional<Look> look;
    } cases[] = {
        { 0, Look::Default },
        { 1, Look::Success },
        { 2, Look::Cancel },
        { 3, Look::Danger },
        { 4, std::nullopt },
        { 5, std::nullopt },
        { 6, std::nullopt }, // no style given for it
        { 7, Look::Cancel }, // the cancel button
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        const QColor expected = c.look ? ButtonLooks::colorsOf(*c.look).fill : QColor(Qt::transparent);
        EXPECT_EQ(buttons[c.index]->backgroundColor(), expected);
        if (c.look) {
            EXPECT_EQ(buttons[c.index]->currentTitleColor(), ButtonLooks::colorsOf(*c.look).title);
        }
    }
}
