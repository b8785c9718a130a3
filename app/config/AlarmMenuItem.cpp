/*
 * Lays out one tappable row from its size and whether it has a face picture. framesFor does the
 * arithmetic without touching a widget, and both resizeEvent and setParamFace apply its result, so
 * the title's place follows one rule in both.
 */
#include "app/config/AlarmMenuItem.h"

#include "app/widgets/ImageNames.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <QResizeEvent>

AlarmMenuItem::AlarmMenuItem(QWidget *parent) : QWidget(parent)
{
    imgFace_ = new UIImageView(this);
    imgFace_->setObjectName(QStringLiteral("imgFace"));
    lblTitle_ = new UILabel(this);
    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    lblTitle_->setTextColor(Qt::black);
    lblTitle_->setFont(systemFontOfSize(18));
    lblTitle_->setAdjustsFontSizeToFitWidth(true);
    lblTitle_->setMinimumScaleFactor(0.5);
    imgViewGO_ = new UIImageView(this);
    imgViewGO_->setObjectName(QStringLiteral("imgViewGO"));
    setImageNamed(imgViewGO_, QStringLiteral("icon_go.png"));
    btnAction_ = new UIButton(this);
    btnAction_->setObjectName(QStringLiteral("btnAction"));
}

void AlarmMenuItem::setParamFace(const QString &face, const QString &title)
{
    hasFace_ = !face.isEmpty();
    if (hasFace_)
        setImageNamed(imgFace_, face);
    imgFace_->setVisible(hasFace_);
    lblTitle_->setText(title);
    // Gaining or losing the face moves the title without any resize event, so its frame is set
    // here; the other parts' frames do not depend on the face.
    const Frames f = framesFor(size(), hasFace_);
    lblTitle_->setGeometry(f.title.toRect());
}

void AlarmMenuItem::setFrame(const QRectF &frame)
{
    setGeometry(frame.toRect());
}

AlarmMenuItem::Frames AlarmMenuItem::framesFor(QSizeF size, bool hasFace)
{
    const double w = size.width();
    const double h = size.height();
    // A 320 by 50 row gives s = 30, the face from x 15 to 45, the arrow at 275 and the title at
    // 55, 210 wide; without a face the title starts at 15 and is 250 wide.
    const double s = h < 40 ? h : 30;
    Frames f;
    f.face = QRectF(s / 2, (h - s) / 2, s, s);
    f.arrow = QRectF(w - 30 - s / 2, (h - 30) / 2, 30, 30);
    const double x = hasFace ? f.face.right() + 10 : 15;
    f.title = QRectF(x, f.face.y(), std::max(0.0, f.arrow.x() - 10 - x), s);
    return f;
}

void AlarmMenuItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const Frames f = framesFor(size(), hasFace_);
    imgFace_->setGeometry(f.face.toRect());
    imgViewGO_->setGeometry(f.arrow.toRect());
    lblTitle_->setGeometry(f.title.toRect());
    btnAction_->setGeometry(rect());
    btnAction_->raise();
}
