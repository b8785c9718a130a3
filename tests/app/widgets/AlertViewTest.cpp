// The two-button alert card: its layout in each form, the dimmed modal
// background, the swing in and out (read on the animations' own clock),
// which blocks its buttons run and in what order, and that the card and
// its background are gone afterwards.
#include "app/widgets/Localization.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"

#include "InputEvents.h"
#include "WidgetTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

#include <string>
#include <vector>

namespace {

// Compares the fields one by one, so a failure names the coordinate that is off. The values are
// fractional (a centred card sits at y 253.5), hence doubles with a tiny tolerance. Failures are
// reported from inside this helper; in table-driven tests the caller's SCOPED_TRACE tells which
// case it was.
void expectRect(const QRectF &actual, const QRectF &expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

// Shows the card on the host and runs the entrance to its end.
void showAndEnter(TwoButtonAlertView *alert, QWidget *host)
{
    // Setting the time to the full duration drives the entrance to its end state synchronously,
    // without waiting 350 ms. ASSERT_NE returns from this helper only, so after a failure here the
    // calling test still carries on.
    alert->show(host);
    ASSERT_NE(alert->animation(), nullptr);
    alert->animation()->setCurrentTime(alert->animation()->duration());
}


// deleteLater() takes effect when control returns to an event loop; no loop
// runs the test, so it hands the deferred deletions over itself.
template <typename T> bool deletedLater(const QPointer<T> &object)
{
    // The null receiver means every object of this thread with a pending deferred delete is
    // destroyed here, not just the one asked about. Pointers to other objects closed with
    // deleteLater() are therefore dead after this call too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return object.isNull();
}

} // namespace

TEST(TwoButtonAlertView, LayoutOfEachForm)
{
    // The frames add up inside the 245 x 160 card. Title 15 to 40, text 40 to 100, then a gap of
    // 10 and buttons from 110 to 150. Across, 10.5 + 107 + 10 + 107 + 10.5 makes 245, and a lone
    // button has 72.5 on either side of its 100.
    struct Case {
        const char *form;
        // A factory rather than a ready card, so each card is built inside its own loop pass and
        // freed at the end of it.
        std::function<TwoButtonAlertView *()> make;
        QRectF title;
        QRectF content;
        QRectF left; // null: no left button
        QRectF right;
        QColor titleColor;
        int contentPixelSize;
    };
    const QColor slate(56, 64, 71);
    // An empty title still keeps a strip 5 high, which moves the text up from 40 to 20 while the
    // buttons stay at 110. A null left title drops the left button and centres the right one, but
    // keeps the colour and text size of the two-button form; only the notice form changes those to
    // red and 18.
    const Case cases[] = {
        { "two buttons",
            [] { return new TwoButtonAlertView("Stop", "Stop the live view?", "Cancel", "OK"); },
            { 0, 15, 245, 25 }, { 8, 40, 229, 60 }, { 10.5, 110, 107, 40 }, { 127.5, 110, 107, 40 }, slate, 15 },
        { "empty title", [] { return new TwoButtonAlertView("", "Delete?", "No", "Yes"); }, { 0, 15, 245, 5 },
            { 8, 20, 229, 60 }, { 10.5, 110, 107, 40 }, { 127.5, 110, 107, 40 }, slate, 15 },
        { "null left title", [] { return new TwoButtonAlertView("Quit", "Quit now?", QString(), "OK"); },
            { 0, 15, 245, 25 }, { 8, 40, 229, 60 }, {}, { 72.5, 110, 100, 40 }, slate, 15 },
        { "notice",
            [] { return TwoButtonAlertView::initWithSingleButtonTitle("Timed out", "Try again", "OK"); },
            { 0, 15, 245, 25 }, { 8, 40, 229, 60 }, {}, { 72.5, 110, 100, 40 }, QColor(255, 0, 0), 18 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form);
        // The card is never shown here and so never gets a host as parent, which leaves the test
        // to own it.
        std::unique_ptr<TwoButtonAlertView> alert(c.make());
        EXPECT_EQ(alert->size(), QSize(245, 160));
        expectRect(alert->titleFrame(), c.title);
        expectRect(alert->contentFrame(), c.content);
        EXPECT_EQ(alert->alertTitleLabel()->textColor(), c.titleColor);
        EXPECT_EQ(alert->alertContentLabel()->font().pixelSize(), c.contentPixelSize);
        // A default-constructed QRectF is null, so the table's empty braces double as the
        // expectation that there is no left button.
        EXPECT_EQ(alert->leftBtn() != nullptr, !c.left.isNull());
        if (alert->leftBtn())
            expectRect(alert->leftBtnFrame(), c.left);
        ASSERT_NE(alert->rightBtn(), nullptr);
        expectRect(alert->rightBtnFrame(), c.right);
        // isHidden() is asked because isVisible() would be false for any child of a card that has
        // not been shown, and would prove nothing.
        EXPECT_TRUE(alert->closeBtn()->isHidden());
    }
    EXPECT_EQ(TwoButtonAlertView::alertWidth(), 245);
    EXPECT_EQ(TwoButtonAlertView::alertHeight(), 160);
}

TEST(TwoButtonAlertView, SwingsInOverADimmedModalBackground)
{
    auto window = widgetstest::phoneWindow();
    // The clicks further down go through the native window handle, so the window has to be exposed
    // before they are sent.
    ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
    auto *under = new QPushButton("under", window.get());
    // Placed at y 600 to 640, clear of the card's resting place (253.5 to 413.5), so that only the
    // dimming view can come between this button and a click.
    under->setGeometry(10, 600, 100, 40);
    under->show();
    int underClicks = 0;
    QObject::connect(under, &QPushButton::clicked, [&] { ++underClicks; });

    QPointer<TwoButtonAlertView> alert = new TwoButtonAlertView("Logout", "Log out now?", "Cancel", "OK");
    alert->show(window.get());
    EXPECT_EQ(alert->parentWidget(), window.get());
    QWidget *dim = alert->backImageView();
    ASSERT_NE(dim, nullptr);
    // The dimming view is a sibling of the card, not its child: both have the window as parent.
    // Deleting the card does not remove it through Qt's ownership, so the card has to do that
    // itself.
    EXPECT_EQ(dim->geometry(), window->rect());
    EXPECT_EQ(dim->parentWidget(), window.get());

    // The card starts wholly above the window, its bottom edge at -190 + 160 = -30, and already
    // centred across: (375 - 245) / 2 = 65.
    expectRect(alert->cardFrame(), { 65, -190, 245, 160 });
    EXPECT_DOUBLE_EQ(alert->rotation(), -0.15915494309189535);
    QVariantAnimation *entrance = alert->animation();
    ASSERT_NE(entrance, nullptr);
    EXPECT_EQ(entrance->duration(), 350);
    EXPECT_EQ(entrance->easingCurve().type(), QEasingCurve::InQuad);

    // Half the time is not half the way: InQuad has covered a quarter by then. The checks only
    // bracket the position and angle between start and end, which also catches a card that jumps
    // straight to its place.
    entrance->setCurrentTime(175);
    EXPECT_GT(alert->cardFrame().y(), -190);
    EXPECT_LT(alert->cardFrame().y(), 253.5);
    EXPECT_LT(alert->rotation(), 0);
    EXPECT_GT(alert->rotation(), -0.15915494309189535);
    wqtest::saveScreenPicture(window.get(), "alert_entering");

    entrance->setCurrentTime(350);
    // A null animation() marks the swing as finished, so the entrance pointer must not be used
    // from here on.
    EXPECT_EQ(alert->animation(), nullptr);
    expectRect(alert->cardFrame(), { 65, 253.5, 245, 160 });
    EXPECT_DOUBLE_EQ(alert->rotation(), 0);
    EXPECT_TRUE(alert->isVisible());
    wqtest::saveScreenPicture(window.get(), "alert_shown");

    // The dimming view takes the taps meant for the views below it.
    const QPoint onUnder = under->geometry().center();
    EXPECT_EQ(window->childAt(onUnder), dim);
    // Sent to the window rather than to the button, so that Qt picks the receiver by position as
    // it does for a real tap. A click sent straight to the button would reach it despite the
    // dimming view.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, onUnder);
    EXPECT_EQ(underClicks, 0);
    // Deleting the card in mid-display must take the dimming view along. The same click then
    // reaches the button, which shows that the view was what had blocked it.
    delete alert.data();
    EXPECT_EQ(window->findChildren<QWidget *>().size(), 1); // only the button below is left
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, onUnder);
    EXPECT_EQ(underClicks, 1);
}

TEST(TwoButtonAlertView, ButtonsRunTheirBlocksOnceAndTheCardLeaves)
{
    struct Case {
        const char *button;
        bool left;
        QString leftTitle;
        std::vector<std::string> expected;
        // The sign follows the side that was pressed: leaving by the left button turns the card
        // negative, by the right one positive.
        double exitRotation;
    };
    // The dismiss block runs before the block of the pressed button. A card without a left button
    // reports its only button as the right one.
    const Case cases[] = {
        { "left", true, "Cancel", { "dismiss", "left" }, -0.2122065907891938 },
        { "right", false, "Cancel", { "dismiss", "right" }, 0.2122065907891938 },
        { "the only button of a null-left card", false, QString(), { "dismiss", "right" }, 0.2122065907891938 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        auto window = widgetstest::phoneWindow();
        ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
        QPointer<TwoButtonAlertView> alert = new TwoButtonAlertView("Format", "Format the card?", c.leftTitle, "OK");
        showAndEnter(alert, window.get());
        std::vector<std::string> ran;
        // Blocks set after show still run.
        alert->setLeftBlock([&] { ran.push_back("left"); });
        alert->setRightBlock([&] { ran.push_back("right"); });
        alert->setDismissBlock([&] { ran.push_back("dismiss"); });

        UIButton *button = c.left ? alert->leftBtn() : alert->rightBtn();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(ran, c.expected);
        // The background goes at once; the card falls below the host view.
        EXPECT_EQ(alert->backImageView(), nullptr);
        EXPECT_TRUE(alert->isLeaving());
        EXPECT_EQ(alert->leftLeave(), c.left);
        QVariantAnimation *exit = alert->animation();
        ASSERT_NE(exit, nullptr);
        EXPECT_EQ(exit->duration(), 350);
        EXPECT_EQ(exit->easingCurve().type(), QEasingCurve::OutQuad);

        // Pressing again while it falls runs nothing more.
        alert->leftBtnClicked();
        // These are called directly because the point is the card's own guard: once it is leaving,
        // neither a button nor a plain dismissal may run a block again.
        alert->rightBtnClicked();
        alert->dismissAlert();
        EXPECT_EQ(ran, c.expected);

        exit->setCurrentTime(350);
        // The fall ends with the card's top edge at 667, the height of the host, so nothing of it
        // is left in view; x stays at 65.
        expectRect(alert->cardFrame(), { 65, 667, 245, 160 });
        EXPECT_DOUBLE_EQ(alert->rotation(), c.exitRotation);
        // The card goes through deleteLater(), so the QPointer only turns null once the deferred
        // deletion has been delivered.
        EXPECT_TRUE(deletedLater(alert));
        EXPECT_TRUE(window->findChildren<QWidget *>().isEmpty());
        EXPECT_EQ(ran, c.expected);
    }
}

TEST(TwoButtonAlertView, ABlockMayDeleteTheHost)
{
    auto window = widgetstest::phoneWindow();
    ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
    // A child widget stands in as the host, so it can be destroyed while the window that received
    // the click lives on.
    QPointer<QWidget> host = new QWidget(window.get());
    host->setGeometry(window->rect());
    host->show();
    QPointer<TwoButtonAlertView> alert = new TwoButtonAlertView("Leave", "Stop and leave?", "No", "Yes");
    showAndEnter(alert, host);
    int rightRuns = 0;
    // The dismiss block runs first, and deleting the host destroys the card, its child, in the
    // middle of the card's own click handling. The right block must still run once afterwards, so
    // the handler may not reach for it, or for any other member, through the dead card.
    alert->setDismissBlock([&] { delete host.data(); });
    alert->setRightBlock([&] { ++rightRuns; });
    QTest::mouseClick(alert->rightBtn(), Qt::LeftButton);
    EXPECT_TRUE(host.isNull());
    EXPECT_TRUE(alert.isNull());
    EXPECT_EQ(rightRuns, 1);
}

TEST(TwoButtonAlertView, FindsTheHostOnTop)
{
    auto window = widgetstest::phoneWindow();
    ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
    EXPECT_NE(TwoButtonAlertView::appRootViewController(), nullptr);
    QWidget modal(window.get(), Qt::Dialog);
    // Modality has to be set before show(), as changing it on a visible window has no effect until
    // it is hidden and shown again.
    modal.setWindowModality(Qt::ApplicationModal);
    modal.resize(300, 400);
    modal.show();
    EXPECT_EQ(TwoButtonAlertView::appRootViewController(), &modal);
    QPointer<TwoButtonAlertView> alert = new TwoButtonAlertView("Title", "Text", "No", "Yes");
    // Without an argument show() looks for the host itself, and must choose the modal dialog over
    // the window behind it.
    alert->show();
    EXPECT_EQ(alert->parentWidget(), &modal);
    // Only x depends on the host: (300 - 245) / 2 = 27.5. The start at -190 is the same as in the
    // taller phone window.
    expectRect(alert->cardFrame(), { 27.5, -190, 245, 160 });
    delete alert.data();
}

// The one-button notices the panels raise with a long text as their title
// and nothing below it, and questions with a long message, in both
// languages: the card shows every word at its own size, wrapped, and grows
// to hold them inside the window (the title once ran out of its one line:
// "The Wi-Fi password…").
TEST(TwoButtonAlertView, AnAlertShowsItsWholeTextWrapped)
{
    // The title and message are lookup keys, not texts. Either may be null, which stands for a
    // null QString, so each use below tests the pointer first.
    struct Case {
        const char *what;
        bool notice;
        const char *title;
        const char *message;
    };
    const Case cases[] = {
        { "notice with its text as title", true, "noticeStationPWDFMTErr", nullptr },
        { "notice with its text as title", true, "noticeAPPWDFMTErr", nullptr },
        { "notice with its text as title", true, "noticeMsgStationNameIsNULL", nullptr },
        { "notice with its text as title", true, "str_error_sub_dns", nullptr },
        { "notice with title and message", true, "noticeMsgNetsettingSucceed", "noticeMsgChangeMode" },
        { "question with a long message", false, nullptr, "noticeWANSettingAlarm" },
        { "question with a long message", false, "lblDownloading", "lblCancelDownloadAndPlay" },
    };
    for (const char *language : { "en", "cn" }) {
        ASSERT_TRUE(Localization::load(QString::fromLatin1(language)));
        // The landscape window is the tight one: with 320 of height, a card of 160 can at most
        // double before it sticks out.
        for (const QSize &window : { QSize(320, 568), QSize(568, 320) }) {
            for (const Case &c : cases) {
                SCOPED_TRACE(std::string(language) + " " + c.what + " " + (c.title ? c.title : "")
                    + (c.message ? std::string(" / ") + c.message : std::string()) + " in "
                    + std::to_string(window.width()) + " x " + std::to_string(window.height()));
                auto host = std::make_unique<QWidget>();
                host->setFixedSize(window);
                host->show();
                ASSERT_TRUE(widgetstest::waitForExposed(host.get()));
                const QString title = c.title ? L(c.title) : QString();
                const QString message = c.message ? L(c.message) : QString();
                QPointer<TwoButtonAlertView> alert = c.notice
                    ? TwoButtonAlertView::initWithSingleButtonTitle(title, message, L("btnOK"))
                    : new TwoButtonAlertView(title, message, L("btnCancel"), L("btnOK"));
                showAndEnter(alert, host.get());
                // Every word at its size, nothing under another.
                const std::vector<std::string> faults = wqtest::textFaults(host.get());
                std::string all;
                for (const std::string &f : faults)
                    all += "\n  " + f;
                EXPECT_TRUE(faults.empty()) << all;
                // Wrapping may swallow the space at a line break, so spaces are removed on both
                // sides: "Timed" and "out" on two lines compare equal to "Timed out". A missing or
                // elided word still shows up as a difference.
                EXPECT_EQ(alert->alertTitleLabel()->drawnLines().join(QString()).remove(QLatin1Char(' ')),
                    QString(title).remove(QLatin1Char(' ')));
                // The card inside the window, its buttons below the texts.
                EXPECT_TRUE(QRectF(host->rect()).contains(alert->cardFrame()));
                // Either text may be empty, so the lower of the two bottoms is what the buttons
                // have to clear.
                const double textsEnd = std::max(alert->titleFrame().bottom(), alert->contentFrame().bottom());
                EXPECT_GE(alert->rightBtnFrame().top(), textsEnd);
                // Measured against this card's cardHeight(), not the fixed alertHeight() of 160,
                // because a long text makes the card grow.
                EXPECT_LE(alert->rightBtnFrame().bottom(), alert->cardHeight());
                if (window.width() == 320 && std::string(c.title ? c.title : "") == "noticeStationPWDFMTErr")
                    wqtest::saveScreenPicture(host.get(), std::string("alert-whole-text-") + language);
                delete alert.data();
            }
        }
    }
    // The loaded language is shared by the whole process, and the loop ends on "cn". English is
    // put back for the tests that follow.
    Localization::load(QStringLiteral("en"));
}
