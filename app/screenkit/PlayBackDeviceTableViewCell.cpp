// Device-picker row; see PlayBackDeviceTableViewCell.h.
#include "app/screenkit/PlayBackDeviceTableViewCell.h"

#include "app/widgets/ImageNames.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include "WQSDK/connect/WQDevice.h"

#include <QMouseEvent>

#include <cmath>

namespace {

// Rounds the edges, not the size, so neighbouring parts keep their gaps.
QRect whole(const QRectF &r)
{
    // A part from 10.4 to 20.8 becomes 10 to 21, and a neighbour starting at 20.8 starts at 21
    // too; rounding its width of 10.4 to 10 would open a gap of one pixel.
    const int x0 = int(std::lround(r.left()));
    const int y0 = int(std::lround(r.top()));
    return QRect(x0, y0, int(std::lround(r.right())) - x0, int(std::lround(r.bottom())) - y0);
}

} // namespace

// Members are initialised in the order the class declares them, so vContainer_ has to be declared
// before the widgets that take it as parent.
PlayBackDeviceTableViewCell::PlayBackDeviceTableViewCell(QWidget *parent)
    : QWidget(parent)
    , vContainer_(new QWidget(this))
    , ivCellBg_(new UIImageView(vContainer_))
    , btnFace_(new UIImageView(vContainer_))
    , lblInfo_(new UILabel(vContainer_))
    , btnSelect_(new UIImageView(vContainer_))
{
    ivCellBg_->hide();
    btnFace_->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
    btnSelect_->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
    lblInfo_->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAttribute(Qt::WA_TranslucentBackground); // a clear row over the list
}

QRectF PlayBackDeviceTableViewCell::faceFrameFor(QSizeF size)
{
    // The picture area is 5:4 and as high as the row. In a row of 320 x 60 it spans x = 10 to 85,
    // the check mark starts at 265, and the label gets 90 to 260.
    return QRectF(10, 0, 1.25 * size.height(), size.height());
}

QRectF PlayBackDeviceTableViewCell::checkFrameFor(QSizeF size)
{
    return QRectF(size.width() - 15 - 40, (size.height() - 40) / 2, 40, 40);
}

QRectF PlayBackDeviceTableViewCell::labelFrameFor(QSizeF size)
{
    const QRectF face = faceFrameFor(size);
    const QRectF check = checkFrameFor(size);
    const double x = face.right() + 5;
    // A row too narrow for the label gives it no width rather than a negative one.
    return QRectF(x, 0, std::max(0.0, check.left() - 5 - x), size.height());
}

void PlayBackDeviceTableViewCell::initInterface(const QRectF &frame)
{
    setGeometry(whole(frame));
    // The parts are computed from the unrounded size and rounded once each, at the end.
    const QSizeF size = frame.size();
    vContainer_->setGeometry(0, 0, int(std::lround(size.width())), int(std::lround(size.height())));
    ivCellBg_->setGeometry(vContainer_->rect());
    btnFace_->setGeometry(whole(faceFrameFor(size)));
    btnSelect_->setGeometry(whole(checkFrameFor(size)));
    lblInfo_->setGeometry(whole(labelFrameFor(size)));
}

void PlayBackDeviceTableViewCell::setLoginInfo(const WQDevice &device)
{
    const std::string &name = textOf(device.strName);
    // A device without a name is listed by its number, so the row is not blank.
    lblInfo_->setText(name.empty() ? QString::number(device.NDevID()) : QString::fromStdString(name));
    if (device.imageFace && !device.imageFace->isNull())
        btnFace_->setImage(*device.imageFace);
    else
        setImageNamed(btnFace_, QStringLiteral("deviceFace.png"));
    // The check mark follows the device passed in. A tap does not change it, so the row needs
    // another setLoginInfo() call to show a new choice.
    checked_ = device.isSelect;
    setImageNamed(btnSelect_, checked_ ? QStringLiteral("btn_setting_checked.png")
                                       : QStringLiteral("btn_setting_uncheck.png"));
}

void PlayBackDeviceTableViewCell::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the row cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    QWidget::mouseReleaseEvent(event);
}
