// Where each styled button puts its image and title, and the device select
// row's layout, at two sizes each; the widgets' own child views follow the
// frames (rounded to whole pixels).
#include "app/widgets/StyledButtons.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/UIWQDeviceSelectView.h"

#include "InputEvents.h"
#include "WidgetTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QFontMetricsF>
#include <QRegularExpression>

#include <cmath>
#include <functional>

namespace {

// Rounds x, y, width and height one by one, with halves going away from zero. The mini picture at
// x 22.5 and 35 wide becomes x 23, still 35 wide: the size is rounded on its own and not worked
// out from rounded edges, so a widget placed by its edges could differ by a pixel.
QRect rounded(const QRectF &r)
{
    return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
        int(std::lround(r.height())));
}

// The frames are computed in floating point (0.8 and 41.2 have no exact binary form), so they are
// compared within a hair and not with equality. The checks are non-fatal, so one run reports every
// side that is off.
void expectRect(const QRectF &actual, const QRectF &expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

// One row of the table below. `make` is a std::function so that lambdas of different types fit in
// one array; it hands back a new button that already has its parent, and the caller takes
// ownership.
struct ButtonCase {
    const char *kind;
    std::function<UIButton *(QWidget *)> make;
    QSizeF size;
    QRectF image;
    QRectF title; // empty: hidden
};

} // namespace

TEST(StyledButtons, ImageAndTitleFramesAtTwoSizes)
{
    const auto image = [](QWidget *p) -> UIButton * { return new UIWQImageButton(p); };
    const auto mini = [](QWidget *p) -> UIButton * { return new UIWQMiniImageButton(p); };
    const auto go = [](QWidget *p) -> UIButton * { return new UIWQGoButton(p); };
    const auto alarm = [](QWidget *p) -> UIButton * { return new UIWQAlarmButtun(p); };
    const auto demo = [](QWidget *p) -> UIButton * { return new UIWQDemoButton(p); };
    const auto drop = [](QWidget *p) -> UIButton * { return new UIWQDropDownManuButton(p); };
    // Worked from the rows: the 100x30 image button has a picture of 0.8 x 30 = 24, centred at y
    // (30 - 24) / 2 = 3, and its title starts 2 further on at 26. The mini picture is 0.7 of the
    // height, centred across: 35 for 80x50, at x (80 - 35) / 2 = 22.5. The go picture keeps a
    // tenth of the height to its right: 300 - 40 - 5 = 255. The demo title starts at 0.2 of the
    // width. The drop-down picture is the shorter side less 2, centred both ways.
    const ButtonCase cases[] = {
        { "image 100x30", image, { 100, 30 }, { 0, 3, 24, 24 }, { 26, 0, 74, 30 } },
        { "image 40x30 (width limit)", image, { 40, 30 }, { 0, 8, 14, 14 }, { 16, 0, 24, 30 } },
        { "mini 60x60", mini, { 60, 60 }, { 9, 0, 42, 42 }, { 0, 42, 60, 18 } },
        { "mini 80x50", mini, { 80, 50 }, { 22.5, 0, 35, 35 }, { 0, 35, 80, 15 } },
        { "go 200x40", go, { 200, 40 }, { 164, 4, 32, 32 }, { 0, 0, 164, 40 } },
        { "go 300x50", go, { 300, 50 }, { 255, 5, 40, 40 }, { 0, 0, 255, 50 } },
        { "alarm 50x60", alarm, { 50, 60 }, { 5, 0.8, 40, 40 }, { 0, 41.2, 50, 18 } },
        { "alarm 30x100", alarm, { 30, 100 }, { 0, 26, 30, 30 }, { 0, 64, 30, 20 } },
        { "demo 100x50", demo, { 100, 50 }, { 0, 0, 100, 50 }, { 20, 2.5, 80, 45 } },
        { "demo 200x80", demo, { 200, 80 }, { 0, 0, 200, 80 }, { 40, 4, 160, 72 } },
        { "drop-down 20x40", drop, { 20, 40 }, { 1, 11, 18, 18 }, {} },
        { "drop-down 40x20", drop, { 40, 20 }, { 11, 1, 18, 18 }, {} },
    };
    // Declared before the loop so that it outlives the buttons parented to it.
    auto window = widgetstest::phoneWindow();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // The button has two owners, the window and this pointer. The pointer goes first, at the
        // end of the pass, and a deleted QObject takes itself off its parent's child list, so the
        // window does not delete it again.
        std::unique_ptr<UIButton> button(c.make(window.get()));
        button->setImage(ImageLoader::imageNamed("btn_go_normal.png"));
        button->setTitle(QStringLiteral("Title"));
        // The resize comes after the image and title are set, so the frames read below are for a
        // button that has both.
        button->resize(int(c.size.width()), int(c.size.height()));
        button->show();
        // The exact frame and the child view's geometry are checked apart: the first proves the
        // arithmetic, the second that the view was really moved there, in whole pixels.
        expectRect(button->imageFrame(), c.image);
        EXPECT_EQ(button->imageView()->geometry(), rounded(c.image));
        // A default QRectF has zero width and height, which is what isNull tests. For those rows
        // only the label's hidden state matters, so its frame is not compared.
        if (c.title.isNull()) {
            EXPECT_TRUE(button->titleLabel()->isHidden());
        } else {
            expectRect(button->titleFrame(), c.title);
            EXPECT_EQ(button->titleLabel()->geometry(), rounded(c.title));
            EXPECT_TRUE(button->titleLabel()->adjustsFontSizeToFitWidth());
        }
    }
}

// A mini button told to keep lines for its title gives them room under
// its picture: a two-word title too wide for one line goes on two at its
// size, and a one-line title is never cut at the button's foot (in the
// plain split it was given 0.3 of the height, less than a line).
TEST(StyledButtons, AMiniButtonKeepsTheLinesItsTitleIsGiven)
{
    // In the plain split a 68 high button leaves 0.3 x 68 = 20.4 pixels for two lines, and a 40
    // high one leaves 12 for a single line, so both rows need the kept lines to come out whole.
    const struct {
        const char *title;
        int lines;
        QSize size;
        int drawnLines;
    } cases[] = {
        { "View mode", 2, { 52, 68 }, 2 },
        { "录像", 1, { 40, 40 }, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        UIWQMiniImageButton button;
        button.setTitle(QString::fromUtf8(c.title));
        button.resize(c.size);
        // Read before setTitleLines, as the size the title is meant to have. drawnPixelSize is the
        // size really used after fitting, so equality below means that the text was not shrunk.
        const int full = button.titleLabel()->pixelSize();
        button.setTitleLines(c.lines);
        const UILabel *title = button.titleLabel();
        EXPECT_EQ(title->drawnLines().size(), c.drawnLines);
        EXPECT_EQ(title->drawnPixelSize(), full);
        EXPECT_FALSE(title->isElided());
        // The label has a whole-pixel height while the needed height is a fraction, so the need is
        // rounded up before comparing.
        EXPECT_GE(title->height(), std::ceil(button.titleLinesHeight(c.lines)));
        // QRect::bottom() is the last row inside the rectangle, top + height - 1, hence 67 for a
        // button 68 high.
        EXPECT_LE(title->geometry().bottom(), c.size.height() - 1);
        // These are QRectF frames, whose bottom is y + height, so equality means that picture and
        // title share one edge with neither gap nor overlap.
        EXPECT_EQ(button.imageFrame().bottom(), button.titleFrame().top());
        // The plain split cuts it: shrunk, elided or over the foot.
        button.setTitleLines(0);
        // `title` still points at the same label, now laid out again. Which of the three signs
        // appears depends on the font's metrics, so any one of them is enough.
        EXPECT_TRUE(title->drawnPixelSize() < full || title->isElided() || title->height() < title->textRect().height());
    }
}

// A number keeps its unit on its line when a label wraps: Chinese text may
// break between any two characters, but not between "10" and "秒".
TEST(StyledButtons, ALabelNeverBreaksANumberFromItsUnit)
{
    // The unit is looked for from the first digit on. In the first text that digit is at index 3
    // and the unit at 5, so the width is measured over the five characters before the unit. In the
    // second the search starts at the clock time and runs on to index 18, after "25".
    const struct {
        const char *text;
        const char *unit; // follows a number in the text
    } cases[] = {
        { "时长 10秒", "秒" },
        { "开始 12:00:00  时长 25分  大小 1.2MB", "分" },
        { "Length 10s", "s" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const QString unit = QString::fromUtf8(c.unit);
        UILabel label;
        label.setFont(systemFontOfSize(17));
        label.setText(text);
        const QFontMetricsF metrics(label.font());
        // Just wide enough for the text up to the number: the unit needs
        // the next line, and the number goes with it.
        const qsizetype at = text.indexOf(unit, text.indexOf(QRegularExpression(QStringLiteral("\\d"))));
        // A unit that is not found gives -1, and left(-1) returns the whole text; the label would
        // then be wide enough for one line and the case would prove nothing.
        ASSERT_GT(at, 0);
        const int width = int(std::ceil(metrics.horizontalAdvance(text.left(at)))) + 1;
        // Room for four lines, so that the height gives the label no reason to shrink or cut the
        // text and only the width forces a break.
        label.resize(width, int(std::ceil(metrics.height() + 3 * metrics.lineSpacing())));
        const QStringList lines = label.drawnLines();
        // With a single line the loop over neighbouring lines below would have no pair to look at
        // and would pass without testing the rule.
        ASSERT_GE(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
        // Still 17, so the text was fitted by wrapping and not by a smaller font.
        EXPECT_EQ(label.drawnPixelSize(), 17);
        // A break may swallow the space it falls on, so spaces are left out on both sides; the
        // other characters must survive in order.
        EXPECT_EQ(lines.join(QString()).remove(QLatin1Char(' ')), QString(text).remove(QLatin1Char(' ')));
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            // Looks at each pair of neighbouring lines for a digit at the end of one and a letter
            // at the start of the next. QChar::isLetter is true for Chinese characters as well as
            // Latin ones, so one test covers both kinds of unit.
            const bool numberEnds = !lines[i].isEmpty() && lines[i].back().isDigit();
            const bool unitStarts = !lines[i + 1].isEmpty() && lines[i + 1].front().isLetter();
            EXPECT_FALSE(numberEnds && unitStarts) << lines.join(QLatin1Char('|')).toStdString();
        }
    }
}

// The button has no window and is not shown, so the layout is asked for directly before the radius
// is read. Style number 7 reads back as set, and the radius is 2 with it.
TEST(StyledButtons, StyleButtonKeepsTheOrdinaryLayoutWithRoundedCorners)
{
    UIWQStyleButton button;
    button.setNStyle(7);
    button.resize(80, 40);
    button.layoutIfNeeded();
    EXPECT_EQ(button.nStyle(), 7);
    EXPECT_DOUBLE_EQ(button.cornerRadius(), 2);
}

// A font set on a button is its title's; one it inherits from its parent
// leaves the title's own size.
TEST(StyledButtons, AButtonsOwnFontIsItsTitles)
{
    // The parent is on the stack and owns the button, so the button is freed with it at the end of
    // the test.
    QWidget parent;
    auto *button = new UIButton(&parent);
    button->setTitle(QStringLiteral("Open picture"));
    button->titleLabel()->setFont(systemFontOfSize(16));
    // Qt passes a parent's font down to children that have none of their own. The button gets 9
    // this way, and the test tells that apart from a font set on the button itself: only the
    // latter may replace the title's 16.
    parent.setFont(systemFontOfSize(9));
    EXPECT_EQ(button->titleLabel()->font().pixelSize(), 16);
    button->setFont(systemFontOfSize(13));
    EXPECT_EQ(button->titleLabel()->font().pixelSize(), 13);
    // Checked last because it depends on the 13 pixel font: the title has to fit a 110 wide button
    // without being cut.
    button->resize(110, 44);
    EXPECT_FALSE(button->titleLabel()->isElided());
}

// Draws the seven kinds side by side for a picture to look at; positions are checked by the frame
// table above, not here. The window owns the buttons.
TEST(StyledButtons, PictureOfEachKind)
{
    auto window = widgetstest::phoneWindow();
    struct Shown {
        const char *name;
        UIButton *button;
        QRect frame;
        const char *image;
    } shown[] = {
        { "image", new UIWQImageButton(window.get()), QRect(20, 20, 160, 30), "btn_setting_checked.png" },
        { "mini", new UIWQMiniImageButton(window.get()), QRect(200, 20, 60, 60), "btn_screenshot_normal" },
        { "go", new UIWQGoButton(window.get()), QRect(20, 100, 335, 40), "icon_go.png" },
        { "alarm", new UIWQAlarmButtun(window.get()), QRect(270, 20, 70, 60), "icon_alarm.png" },
        { "style", new UIWQStyleButton(window.get()), QRect(20, 160, 120, 40), "tab_device_normal.png" },
        { "demo", new UIWQDemoButton(window.get()), QRect(20, 220, 335, 120), "deviceFace.png" },
        { "dropdown", new UIWQDropDownManuButton(window.get()), QRect(160, 160, 40, 40),
            "icon_dropdown.png" },
    };
    for (const auto &s : shown) {
        s.button->setGeometry(s.frame);
        s.button->setImage(ImageLoader::imageNamed(QString::fromLatin1(s.image)));
        s.button->setTitle(QString::fromLatin1(s.name));
        s.button->setTitleColor(Qt::black);
        s.button->show();
    }
    // Indexes 4 and 5 are the style and demo rows of the table, so these two lines must change if
    // rows are moved or inserted. They follow the loop because it sets a black title on each
    // button, which would undo the white one.
    shown[4].button->setBackgroundColor(QColor(228, 228, 228));
    shown[5].button->setTitleColor(Qt::white);
    // The window has to be on screen before its picture is taken.
    ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
    EXPECT_FALSE(wqtest::saveScreenPicture(window.get(), "widgets_styled_buttons").empty());
}

// The caption takes 0.35 of the width, held between 60 and 160: 300 gives 105, 100 would give 35
// and is raised to 60, 600 would give 210 and is cut to 160. The button starts 20 after the
// caption and takes the rest, 300 - 125 = 175. Both are 40 high and centred, or as high as the row
// when it is lower, as at 30.
TEST(UIWQDeviceSelectView, LayoutAtSeveralWidths)
{
    const struct {
        QSizeF size;
        QRectF caption;
        QRectF button;
    } cases[] = {
        { { 300, 50 }, { 0, 5, 105, 40 }, { 125, 5, 175, 40 } },
        { { 100, 50 }, { 0, 5, 60, 40 }, { 80, 5, 20, 40 } },
        { { 600, 50 }, { 0, 5, 160, 40 }, { 180, 5, 420, 40 } },
        { { 300, 30 }, { 0, 0, 105, 30 }, { 125, 0, 175, 30 } },
    };
    auto window = widgetstest::phoneWindow();
    for (const auto &c : cases) {
        // Packs both sizes into one number for the failure message: 300 by 50 reads 300050.
        SCOPED_TRACE(c.size.width() * 1000 + c.size.height());
        expectRect(UIWQDeviceSelectView::captionFrameFor(c.size), c.caption);
        expectRect(UIWQDeviceSelectView::buttonFrameFor(c.size), c.button);
        // A new row for each case, so no layout carries over from the last one. It sits on the
        // stack inside the loop and is gone before the window that is its parent.
        UIWQDeviceSelectView row(window.get());
        // The row is placed at (10, 10) while the expected parts do not move, since child geometry
        // is counted from the row's own corner.
        row.setFrame(QRectF(QPointF(10, 10), c.size));
        EXPECT_EQ(row.lblTitle()->geometry(), rounded(c.caption));
        EXPECT_EQ(row.btnAction()->geometry(), rounded(c.button));
    }
}

TEST(UIWQDeviceSelectView, PartsAppearWithTheFirstFrameAndShowTheDevice)
{
    auto window = widgetstest::phoneWindow();
    auto *row = new UIWQDeviceSelectView(window.get());
    row->setTitle(QStringLiteral("Device"));
    row->setContent(QStringLiteral("Front door"));
    row->show();
    // Showing the row is not enough: the caption and button stay hidden until setFrame has given
    // it a frame. The texts set before that are kept and appear with the parts.
    EXPECT_TRUE(row->lblTitle()->isHidden());
    EXPECT_TRUE(row->btnAction()->isHidden());

    row->setFrame(QRectF(10, 20, 355, 50));
    EXPECT_FALSE(row->lblTitle()->isHidden());
    EXPECT_FALSE(row->btnAction()->isHidden());
    EXPECT_TRUE(row->imgViewBg()->isHidden());
    EXPECT_EQ(row->geometry(), QRect(10, 20, 355, 50));
    EXPECT_EQ(row->btnAction()->currentTitle(), QStringLiteral("Front door"));
    EXPECT_EQ(row->btnAction()->currentTitleColor(), QColor(Qt::black));
    EXPECT_EQ(row->lblTitle()->text(), QStringLiteral("Device"));
    EXPECT_TRUE(row->lblTitle()->textAlignment() & Qt::AlignRight);

    // The screen's own action on the button.
    int picks = 0;
    QObject::connect(row->btnAction(), &QAbstractButton::clicked, [&picks] { ++picks; });
    // The window must be exposed before the click is sent to the button.
    ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
    widgetstest::mouseClick(row->btnAction());
    EXPECT_EQ(picks, 1);

    // A resize lays the parts out again.
    row->resize(200, 50);
    // A plain resize, without setFrame, must reach the layout as well: 0.35 x 200 = 70 for the
    // caption, 70 + 20 = 90 for the button's left edge and 200 - 90 = 110 for its width.
    EXPECT_EQ(row->lblTitle()->geometry(), QRect(0, 5, 70, 40));
    EXPECT_EQ(row->btnAction()->geometry(), QRect(90, 5, 110, 40));
    row->resize(355, 50);
    row->btnAction()->setImage(ImageLoader::imageNamed("icon_go.png"));
    EXPECT_FALSE(wqtest::saveScreenPicture(window.get(), "widgets_device_select_row").empty());
}
