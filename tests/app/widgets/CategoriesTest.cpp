// Frame helpers, placement inside the parent, the colour pictures and the
// named colours.
#include "app/widgets/AppColor.h"
#include "app/widgets/ImageCategories.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/ViewLayout.h"
#include "app/widgets/ViewStyle.h"

#include "WidgetTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QPainter>

// The steps share one widget, so each expected rectangle builds on the one before and the order
// cannot be changed freely. The edge and centre setters move the view and keep its size, while
// setSize, setWidth and setHeight keep its origin.
TEST(ViewLayout, SettersChangeOnlyTheNamedValue)
{
    QWidget parent;
    parent.resize(320, 480);
    auto *view = new QWidget(&parent);

    view->setGeometry(10, 20, 40, 30);
    // Bottom means y plus height: 100 - 30 puts y at 70. The getter below gives back 100, whereas
    // QRect::bottom() would say 99, the last row inside.
    ViewLayout::setBottom(view, 100);
    EXPECT_EQ(view->geometry(), QRect(10, 70, 40, 30));
    ViewLayout::setRight(view, 100);
    EXPECT_EQ(view->geometry(), QRect(60, 70, 40, 30));
    EXPECT_DOUBLE_EQ(ViewLayout::bottom(view), 100);
    EXPECT_DOUBLE_EQ(ViewLayout::right(view), 100);

    // The centre is turned into an origin through half the width: 200 - 40 / 2 = 180. The vertical
    // centre read next is 70 + 30 / 2 = 85.
    ViewLayout::setCenterX(view, 200);
    EXPECT_EQ(view->geometry(), QRect(180, 70, 40, 30));
    EXPECT_DOUBLE_EQ(ViewLayout::centerY(view), 85);
    ViewLayout::setCenterY(view, 15);
    EXPECT_EQ(view->geometry(), QRect(180, 0, 40, 30));
    ViewLayout::setSize(view, QSizeF(50, 60));
    EXPECT_EQ(view->geometry(), QRect(180, 0, 50, 60));
    ViewLayout::setOrigin(view, QPointF(1, 2));
    EXPECT_EQ(view->geometry(), QRect(1, 2, 50, 60));
    ViewLayout::setWidth(view, 70);
    ViewLayout::setHeight(view, 80);
    ViewLayout::setX(view, 3);
    ViewLayout::setY(view, 4);
    EXPECT_EQ(view->geometry(), QRect(3, 4, 70, 80));
    EXPECT_DOUBLE_EQ(ViewLayout::left(view), 3);
    EXPECT_DOUBLE_EQ(ViewLayout::top(view), 4);

    ViewLayout::setScreenSize(QSizeF(widgetstest::kPhoneWidth, widgetstest::kPhoneHeight));
    EXPECT_DOUBLE_EQ(ViewLayout::screenwidth(), 375);
    EXPECT_DOUBLE_EQ(ViewLayout::screenheight(), 667);
}

TEST(ViewStyle, AlignmentByKeypadNumber)
{
    // The numbers lie as on a keypad, with 7 8 9 along the top. The free space is 320 - 100 = 220
    // across and 480 - 50 = 430 down, so the middle positions are 110 and 215. Numbers outside 1
    // to 9 leave the view at its starting point.
    const struct {
        int align;
        QPoint origin;
    } cases[] = {
        { 1, { 0, 430 } },
        { 2, { 110, 430 } },
        { 3, { 220, 430 } },
        { 4, { 0, 215 } },
        { 5, { 110, 215 } },
        { 6, { 220, 215 } },
        { 7, { 0, 0 } },
        { 8, { 110, 0 } },
        { 9, { 220, 0 } },
        { 0, { 33, 44 } },
        { 10, { 33, 44 } },
        { -1, { 33, 44 } },
    };
    QWidget parent;
    parent.resize(320, 480);
    auto *view = new QWidget(&parent);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.align);
        // Each case starts again from (33, 44), an origin that no alignment produces, so a view
        // that was not moved can be told from one that was.
        view->setGeometry(33, 44, 100, 50);
        ViewStyle::style_setAlign(view, c.align);
        EXPECT_EQ(view->geometry(), QRect(c.origin, QSize(100, 50)));
    }
}

TEST(ViewStyle, EdgesAndRelativePlacement)
{
    QWidget parent;
    parent.resize(320, 480);
    auto *view = new QWidget(&parent);
    auto *neighbour = new QWidget(&parent);
    neighbour->setGeometry(100, 200, 50, 40);

    view->setGeometry(10, 0, 100, 20);
    EXPECT_FLOAT_EQ(ViewStyle::style_MidX(view), 60);
    EXPECT_FLOAT_EQ(ViewStyle::style_MidY(view), 10);
    EXPECT_FLOAT_EQ(ViewStyle::style_RightX(view), 110);
    EXPECT_FLOAT_EQ(ViewStyle::style_BottomY(view), 20);

    // Here the number is a margin from the parent's edge, not a coordinate as in
    // ViewLayout::setRight: 320 - 10 - 100 = 210. The bottom works the same way: 480 - 30 - 20 =
    // 430.
    ViewStyle::style_setRight(view, 10);
    EXPECT_EQ(view->geometry(), QRect(210, 0, 100, 20));
    ViewStyle::style_setBottom(view, 30);
    EXPECT_EQ(view->geometry(), QRect(210, 430, 100, 20));

    // The neighbour covers x 100 to 150 and y 200 to 240. With a gap of 5, below is 240 + 5 = 245,
    // above is 200 - 5 - 20 = 175, right is 150 + 5 = 155 and left is 100 - 5 - 100 = -5, which is
    // not held inside the parent. The other axis keeps its value.
    const struct {
        const char *how;
        void (*place)(QWidget *, const QWidget *, float);
        QRect expected;
    } cases[] = {
        { "below", ViewStyle::style_bottomFromView, QRect(0, 245, 100, 20) },
        { "above", ViewStyle::style_topFromView, QRect(0, 175, 100, 20) },
        { "left of", ViewStyle::style_leftFromView, QRect(-5, 0, 100, 20) },
        { "right of", ViewStyle::style_rightFromView, QRect(155, 0, 100, 20) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        view->setGeometry(0, 0, 100, 20);
        c.place(view, neighbour, 5);
        EXPECT_EQ(view->geometry(), c.expected);
        // Without a neighbour the call has to leave the view where the previous call put it.
        c.place(view, nullptr, 5);
        EXPECT_EQ(view->geometry(), c.expected);
    }
}

// Margins and alignment are measured against the parent's size, so a widget without a parent must
// keep its geometry through all three calls.
TEST(ViewStyle, WithoutParentNothingMoves)
{
    QWidget lone;
    lone.setGeometry(5, 6, 100, 50);
    ViewStyle::style_setRight(&lone, 10);
    ViewStyle::style_setBottom(&lone, 10);
    ViewStyle::style_setAlign(&lone, 5);
    EXPECT_EQ(lone.geometry(), QRect(5, 6, 100, 50));
}

TEST(ImageCategories, ColourPictureAndMaskedShape)
{
    const QImage dot = ImageCategories::imageWithColor(QColor(10, 20, 30));
    EXPECT_EQ(dot.size(), QSize(1, 1));
    EXPECT_EQ(dot.pixelColor(0, 0), QColor(10, 20, 30));

    // An opaque circle on a transparent ground.
    QImage circle(64, 64, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before an antialiased shape is
    // blended onto it.
    circle.fill(Qt::transparent);
    {
        // The block ends the painter before the picture is read or passed on.
        QPainter p(&circle);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(8, 8, 48, 48));
    }
    const QColor fill(224, 77, 62);
    // The mask keeps the shape's alpha and replaces its colour, so the black centre turns into the
    // fill. The circle spans 8 to 56, which leaves (2, 2) and (61, 32) outside it and transparent.
    const QImage masked = ImageCategories::maskImage(circle, fill);
    ASSERT_EQ(masked.size(), circle.size());
    EXPECT_EQ(masked.pixelColor(32, 32), fill);
    EXPECT_EQ(masked.pixelColor(2, 2).alpha(), 0);
    EXPECT_EQ(masked.pixelColor(61, 32).alpha(), 0);
    EXPECT_TRUE(ImageCategories::maskImage(QImage(), fill).isNull());

    // The guide's use: the white mask picture darkened.
    const QImage guide
        = ImageCategories::maskImage(ImageLoader::imageNamed("whiteMask"), QColor(0, 0, 0, 160));
    EXPECT_FALSE(guide.isNull());
    QImage sheet(160, 64, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(239, 239, 239));
    {
        // The three pictures stand side by side for viewing: 64 for the circle, 64 for the masked
        // one and 32 for the guide picture scaled down, 160 in all.
        QPainter p(&sheet);
        p.drawImage(0, 0, circle);
        p.drawImage(64, 0, masked);
        p.drawImage(QRectF(128, 16, 32, 32), guide);
    }
    EXPECT_FALSE(wqtest::saveImage(sheet, "widgets_mask_image").empty());
}

TEST(AppColor, NamedColoursAreOpaque)
{
    const struct {
        const char *name;
        QColor color;
        QColor expected;
    } cases[] = {
        { "borderGray", AppColor::borderGrayColor(), { 228, 228, 228 } },
        { "MainViewbackGround", AppColor::MainViewbackGroundColor(), { 239, 239, 239 } },
        { "lowGray", AppColor::lowGrayColor(), { 149, 149, 149 } },
        { "deepBlue", AppColor::deepBlueColor(), { 0, 140, 206 } },
        { "warmOrange", AppColor::warmOrangeColor(), { 224, 77, 62 } },
        { "deepGray", AppColor::deepGrayColor(), { 181, 181, 181 } },
        { "darkBlack", AppColor::darkBlackColor(), { 74, 74, 74 } },
        { "fontGray", AppColor::fontGrayColor(), { 90, 90, 90 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.color, c.expected);
        // A QColor made from three numbers already has alpha 255 and the comparison above includes
        // it; this check names opacity as the cause when it fails.
        EXPECT_EQ(c.color.alpha(), 255);
    }
}
