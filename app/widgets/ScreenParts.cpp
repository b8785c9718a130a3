/*
 * Builds and lays out pieces that screens share: flat backgrounds, a title bar, a white back arrow
 * and entry row labels. makeTitleBar creates the bar and its title without placing them, so
 * layoutTitleBar has to follow, and again whenever the width changes. New widgets are created as
 * children of the parent passed in, or of the bar.
 */
#include "app/widgets/ScreenParts.h"

#include "app/widgets/ImageCategories.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"

#include <QWidget>

void fillBackground(QWidget *view, const QColor &colour)
{
    // A plain QWidget paints its Window colour only with auto-fill on.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, colour);
    view->setPalette(palette);
}

TitleBar makeTitleBar(QWidget *parent)
{
    TitleBar parts;
    parts.bar = new QWidget(parent);
    fillBackground(parts.bar, ViewFactory::accentColor());
    parts.title = new UILabel(parts.bar);
    parts.title->setObjectName(QStringLiteral("lblTitle"));
    styleBarTitle(parts.title);
    return parts;
}

void setWhiteBackArrow(UIButton *button)
{
    setImageNamed(button, QStringLiteral("btnBackNormal"));
    // Reads back the picture set just above, so the order of the two lines matters.
    button->setImage(ImageCategories::maskImage(button->imageForState(UIButton::State::Normal), Qt::white));
}

void styleBarTitle(UILabel *title)
{
    title->setTextColor(Qt::white);
    title->setTextAlignment(Qt::AlignCenter);
    title->setFont(systemFontOfSize(kBarTitlePixelSize));
    title->setAdjustsFontSizeToFitWidth(true);
    title->setMinimumScaleFactor(0.5);
}

void layoutTitleBar(const TitleBar &bar, QWidget *backButton, double width)
{
    constexpr double kHeight = 44;
    bar.bar->setGeometry(QRectF(0, 0, width, kHeight).toRect());
    // The side is 41.8 and the inset 1.1; at width 320 the title starts at 42.9 and is 234.2 wide,
    // equally far from both ends and so centred in the bar.
    const double side = 0.95 * kHeight;
    const double inset = (kHeight - side) / 2;
    backButton->setGeometry(QRectF(inset, inset, side, side).toRect());
    bar.title->setGeometry(QRectF(inset + side, inset, width - 2 * (inset + side), side).toRect());
}

UILabel *entryRowLabel(QWidget *parent)
{
    auto *label = new UILabel(parent);
    label->setFont(systemFontOfSize(16));
    label->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.6);
    return label;
}
