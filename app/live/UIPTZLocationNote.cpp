/*
 * Fills and lays out the preset tile and turns clicks into callbacks. Both buttons read their
 * Action and tag_ at the moment of the click, so the targets and the tag can be set or changed
 * after construction, in either order. setFace() switches between picture and placeholder and
 * keeps hasFace_ and the title in step; the constructor calls it with a null image, so a new tile
 * starts as a placeholder.
 */
#include "app/live/UIPTZLocationNote.h"

#include "app/widgets/ImageLoader.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <algorithm>

UIPTZLocationNote::UIPTZLocationNote(QWidget *parent)
    : QWidget(parent), ivFace_(new UIImageView(this)), lblTitle_(new UILabel(this)), lblID_(new UILabel(this)),
      btnSetting_(new UIButton(this)), btnLocation_(new UIButton(this)), ivSpliter_(new QWidget(this))
{
    // A QWidget subclass paints its style sheet background only with this attribute; the class
    // selector below keeps the white off the children.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("UIPTZLocationNote { background: white; }"));
    lblTitle_->setTextAlignment(Qt::AlignCenter);
    lblTitle_->setTextColor(Qt::black);
    lblID_->setTextAlignment(Qt::AlignCenter);
    lblID_->setTextColor(Qt::green);
    btnSetting_->setTitleColor(Qt::black);
    btnSetting_->setBackgroundImage(ImageLoader::imageNamed(QStringLiteral("ptzxset_bg")));
    ivSpliter_->setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor::fromRgbF(0.5, 0.5, 0.5));
    ivSpliter_->setPalette(grey);
    connect(btnSetting_, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a tile without a target ignores the click.
        if (setting_)
            setting_(tag_);
    });
    connect(btnLocation_, &QAbstractButton::clicked, this, [this] {
        if (location_)
            location_(tag_);
    });
    setFace({});
    refreshTexts();
}

void UIPTZLocationNote::refreshTexts()
{
    lblTitle_->setText(L("btnPTZXCall"));
    btnSetting_->setTitle(L("btnPTZXSet"));
}

void UIPTZLocationNote::setFace(const QImage &image)
{
    hasFace_ = !image.isNull();
    if (hasFace_) {
        ivFace_->setImage(image);
        ivFace_->setProperty("imageName", QString());
    } else {
        setImageNamed(ivFace_, QStringLiteral("ptzx_bg.png"));
    }
    lblTitle_->setVisible(!hasFace_);
}

void UIPTZLocationNote::setID(int number)
{
    lblID_->setText(QString::number(number));
}

void UIPTZLocationNote::resizeEvent(QResizeEvent *)
{
    const double w = width(), h = height();
    const QRectF face(2, 0.025 * h, 1.5 * 0.95 * h, 0.95 * h);
    ivFace_->setGeometry(face.toRect());
    const QSizeF t = face.size() * 0.98;
    lblTitle_->setGeometry(QRectF(face.center().x() - t.width() / 2, face.center().y() - t.height() / 2, t.width(),
                                  t.height())
                               .toRect());
    // At 320 by 100, r is 50 and the button spans x 245 to 295, leaving half its width free at the
    // right; the call area spans 0 to 245.
    const double r = std::min(0.75 * h, 50.0);
    const QRectF set(w - 1.5 * r, (h - r) / 2, r, r);
    btnSetting_->setGeometry(set.toRect());
    btnLocation_->setGeometry(QRectF(0, 0, set.x(), h).toRect());
    ivSpliter_->setGeometry(QRectF(0, h - 1, w, 1).toRect());
    lblID_->setGeometry(QRectF(face.x(), face.y(), face.width() / 4, face.height() / 4).toRect());
    lblID_->raise();
    // Above the picture and the number, so that clicks on them reach the call area.
    btnLocation_->raise();
    btnSetting_->raise();
}
