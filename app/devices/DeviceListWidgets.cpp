/*
 * Each view places its parts by hand from its current size whenever that size changes, so fonts,
 * names and pictures are set once and positions are worked out again. Clicks on the buttons go to
 * whoever connects to them. A row or container takes the mouse itself only where no child did, and
 * it must accept the press to receive the release on which it acts.
 */
#include "app/devices/DeviceListWidgets.h"

#include "WQSDK/connect/WQDevice.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "app/widgets/ViewLayout.h"

#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

// isShowBedge_ is set in the initialiser because the badge's first visibility is read from it. The
// badge is a child of the button, which deletes it.
BedgeButton::BedgeButton(QWidget *parent, bool fromLayout) : UIButton(parent), isShowBedge_(!fromLayout)
{
    lblbedge_ = new QLabel(this);
    lblbedge_->setObjectName(QStringLiteral("bedge"));
    lblbedge_->setStyleSheet(QStringLiteral("background-color: red; border-radius: 4px;"));
    lblbedge_->setVisible(isShowBedge_);
    setTitleColor(Qt::gray);
    titleLabel()->setAdjustsFontSizeToFitWidth(true);
    titleLabel()->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

void BedgeButton::setIsShowBedge(bool show)
{
    isShowBedge_ = show;
    lblbedge_->setVisible(show);
}

void BedgeButton::layoutSubviews()
{
    UIButton::layoutSubviews();
    const double w = width();
    const double h = height();
    // A square image of 45 % of the height, centred, 2 points down; the
    // title takes the width under it.
    const double side = std::min(w, std::round(0.45 * h));
    // With a button 50 wide and 40 high the side is round(18) = 18: the image lies at (16, 2), the
    // title starts at 21 with 19 left, and the 8-point badge sits at x = 30. On a very low button
    // the title's height stops at 0 instead of turning negative.
    const QRectF image((w - side) / 2, 2, side, side);
    setImageFrame(image);
    setTitleFrame(QRectF(0, image.bottom() + 1, w, std::max(0.0, h - image.bottom() - 1)));
    bedgeFrame_ = QRectF(image.right() - 4, 0, 8, 8);
    lblbedge_->setGeometry(bedgeFrame_.toRect());
    lblbedge_->raise();
}

DeviceEmptyTableViewCell::DeviceEmptyTableViewCell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DeviceEmptyTableViewCell"));
    const QRectF frame(0, 0, ViewLayout::screenwidth() - 40, 50);
    btnSmartLink_ = ViewFactory::mainFactory()->hollowButtonWithFrame(frame, L("lblSmartLinkConfig"), this);
    btnSmartLink_->setObjectName(QStringLiteral("btnSmartLink"));
    btnManualLink_ = ViewFactory::mainFactory()->hollowButtonWithFrame(frame, L("lblIDAdd"), this);
    btnManualLink_->setObjectName(QStringLiteral("btnManualLink"));
}

void DeviceEmptyTableViewCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const double h = ViewLayout::height(btnSmartLink_);
    // The gaps follow the button height: with buttons 50 high the first starts at 75 and the
    // second at 125 + 25 = 150, so the cell needs 200 to show both.
    ViewLayout::setOrigin(btnSmartLink_, QPointF(20, 1.5 * h));
    ViewLayout::setOrigin(btnManualLink_, QPointF(20, ViewLayout::bottom(btnSmartLink_) + 0.5 * h));
}

DeviceDeleteTableViewCell::DeviceDeleteTableViewCell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DeviceDeleteTableViewCell"));
    lblInfo_ = new UILabel(this);
    lblInfo_->setFont(systemFontOfSize(16));
    btnSelect_ = new UIButton(this);
    btnSelect_->setObjectName(QStringLiteral("btnSelect"));
}

void DeviceDeleteTableViewCell::setLoginInfo(const WQDevice &device)
{
    const std::string &name = textOf(device.strName);
    lblInfo_->setText(name.empty() ? QString::number(device.NDevID()) : QString::fromStdString(name));
    setImageNamed(btnSelect_,
        device.isSelect ? QStringLiteral("btn_signal_checked.png") : QStringLiteral("btn_signal_uncheck.png"));
}

void DeviceDeleteTableViewCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const double w = width();
    const double h = height();
    // The label runs on beneath the select box to the row's right edge, which is why the box is
    // raised above it.
    lblInfo_->setGeometry(QRectF(15, 0.1 * h, w - 15, 0.8 * h).toRect());
    // Half the row's height, kept within 30 to 50: a row 60 high gives a box of 30, set 15 from
    // the top.
    const double side = std::clamp(0.5 * h, 30.0, 50.0);
    btnSelect_->setGeometry(QRectF(w - 15 - side, (h - side) / 2, side, side).toRect());
    btnSelect_->raise();
}

void DeviceDeleteTableViewCell::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // the release comes here
}

void DeviceDeleteTableViewCell::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the row cancels the tap, as with a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

AddSetupViewContainer::AddSetupViewContainer(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AddSetupViewContainer"));
}

void AddSetupViewContainer::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // so that the release comes here too
}

void AddSetupViewContainer::mouseReleaseEvent(QMouseEvent *event)
{
    // Only touches no button took arrive here.
    event->accept();
    // Only hidden, not deleted, so the same chooser can be shown again.
    hide();
}
