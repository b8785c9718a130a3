/*
 * Chooses the picture for the banner and stretches its view over the whole widget. Adding or
 * removing products changes only the list; the picture follows at the next refreahView(), which
 * setFrame() and each resize event run. That step takes the default picture for an empty list,
 * else the image of the product at firstIndex_. The fade works on the image view alone and reads
 * neither the list nor the index.
 */
#include "app/widgets/UIWQAdView.h"

#include "app/widgets/ImageLoader.h"
#include "app/widgets/UIImageView.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

#include <algorithm>

UIWQAdView::UIWQAdView(QWidget *parent) : QWidget(parent), imageView_(new UIImageView(this))
{
    setObjectName(QStringLiteral("UIWQAdView"));
    imageView_->setObjectName(QStringLiteral("imageView"));
    products_.reserve(5);
}

void UIWQAdView::setFrame(const QRect &frame)
{
    setGeometry(frame);
    refreahView();
}

void UIWQAdView::resizeEvent(QResizeEvent *)
{
    refreahView();
}

void UIWQAdView::refreahView()
{
    imageView_->setGeometry(rect());
    if (products_.empty()) {
        imageView_->setImage(ImageLoader::imageNamed(QStringLiteral("adBg.jpg")));
        imageView_->show();
        return;
    }
    // A first product whose image is still null changes nothing: the view keeps the picture it
    // last had, which may be the default one.
    if (firstIndex_ >= 0 && size_t(firstIndex_) < products_.size() && !products_[size_t(firstIndex_)]->image.isNull())
        imageView_->setImage(products_[size_t(firstIndex_)]->image);
}

void UIWQAdView::addProduct(std::shared_ptr<NSWQProductAd> product)
{
    if (product)
        products_.push_back(std::move(product));
}

void UIWQAdView::removeProduct(const std::shared_ptr<NSWQProductAd> &product)
{
    // Compares pointers, so a record that was added twice loses both places.
    products_.erase(std::remove(products_.begin(), products_.end(), product), products_.end());
}

void UIWQAdView::removeProductAtIndex(int index)
{
    if (index >= 0 && size_t(index) < products_.size())
        products_.erase(products_.begin() + index);
}

void UIWQAdView::removeAll()
{
    products_.clear();
    firstIndex_ = 0;
}

void UIWQAdView::stopAnimate()
{
    ++animationGeneration_;
    animating_ = false;
}

void UIWQAdView::doTransAnimate()
{
    auto *fade = new QGraphicsOpacityEffect(imageView_);
    fade->setOpacity(0);
    imageView_->setGraphicsEffect(fade);
    // No start value is set, so the fade begins at the effect's current opacity, the 0 given
    // above.
    auto *animation = new QPropertyAnimation(fade, "opacity", imageView_);
    animation->setDuration(kTransitionMs);
    animation->setEndValue(1.0);
    // The end state stays: the picture fully shown.
    connect(animation, &QPropertyAnimation::finished, imageView_, [view = imageView_] { view->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
