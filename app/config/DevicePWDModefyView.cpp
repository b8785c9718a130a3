#include "app/config/DevicePWDModefyView.h"

#include "WQSDK/connect/WQDevice.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ScreenParts.h"
#include "platform/NotificationCenter.h"

DevicePWDModefyView::DevicePWDModefyView(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DevicePWDModefyView"));
    setGeometry(frame);
    fillBackground(this, QColor(240, 240, 240));
    const TitleBar topBar = makeTitleBar(this);
    vTopBar_ = topBar.bar;
    lblTitle_ = topBar.title;
    btnBack_ = new UIButton(vTopBar_);
    btnBack_->setObjectName(QStringLiteral("btnBack"));
    setImageNamed(btnBack_, QStringLiteral("btnBackNormal"));
    connect(btnBack_, &UIButton::clicked, this, &QWidget::hide);
    hide();
}

void DevicePWDModefyView::getPasswordConfig(const std::shared_ptr<WQDevice> &device)
{
    device_ = device;
    lblTitle_->setText(QStringLiteral("%1 (%2)").arg(L("btnModifyPWD")).arg(device ? device->NDevID() : 0));
    show();
    raise();
}

void DevicePWDModefyView::accountChanged()
{
    hide();
    platform::NotificationCenter::defaultCenter().post("MODIFY_PWD_SUCCESS");
}

void DevicePWDModefyView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    vTopBar_->setGeometry(0, 0, width(), 44);
    const double side = 0.95 * 44;
    const double inset = (44 - side) / 2;
    btnBack_->setGeometry(QRectF(inset, inset, side, side).toRect());
    lblTitle_->setGeometry(QRectF(inset + side, inset, width() - 2 * (inset + side), side).toRect());
}
