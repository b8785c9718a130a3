/*
 * Builds a panel's tool bar, back button and title once, then places them by hand from a single
 * bar height, which is kept so that a resize can repeat the layout unaided.
 */
#include "app/config/ConfigPanelView.h"

#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"

#include <QResizeEvent>

#include <algorithm>

ConfigPanelView::ConfigPanelView(const QString &objectName, const char *titleKey, const QString &backName,
    QWidget *parent)
    : QWidget(parent)
    , titleKey_(titleKey)
{
    setObjectName(objectName);
    fillBackground(this, QColor(240, 240, 240));
    const TitleBar bar = makeTitleBar(this);
    toolBar_ = bar.bar;
    title_ = bar.title;
    back_ = new UIButton(toolBar_);
    back_->setObjectName(backName);
    setImageNamed(back_, QStringLiteral("btnBackNormal.png"));
    setImageNamed(back_, QStringLiteral("btnBackPressed.png"), UIButton::State::Highlighted);
}

void ConfigPanelView::layoutToolBar(double barHeight)
{
    barHeight_ = barHeight;
    toolBar_->setGeometry(0, 0, width(), int(barHeight));
    back_->setGeometry(5, 0, int(barHeight), int(barHeight));
    // Equal margins keep the title centred and clear of the button: at width 320 and height 44, 54
    // on each side leave 212; a panel narrower than 108 gets width 0.
    const int side = int(barHeight) + 10;
    title_->setGeometry(side, 0, std::max(0, width() - 2 * side), int(barHeight));
}

void ConfigPanelView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutToolBar(barHeight_);
}
