/*
 * Shows one tappable menu row made of stacked images and a title, with a single button laid over
 * them. Pressing and releasing that button swaps the two icons and the arrow picture, so the look
 * follows the finger, while the action is left to whoever connects to the button's click. The
 * layout is computed from the size alone in framesFor(), and each resize applies it to the parts.
 */
#include "app/config/UIConfigItemView.h"

#include "app/widgets/ImageNames.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <QResizeEvent>

namespace {
const QString kArrow = QStringLiteral("icon_go.png");
const QString kArrowOn = QStringLiteral("icon_go_on.png");
} // namespace

UIConfigItemView::UIConfigItemView(QWidget *parent) : QWidget(parent)
{
    imgFace_ = new UIImageView(this);
    imgFace_->setObjectName(QStringLiteral("imgFace"));
    imgFaceOn_ = new UIImageView(this);
    imgFaceOn_->setObjectName(QStringLiteral("imgFaceOn"));
    imgFaceOn_->hide();
    lblTitle_ = new UILabel(this);
    lblTitle_->setTextColor(Qt::black);
    lblTitle_->setFont(systemFontOfSize(18));
    imgViewGO_ = new UIImageView(this);
    setImageNamed(imgViewGO_, kArrow);
    imgDeviceUpdate_ = new UIImageView(this);
    imgDeviceUpdate_->setObjectName(QStringLiteral("imgDeviceUpdate"));
    btnAction_ = new UIButton(this);
    btnAction_->setObjectName(QStringLiteral("btnAction"));
    // Down shows the pressed look; up inside or outside, or a cancelled
    // touch, the normal one.
    connect(btnAction_, &QAbstractButton::pressed, this, [this] { onButtonPressed(); });
    connect(btnAction_, &QAbstractButton::released, this, [this] { onButtonNormal(); });
}

void UIConfigItemView::setParamFace(const QString &face, const QString &onFace, const QString &title)
{
    setImageNamed(imgFace_, face);
    setImageNamed(imgFaceOn_, onFace);
    lblTitle_->setText(title);
}

void UIConfigItemView::setFrame(const QRectF &frame)
{
    setGeometry(frame.toRect());
}

void UIConfigItemView::onButtonPressed()
{
    setImageNamed(imgViewGO_, kArrowOn);
    imgFaceOn_->show();
    imgFace_->hide();
}

void UIConfigItemView::onButtonNormal()
{
    setImageNamed(imgViewGO_, kArrow);
    imgFaceOn_->hide();
    imgFace_->show();
}

// For an item of 320 x 50 the icon side is 30: the icon sits at (15, 10), the arrow at (275, 10)
// and the badge at (255, 15). The title starts at 15 + 30 + 10 = 55 and is 275 - 55 - 10 = 210
// wide.
UIConfigItemView::Frames UIConfigItemView::framesFor(QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    // Below 40 points the icon takes the full height of the item; from 40 up it stays at 30 and is
    // centred.
    const double s = h < 40 ? h : 30;
    Frames f;
    f.icon = QRectF(s / 2, (h - s) / 2, s, s);
    f.arrow = QRectF(w - 30 - s / 2, (h - 30) / 2, 30, 30);
    f.badge = QRectF(f.arrow.x() - 20, f.arrow.y() + 5, 20, 20);
    const double x = s / 2 + s + 10;
    f.title = QRectF(x, f.icon.y(), f.arrow.x() - x - 10, s);
    return f;
}

void UIConfigItemView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const Frames f = framesFor(size());
    imgFace_->setGeometry(f.icon.toRect());
    // Both icons share one frame, so the picture does not shift when the pressed one replaces the
    // other.
    imgFaceOn_->setGeometry(f.icon.toRect());
    imgViewGO_->setGeometry(f.arrow.toRect());
    imgDeviceUpdate_->setGeometry(f.badge.toRect());
    lblTitle_->setGeometry(f.title.toRect());
    btnAction_->setGeometry(rect());
    // The button has to stay topmost for taps to reach it rather than the parts beneath.
    btnAction_->raise();
}
