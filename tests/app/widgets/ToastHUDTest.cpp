// The window HUD (zoom and fade of its notices, measured on the animation
// clock, its geometry, its text measure, input held back while it is up)
// and the short toast notice.
#include "app/widgets/ToastHUD.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"

#include "InputEvents.h"
#include "ToastAnimationClock.h"
#include "WidgetTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

using widgetstest::ManualAnimationClock;

// The size is fixed so that the centre is (160, 240) in the tests that use it, which the expected
// frames rely on.
std::unique_ptr<QWidget> window320x480()
{
    auto window = std::make_unique<QWidget>();
    window->setFixedSize(320, 480);
    window->setAutoFillBackground(true);
    window->show();
    return window;
}

void expectFrame(const QRectF &frame, QPointF center, QSizeF size)
{
    EXPECT_NEAR(frame.center().x(), center.x(), 0.01);
    EXPECT_NEAR(frame.center().y(), center.y(), 0.01);
    EXPECT_NEAR(frame.width(), size.width(), 0.01);
    EXPECT_NEAR(frame.height(), size.height(), 0.01);
}

// Reads the one shared panel, so it needs no window. The panel is the same object from test to
// test, and what it shows carries over between notices.
double panelAlpha()
{
    return HUDBackgroundView::shareHUDView()->alpha();
}

} // namespace

TEST(ToastHUD, SuccessNoticeZoomsInStaysAndFadesOnTheAnimationClock)
{
    // Made before the notice so that its animations run on this clock from the start, and declared
    // before the window so that it outlives it.
    ManualAnimationClock clock;
    auto window = window320x480();
    ToastHUD::showHUDWithText(window.get(), QStringLiteral("Saved"), ToastHUD::PhotoYes, true);

    HUDBackgroundView *panel = HUDBackgroundView::shareHUDView();
    HUDImageView *image = HUDImageView::shareHUDView();
    HUDLabel *label = HUDLabel::shareHUDView();
    // Fatal, since the frames below are counted from the parent's corner and mean nothing under
    // another window.
    ASSERT_EQ(panel->parentWidget(), window.get());
    // Starts from the gone state: one and a half times the panel, twice the picture.
    expectFrame(panel->frame(), { 160, 240 }, { 150, 150 });
    // The picture's centre is a sixth of the 100 high panel above the middle, 240 - 16.67 =
    // 223.33, and stays there while its size goes from 70 to 35.
    expectFrame(image->frame(), { 160, 240 - 100.0 / 6 }, { 70, 70 });
    EXPECT_EQ(panelAlpha(), 0.0);

    // Only bounds are checked part way, so the exact easing is left open.
    clock.advanceMs(60); // part way in: growing smaller, fading in
    EXPECT_GT(panelAlpha(), 0.1);
    EXPECT_LT(panelAlpha(), 0.9);
    EXPECT_LT(panel->frame().width(), 150);
    EXPECT_GT(panel->frame().width(), 100);

    clock.advanceMs(120); // 0.18 s: in
    expectFrame(panel->frame(), { 160, 240 }, { 100, 100 });
    expectFrame(image->frame(), { 160, 223.3333 }, { 35, 35 });
    // The text sits below the middle at 240 + 200 / 7 = 268.5714, in a box as wide as the panel.
    expectFrame(label->frame(), { 160, 268.5714 }, { 100, 40 });
    EXPECT_EQ(panel->geometry(), QRect(110, 190, 100, 100));
    EXPECT_NEAR(label->alpha(), 1.0, 1e-9);
    EXPECT_NEAR(image->alpha(), 1.0, 1e-9);
    EXPECT_EQ(label->text(), QStringLiteral("Saved"));
    EXPECT_FALSE(image->image().isNull()); // "HUD_YES"
    wqtest::saveScreenPicture(window.get(), "ToastHUD-success");

    clock.advanceMs(940); // 1.12 s: still staying
    EXPECT_GT(panelAlpha(), 0.98);
    expectFrame(panel->frame(), { 160, 240 }, { 100, 100 });
    // Busy covers the whole notice, including the time it merely stays; the HUD uses that time to
    // turn away further notices, as the next test shows.
    EXPECT_TRUE(ToastHUD::isBusy());

    clock.advanceMs(120); // 1.24 s: zooming out
    EXPECT_LT(panelAlpha(), 0.98);
    EXPECT_GT(panel->frame().width(), 100);

    clock.advanceMs(110); // 1.35 s and a little: gone
    EXPECT_EQ(panelAlpha(), 0.0);
    EXPECT_EQ(image->alpha(), 0.0);
    EXPECT_EQ(label->alpha(), 0.0);
    // Fading out ends in the same enlarged, clear state that a notice starts from, so the next one
    // can zoom in again.
    expectFrame(panel->frame(), { 160, 240 }, { 150, 150 });
    EXPECT_FALSE(ToastHUD::isBusy());
}

TEST(ToastHUD, SecondSuccessWhileShownIsIgnored)
{
    ManualAnimationClock clock;
    auto window = window320x480();
    ToastHUD::showHUDWithText(window.get(), QStringLiteral("first"), ToastHUD::PhotoYes, true);
    // 200 ms is past the 180 ms zoom, so the second call comes while the first notice is staying.
    clock.advanceMs(200);
    ToastHUD::showHUDWithText(window.get(), QStringLiteral("second"), ToastHUD::PhotoNo, true);
    EXPECT_EQ(HUDLabel::shareHUDView()->text(), QStringLiteral("first"));
    // 200 + 1200 = 1400 ms is past the 1350 at which a notice has gone. The ignored call therefore
    // did not lengthen the first one either.
    clock.advanceMs(1200);
    EXPECT_EQ(panelAlpha(), 0.0);
    // Once hidden, the next notice shows.
    ToastHUD::showHUDWithText(window.get(), QStringLiteral("third"), ToastHUD::PhotoNo, true);
    clock.advanceMs(200);
    EXPECT_EQ(HUDLabel::shareHUDView()->text(), QStringLiteral("third"));
    EXPECT_GT(panelAlpha(), 0.9);
}

TEST(ToastHUD, LoadingThenSuccessKeepsThePanelAndZoomsThePictureIn)
{
    ManualAnimationClock clock;
    auto window = window320x480();
    HUDIndicator *indicator = HUDIndicator::shareHUDView();
    ToastHUD::showHUDWithText(window.get(), QStringLiteral("Loading"), ToastHUD::Loading, true);
    // The indicator starts with the call itself, before the clock has moved.
    EXPECT_TRUE(indicator->isAnimating());
    EXPECT_TRUE(indicator->isVisible());
    clock.advanceMs(200);
    EXPECT_NEAR(panelAlpha(), 1.0, 1e-9);
    // A loading notice shows the indicator in the picture's place, so the picture stays clear
    // while the panel is fully visible.
    EXPECT_EQ(HUDImageView::shareHUDView()->alpha(), 0.0);
    wqtest::saveScreenPicture(window.get(), "ToastHUD-loading");

    // A loading notice stays until replaced.
    clock.advanceMs(2000);
    EXPECT_NEAR(panelAlpha(), 1.0, 1e-9);

    ToastHUD::showHUDWithText(window.get(), QStringLiteral("Done"), ToastHUD::PhotoYes, true);
    EXPECT_FALSE(indicator->isAnimating());
    EXPECT_NEAR(panelAlpha(), 1.0, 1e-9); // not restarted from nothing
    // The picture starts at twice its size although the panel is already in place: only the part
    // that was not showing zooms in.
    expectFrame(HUDImageView::shareHUDView()->frame(), { 160, 240 - 100.0 / 6 }, { 70, 70 });
    clock.advanceMs(75);
    EXPECT_GT(panelAlpha(), 0.99);
    EXPECT_GT(HUDImageView::shareHUDView()->alpha(), 0.2);
    // 75 + 100 = 175 ms after the call the picture has reached its resting size.
    clock.advanceMs(100);
    expectFrame(HUDImageView::shareHUDView()->frame(), { 160, 240 - 100.0 / 6 }, { 35, 35 });
    EXPECT_EQ(HUDLabel::shareHUDView()->text(), QStringLiteral("Done"));
}

TEST(ToastHUD, DismissHidesALoadingNotice)
{
    ManualAnimationClock clock;
    auto window = window320x480();
    ToastHUD::showHUDWithText(window.get(), QStringLiteral("Loading"), ToastHUD::Loading, true);
    clock.advanceMs(200);
    // Dismissing goes through the same call as showing. The null text empties the label, and the
    // indicator stops at once, while the panel needs clock time to fade.
    ToastHUD::showHUDWithText(window.get(), QString(), ToastHUD::Dismiss, true);
    EXPECT_FALSE(HUDIndicator::shareHUDView()->isAnimating());
    EXPECT_TRUE(HUDLabel::shareHUDView()->text().isEmpty());
    clock.advanceMs(400);
    EXPECT_EQ(panelAlpha(), 0.0);
    EXPECT_FALSE(ToastHUD::isBusy());
}

// Type 4 stands for a value that is none of the notices. The panel is still moved into the window,
// but no animation starts and busy stays false, so a later notice is not turned away.
TEST(ToastHUD, UnknownTypePreparesOnly)
{
    ManualAnimationClock clock;
    auto window = window320x480();
    ToastHUD::showHUDWithText(window.get(), QStringLiteral("nothing"), 4, false);
    EXPECT_EQ(HUDBackgroundView::shareHUDView()->parentWidget(), window.get());
    clock.advanceMs(300);
    EXPECT_EQ(panelAlpha(), 0.0);
    EXPECT_FALSE(ToastHUD::isBusy());
    // Nothing is up, so the window keeps its input.
    EXPECT_FALSE(ToastHUD::isInputBlocked(window.get()));
}

// A wide character counts 1 and a Latin letter a half, with the sum rounded up: seven letters give
// 3.5 and so 4, and "ab" with two Chinese characters gives 1 + 2 = 3. The count goes by UTF-16
// units, not UTF-8 bytes, so an accented letter is still a half and an emoji, a surrogate pair, is
// two halves.
TEST(ToastHUD, TextLengthCountsWideCharactersWhole)
{
    const struct {
        const char *name;
        QString text;
        int expected;
    } cases[] = {
        { "empty", QString(), 0 },
        { "eight Latin letters", QStringLiteral("abcdefgh"), 4 },
        { "seven Latin letters, rounded up", QStringLiteral("abcdefg"), 4 },
        { "eight Chinese characters", QString::fromUtf8("设备已经保存成功"), 8 },
        { "mixed", QString::fromUtf8("ab设备"), 3 },
        { "two-byte letters count half", QString::fromUtf8("éé"), 1 },
        { "an emoji is two half units", QString::fromUtf8("😀"), 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToastHUD::textLength(c.text), c.expected);
    }
}

TEST(ToastHUD, LongTextSwitchesTheLabelToFifteenPoints)
{
    ManualAnimationClock clock;
    auto window = window320x480();
    ToastHUD::showHUDWithText(window.get(), QStringLiteral("abcdefgh"), ToastHUD::PhotoYes, true);
    // 4 x 17 + 10 = 78 < 100: the font stays.
    EXPECT_EQ(HUDLabel::shareHUDView()->font().pixelSize(), 17);
    // Lets the notice go completely; one shown while it was still up would be ignored and the
    // label left as it was.
    clock.advanceMs(1400);
    ToastHUD::showHUDWithText(window.get(), QString::fromUtf8("设备已经保存成功"), ToastHUD::PhotoYes, true);
    // 8 x 17 + 10 = 146 >= 100.
    EXPECT_EQ(HUDLabel::shareHUDView()->font().pixelSize(), 15);
    clock.advanceMs(1400);
    // "ab" counts 1, and 1 x 17 + 10 = 27 is well under 100, yet the size stays 15. The shared
    // label keeps the smaller font once a long text has set it.
    ToastHUD::showHUDWithText(window.get(), QStringLiteral("ab"), ToastHUD::PhotoYes, true);
    EXPECT_EQ(HUDLabel::shareHUDView()->font().pixelSize(), 15);
}

TEST(ToastHUD, WindowInputIsHeldWhileUpAndGivenBackWhenHidden)
{
    ManualAnimationClock clock;
    auto window = window320x480();
    // An ordinary button of the window, used to see whether clicks get through; the window owns
    // it.
    auto *button = new UIButton(window.get());
    button->setGeometry(10, 10, 80, 40);
    button->show();
    ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });

    ToastHUD::showHUDWithText(window.get(), QStringLiteral("wait"), ToastHUD::PhotoNo, false);
    EXPECT_TRUE(ToastHUD::isInputBlocked(window.get()));
    // Half a second in, the notice is staying, so the click below must be swallowed.
    clock.advanceMs(500);
    widgetstest::mouseClick(button);
    EXPECT_EQ(clicks, 0);

    // 500 + 900 = 1400 ms in all, past the end of a timed notice.
    clock.advanceMs(900); // the notice has gone
    EXPECT_EQ(panelAlpha(), 0.0);
    EXPECT_FALSE(ToastHUD::isInputBlocked(window.get()));
    widgetstest::mouseClick(button);
    EXPECT_EQ(clicks, 1);

    // A loading notice holds the input until it is dismissed.
    ToastHUD::showHUDWithText(window.get(), QStringLiteral("busy"), ToastHUD::Loading, false);
    // More than twice the life of a timed notice, so nothing but the dismissal can end the hold.
    clock.advanceMs(3000);
    widgetstest::mouseClick(button);
    EXPECT_EQ(clicks, 1);
    ToastHUD::showHUDWithText(window.get(), QString(), ToastHUD::Dismiss, true);
    // The clock has not moved since the dismissal: input comes back before the fade, not after it.
    EXPECT_FALSE(ToastHUD::isInputBlocked(window.get())); // enabled again at once
    widgetstest::mouseClick(button);
    EXPECT_EQ(clicks, 2);
}

// The first window is destroyed 100 ms into a 180 ms zoom. The shared views must survive their
// parent, and the notice cut short must not leave the HUD busy, or the second call would be
// ignored.
TEST(ToastHUD, ViewsFollowANewWindowAfterTheFirstOneCloses)
{
    ManualAnimationClock clock;
    {
        auto first = window320x480();
        ToastHUD::showHUDWithText(first.get(), QStringLiteral("one"), ToastHUD::PhotoYes, true);
        clock.advanceMs(100);
    }
    auto second = widgetstest::phoneWindow();
    ToastHUD::showHUDWithText(second.get(), QStringLiteral("two"), ToastHUD::PhotoYes, true);
    EXPECT_EQ(ToastHUD::hudWindow(), second.get());
    EXPECT_EQ(HUDBackgroundView::shareHUDView()->parentWidget(), second.get());
    clock.advanceMs(200);
    // The centre follows the second window's size, so no geometry is left over from the 320x480
    // one.
    expectFrame(HUDBackgroundView::shareHUDView()->frame(),
        { widgetstest::kPhoneWidth / 2.0, widgetstest::kPhoneHeight / 2.0 }, { 100, 100 });
}

TEST(ToastView, ShowsAtItsPositionAndGoesAfterItsTimeOrATap)
{
    auto window = widgetstest::phoneWindow();
    const struct {
        const char *name;
        int position;
    } cases[] = { { "top", ToastView::Top }, { "centre", ToastView::Center }, { "bottom", ToastView::Bottom } };
    // The rows run from top to bottom, so each toast must start lower than the last. -1 lets the
    // first one sit at 0.
    int previousY = -1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Held by QPointer because a toast deletes itself when its time is up, and the pointer
        // then turns null. No manual clock is installed here, so the 300 ms pass in real time.
        QPointer<ToastView> toast = ToastView::showToast(window.get(), QStringLiteral("No network"), c.position, 300);
        ASSERT_TRUE(toast);
        EXPECT_TRUE(toast->isVisible());
        EXPECT_EQ(toast->text(), QStringLiteral("No network"));
        // QRect::center() is in whole pixels and can be half a pixel off the true middle, hence
        // the tolerance of 1.
        EXPECT_NEAR(toast->geometry().center().x(), widgetstest::kPhoneWidth / 2.0, 1.0);
        EXPECT_GT(toast->y(), previousY);
        previousY = toast->y();
        if (c.position == ToastView::Center) {
            EXPECT_NEAR(toast->geometry().center().y(), widgetstest::kPhoneHeight / 2.0, 1.0);
            wqtest::saveScreenPicture(window.get(), "ToastView");
        }
        // Waits for the toast to be deleted, with 3 seconds as a generous limit, so the next one
        // starts in an empty window.
        EXPECT_TRUE(wqtest::waitUntil([&] { return toast.isNull(); }, std::chrono::seconds(3)));
    }

    // A minute is far longer than the wait below, so only the tap can be what removes this toast.
    QPointer<ToastView> tapped = ToastView::showToast(window.get(), QStringLiteral("tap me"), ToastView::Center, 60000);
    ASSERT_TRUE(tapped);
    // Attached before the click, because the signal comes during it; the deletion may follow later
    // and is waited for.
    QSignalSpy dismissed(tapped.data(), &ToastView::dismissed);
    widgetstest::mouseClick(tapped);
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_TRUE(wqtest::waitUntil([&] { return tapped.isNull(); }));
}

TEST(ToastView, ACentredToastThatComesWhileACardIsUpLeavesTheCardWhole)
{
    // "Saved to the album" arriving while the stop question is up: the
    // question and its buttons stay readable.
    auto window = widgetstest::phoneWindow();
    QPointer<TwoButtonAlertView> card = new TwoButtonAlertView("Stop", "Stop and go back?", "Yes", "No");
    card->show(window.get());
    ASSERT_NE(card->animation(), nullptr);
    // Ends the card's opening animation at once, so its geometry is final before the toast picks
    // its place.
    card->animation()->setCurrentTime(card->animation()->duration());
    ASSERT_TRUE(card->isVisible());
    QPointer<ToastView> toast = ToastView::showToast(window.get(), QStringLiteral("Saved to the album"), ToastView::Center, 60000);
    ASSERT_TRUE(toast);
    // The toast has to move away from its usual centre, but only up or down: its horizontal centre
    // is still checked.
    EXPECT_FALSE(toast->geometry().intersects(card->geometry()))
        << toast->y() << "+" << toast->height() << " over the card's " << card->y() << "+" << card->height();
    EXPECT_NEAR(toast->geometry().center().x(), widgetstest::kPhoneWidth / 2.0, 1.0);
    toast->dismiss();
    card->rightBtnClicked();
    // The click may already have removed the card or left it without an animation, so both are
    // checked before the closing animation is run to its end.
    if (card && card->animation())
        card->animation()->setCurrentTime(card->animation()->duration());

    // With the card gone a centred toast is centred again.
    ASSERT_TRUE(wqtest::waitUntil([&] {
        // Delivers any pending deleteLater request by hand, so the wait does not depend on an
        // event loop to free the card.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return card.isNull();
    }));
    QPointer<ToastView> alone = ToastView::showToast(window.get(), QStringLiteral("No network"), ToastView::Center, 60000);
    ASSERT_TRUE(alone);
    // The move was for the visible card only; nothing of it is remembered once the card has been
    // deleted.
    EXPECT_NEAR(alone->geometry().center().y(), widgetstest::kPhoneHeight / 2.0, 1.0);
    alone->dismiss();
}
