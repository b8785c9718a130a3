// The date question panel: its frame and its parts' frames, the picker's
// mode by type, the date that each button hands to its block after the
// user turned a wheel, closing without blocks, and the picker's limits.
#include "app/widgets/DatePickerView.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIDatePicker.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewLayout.h"

#include "InputEvents.h"
#include "WidgetTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QPointer>
#include <QTest>

#include <optional>

namespace {

// Compares each component by itself, so a failure tells which one is off. The tolerance allows for
// rounding but still separates half and quarter points such as 155.5 and 139.75.
void expectRect(const QRectF &actual, const QRectF &expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

// Sets the shared screen size for one scope. The destructor also runs when an ASSERT leaves the
// test early; it hands back a default QSizeF, not the size that was set before, so nesting two of
// these would not restore the outer one.
struct ScreenSize {
    explicit ScreenSize(QSizeF size) { ViewLayout::setScreenSize(size); }
    ~ScreenSize() { ViewLayout::setScreenSize(QSizeF()); }
};

// A date in mid-month and a time away from the hour's end, so that one step on any wheel used with
// it changes a single field without wrapping.
const QDateTime kStart(QDate(2024, 3, 15), QTime(10, 30));

// A tap on the row just below the middle of a wheel turns it one step on.
void tapNextRow(UIDatePicker *picker, int wheel)
{
    // The wheel index counts the wheels shown in the current mode, so the same index can mean
    // different fields. The x comes from that wheel's middle, the y from the picker's middle plus
    // one row height.
    const QRectF r = picker->wheelRect(wheel);
    const QPoint below(int(r.center().x()), int(picker->height() / 2.0 + UIDatePicker::kRowHeight));
    QTest::mouseClick(picker, Qt::LeftButton, {}, below);
}


// deleteLater() takes effect when control returns to an event loop; no loop
// runs the test, so it hands the deferred deletions over itself.
template <typename T> bool deletedLater(const QPointer<T> &object)
{
    // A null receiver covers the deferred deletions of all objects, not just this one. The
    // QPointer turns null by itself once its object is destroyed, so the result tells whether the
    // object is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return object.isNull();
}

} // namespace

TEST(DatePickerView, FramesOnA320By568Screen)
{
    // The expected frame follows from this size: 320 less 20 on each side gives 280, and (568 -
    // 257) / 2 gives 155.5.
    ScreenSize screen(QSizeF(320, 568));
    auto window = widgetstest::phoneWindow();
    DatePickerView *panel = DatePickerView::datePickerViewWithTitle("Day", 0, kStart, {}, {});
    panel->setParent(window.get());
    expectRect(panel->frameF(), { 20, 155.5, 280, 257 });
    // The parts leave half a point between them. Title and picker end at 44 + 162.5 = 206.5 and
    // the buttons start at 207; across, 139.75 + 0.5 + 139.75 = 280. The buttons end at 207 + 50 =
    // 257, the panel's height.
    expectRect(panel->titleFrame(), { 0, 0, 280, 44 });
    expectRect(panel->cancelFrame(), { 0, 207, 139.75, 50 });
    expectRect(panel->confirmFrame(), { 140.25, 207, 139.75, 50 });
    expectRect(panel->pickerFrame(), { 0, 44, 280, 162.5 });
    // At whole pixels the half-point lines stay visible.
    EXPECT_LT(panel->cancelButton()->geometry().right(), panel->confirmButton()->geometry().left() - 1);
    // QRect::bottom() is the last row inside, so touching widgets differ by exactly one. The extra
    // - 1 therefore demands at least one free row between picker and button.
    EXPECT_LT(panel->datePicker()->geometry().bottom(), panel->cancelButton()->geometry().top() - 1);
    EXPECT_EQ(panel->titleLabel()->text(), "Day");
    EXPECT_EQ(panel->titleLabel()->textColor(), QColor(Qt::white));
    panel->show();
    wqtest::saveScreenPicture(panel, "datepicker");
}

TEST(DatePickerView, TypeChoosesTheMode)
{
    struct Case {
        unsigned type;
        UIDatePicker::Mode mode;
        size_t wheels;
    };
    // 77 stands for a type without a mode of its own: it gets the same five wheels as type 2.
    const Case cases[] = {
        { 0, UIDatePicker::Mode::Date, 3 },
        { 1, UIDatePicker::Mode::Time, 2 },
        { 2, UIDatePicker::Mode::DateAndTime, 5 },
        { 77, UIDatePicker::Mode::DateAndTime, 5 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // The panel gets no parent here, so the test has to own it.
        std::unique_ptr<DatePickerView> panel(DatePickerView::datePickerViewWithTitle("T", c.type, kStart, {}, {}));
        EXPECT_EQ(panel->datePicker()->datePickerMode(), c.mode);
        EXPECT_EQ(panel->datePicker()->fields().size(), c.wheels);
        EXPECT_EQ(panel->datePicker()->date(), kStart);
    }
}

TEST(DatePickerView, ButtonsHandTheChosenDateToTheirBlockAndClose)
{
    struct Case {
        const char *button;
        unsigned type;
        int wheel; // turned one step on by a tap
        QDateTime expected;
    };
    // Type 0 has the day on wheel 0 and the month on wheel 1; type 1 has the hour on wheel 0 and
    // the minute on wheel 1. The cancel row shows that cancelling hands over the turned date too,
    // not the one the panel opened with.
    const Case cases[] = {
        { "confirm", 0, 0, QDateTime(QDate(2024, 3, 16), QTime(10, 30)) },
        { "confirm", 0, 1, QDateTime(QDate(2024, 4, 15), QTime(10, 30)) },
        { "confirm", 1, 1, QDateTime(QDate(2024, 3, 15), QTime(10, 31)) },
        { "cancel", 1, 0, QDateTime(QDate(2024, 3, 15), QTime(11, 30)) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.button) + " type " + std::to_string(c.type) + " wheel " + std::to_string(c.wheel));
        auto window = widgetstest::phoneWindow();
        ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
        auto *background = new QWidget(window.get());
        background->setGeometry(window->rect());
        std::optional<QDateTime> cancelled;
        std::optional<QDateTime> confirmed;
        // The QPointer lets the test see the panel's destruction after the click. Both blocks
        // write to locals of this loop turn, so an optional that stays empty proves that its block
        // did not run.
        QPointer<DatePickerView> panel = DatePickerView::datePickerViewWithTitle(
            "When", c.type, kStart, [&](const QDateTime &d) { cancelled = d; },
            [&](const QDateTime &d) { confirmed = d; });
        panel->setParent(background);
        background->show();
        panel->show();

        // The wheel has to be turned before the button is clicked, because the click closes the
        // panel.
        tapNextRow(panel->datePicker(), c.wheel);
        EXPECT_EQ(panel->datePicker()->date(), c.expected);
        const bool confirm = std::string(c.button) == "confirm";
        QTest::mouseClick(confirm ? panel->confirmButton() : panel->cancelButton(), Qt::LeftButton);

        EXPECT_EQ(confirmed, confirm ? std::optional(c.expected) : std::nullopt);
        EXPECT_EQ(cancelled, confirm ? std::nullopt : std::optional(c.expected));
        // Checked before the deferred deletions are delivered: the panel must have left its
        // background as soon as the click returns, and is destroyed after that.
        EXPECT_TRUE(background->findChildren<DatePickerView *>().isEmpty());
        EXPECT_TRUE(deletedLater(panel));
    }
}

TEST(DatePickerView, ClosesWithoutBlocksAndWhenTheBlockRemovesItsBackground)
{
    auto window = widgetstest::phoneWindow();
    // Both blocks are empty. Calling an empty std::function throws, so the panel has to close
    // without calling them.
    QPointer<DatePickerView> bare = DatePickerView::datePickerViewWithTitle("T", 0, kStart, {}, {});
    bare->setParent(window.get());
    bare->confirmButtonPressed();
    EXPECT_TRUE(window->findChildren<DatePickerView *>().isEmpty());
    EXPECT_TRUE(deletedLater(bare));

    // The usual caller deletes its background view, and the panel with it.
    QPointer<QWidget> background = new QWidget(window.get());
    int runs = 0;
    // The block deletes the background at once, so its child panel is destroyed while the click on
    // the panel's own button is still being handled. Code that runs after the block must not touch
    // the panel any more.
    QPointer<DatePickerView> panel = DatePickerView::datePickerViewWithTitle("T", 1, kStart, {},
        [&](const QDateTime &) {
            ++runs;
            delete background.data();
        });
    panel->setParent(background);
    background->show();
    QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // No deferred deletions are delivered here: both pointers must be null already.
    EXPECT_TRUE(background.isNull());
    EXPECT_TRUE(panel.isNull());
}

TEST(UIDatePicker, LimitsKeepTheWheelsInRange)
{
    const QDateTime min(QDate(2024, 3, 10), QTime(0, 0));
    const QDateTime max(QDate(2024, 3, 20), QTime(23, 59));
    DatePickerView panel(QRectF(0, 0, 300, 257));
    panel.datePicker()->setDate(kStart);
    // Despite its name the call takes both limits, the minimum first and then the maximum.
    panel.setMinimumDate(min, max);
    UIDatePicker *p = panel.datePicker();
    EXPECT_EQ(p->minimumDate(), min);
    EXPECT_EQ(p->maximumDate(), max);

    // A step that leaves the range ends at the nearer limit. 15 April lies past the maximum,
    // giving 20 March 23:59; a year back from there lies before the minimum, giving 10 March 0:00.
    // Setting a date directly is limited in the same way.
    p->stepField(UIDatePicker::Field::Month, 1);
    EXPECT_EQ(p->date(), max);
    p->stepField(UIDatePicker::Field::Year, -1);
    EXPECT_EQ(p->date(), min);
    p->setDate(QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
    EXPECT_EQ(p->date(), max);
    // A limit set later pulls the date in too.
    p->setMaximumDate(QDateTime(QDate(2024, 3, 12), QTime(0, 0)));
    EXPECT_EQ(p->date(), QDateTime(QDate(2024, 3, 12), QTime(0, 0)));
}

TEST(UIDatePicker, WheelsWrapWithinTheirField)
{
    UIDatePicker picker;
    picker.setDate(QDateTime(QDate(2024, 1, 31), QTime(23, 59)));
    // A wheel wraps without carrying into the next field: the day after the 31st is 1 January, not
    // 1 February.
    picker.stepField(UIDatePicker::Field::Day, 1);
    EXPECT_EQ(picker.date().date(), QDate(2024, 1, 1));
    // The day step changed the date, so the 31st is set again for the month step.
    picker.setDate(QDateTime(QDate(2024, 1, 31), QTime(23, 59)));
    picker.stepField(UIDatePicker::Field::Month, 1); // 31 January to February: the 29th
    EXPECT_EQ(picker.date().date(), QDate(2024, 2, 29));
    // Minute 59 goes to 0 while the hour stays 23; two hours on from 23 then gives 1.
    picker.stepField(UIDatePicker::Field::Minute, 1);
    EXPECT_EQ(picker.date().time(), QTime(23, 0));
    picker.stepField(UIDatePicker::Field::Hour, 2);
    EXPECT_EQ(picker.date().time(), QTime(1, 0));
}

TEST(UIDatePicker, MonthNamesFollowTheLoadedLanguageNotTheProcessLocale)
{
    const QLocale before;
    // The default locale is set to one whose name for March differs from both expected ones, so a
    // label taken from it would fail the comparison.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ScreenSize screen(QSizeF(widgetstest::kPhoneWidth, widgetstest::kPhoneHeight));
    auto window = widgetstest::phoneWindow();
    const struct {
        const char *language;
        QString march;
    } rows[] = { { "en", QStringLiteral("Mar") }, { "cn", QStringLiteral("3月") } };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.language);
        // The language has to be loaded before the panel is built, since the title is looked up at
        // that moment.
        ASSERT_TRUE(Localization::load(QString::fromLatin1(row.language)));
        DatePickerView *panel = DatePickerView::datePickerViewWithTitle(L("lblSelectedDate"), 0, kStart, {}, {});
        panel->setParent(window.get());
        panel->show();
        EXPECT_EQ(panel->datePicker()->label(UIDatePicker::Field::Month, kStart), row.march);
        wqtest::saveScreenPicture(panel, std::string("datepicker-") + row.language);
        // The window outlives the loop, so the panel is removed here; otherwise it would still be
        // a child of the window in the next language's turn.
        delete panel;
    }
    // The loaded language and the default locale hold for the whole process, so both are put back
    // for the tests that follow.
    Localization::load(QStringLiteral("en"));
    QLocale::setDefault(before);
}
