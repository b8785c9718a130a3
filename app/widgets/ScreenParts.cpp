#include "app/widgets/ScreenParts.h"

#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"

#include <QWidget>

void fillBackground(QWidget *view, const QColor &colour)
{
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
    parts.title->setTextColor(Qt::white);
    parts.title->setTextAlignment(Qt::AlignCenter);
    parts.title->setFont(systemFontOfSize(18));
    parts.title->setAdjustsFontSizeToFitWidth(true);
    parts.title->setMinimumScaleFactor(0.5);
    return parts;
}
