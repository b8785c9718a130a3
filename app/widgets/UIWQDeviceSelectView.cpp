// Device select row; see UIWQDeviceSelectView.h.
#include "app/widgets/UIWQDeviceSelectView.h"

#include "app/widgets/StyledButtons.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Position and size are rounded separately, halves away from zero: x 10.5 with width 20.4 becomes
// x 11 with width 20.
QRect rounded(const QRectF &r)
{
    return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
        int(std::lround(r.height())));
}

} // namespace

UIWQDeviceSelectView::UIWQDeviceSelectView(QWidget *parent)
    : QWidget(parent)
    , lblTitle_(new UILabel(this))
    , btnAction_(new UIWQGoButton(this))
    , imgViewBg_(new UIImageView(this))
{
    lblTitle_->setTextColor(QColor(170, 170, 170));
    lblTitle_->setFont(systemFontOfSize(18));
    lblTitle_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTitle_->setAdjustsFontSizeToFitWidth(true);

    btnAction_->titleLabel()->setFont(systemFontOfSize(18));
    btnAction_->titleLabel()->setTextAlignment(Qt::AlignCenter);
    btnAction_->setTitleColor(Qt::black, UIButton::State::Normal);

    // The parts join the row with its first frame.
    lblTitle_->hide();
    btnAction_->hide();
    imgViewBg_->hide();
}

void UIWQDeviceSelectView::setTitle(const QString &title)
{
    lblTitle_->setText(title);
}

void UIWQDeviceSelectView::setContent(const QString &content)
{
    btnAction_->setTitle(content, UIButton::State::Normal);
    btnAction_->setTitleColor(Qt::black, UIButton::State::Normal);
}

// The caption is centred vertically, at most 40 high, and takes 35% of the width held between 60
// and 160. A row of 400 by 60 gives a caption at (0, 10) of 140 by 40; a width of 500 would give
// 175 and is cut to 160.
QRectF UIWQDeviceSelectView::captionFrameFor(QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    const double ch = std::min(h, 40.0);
    const double cw = std::clamp(0.35 * w, 60.0, 160.0);
    return QRectF(0, (h - ch) / 2, cw, ch);
}

// Derived from the caption's frame so both parts share one top and height. The button starts 20
// points after the caption and runs to the right edge: in the 400 by 60 row it starts at x 160 and
// is 240 wide.
QRectF UIWQDeviceSelectView::buttonFrameFor(QSizeF size)
{
    const QRectF caption = captionFrameFor(size);
    const double x = caption.width() + 20;
    return QRectF(x, caption.y(), size.width() - x, caption.height());
}

void UIWQDeviceSelectView::setFrame(const QRectF &frame)
{
    // Set before setGeometry(), which can deliver a resize event at once; resizeEvent() lays the
    // parts out only when this is set.
    placed_ = true;
    cornerRadius_ = 5;
    setGeometry(rounded(frame));
    // Called directly because Qt sends no resize event when only the position changes, and holds
    // the event back while the widget is hidden.
    layoutParts();
    lblTitle_->show();
    btnAction_->show();
    // A part added again comes to the front.
    lblTitle_->raise();
    btnAction_->raise();
}

void UIWQDeviceSelectView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (placed_)
        layoutParts();
}

void UIWQDeviceSelectView::layoutParts()
{
    lblTitle_->setGeometry(rounded(captionFrameFor(size())));
    btnAction_->setGeometry(rounded(buttonFrameFor(size())));
}

void UIWQDeviceSelectView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The radius is 0 until the first setFrame(), so a row painted before it has square corners.
    shape.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    painter.fillPath(shape, Qt::white);
}
