// The product banner: one picture across the banner's whole size, the first
// product's (when it has one), or the default picture "adBg" while the list
// is empty. Products are records added and removed by the owner; the banner
// shows one picture and does not rotate them (startAnimate does nothing;
// doTransAnimate, which nothing calls, fades the picture in over 0.8 s).
// Owned by its Qt parent; main thread only.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class UIImageView;

struct NSWQProductAd {
    QImage image;
    QString strName;
    QString strLink;
};

class UIWQAdView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTransitionMs = 800;

    explicit UIWQAdView(QWidget *parent = nullptr);

    // Takes the frame, then shows the picture for it.
    void setFrame(const QRect &frame);
    void refreahView();

    void addProduct(std::shared_ptr<NSWQProductAd> product);
    // Removes that record (not an equal one).
    void removeProduct(const std::shared_ptr<NSWQProductAd> &product);
    // Indexes outside the list are ignored.
    void removeProductAtIndex(int index);
    void removeAll();
    const std::vector<std::shared_ptr<NSWQProductAd>> &products() const { return products_; }

    void startAnimate() { }
    void stopAnimate();
    bool isAnimating() const { return animating_; }
    int animationGeneration() const { return animationGeneration_; }
    void doTransAnimate();

    UIImageView *imageView() const { return imageView_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    UIImageView *imageView_ = nullptr;
    std::vector<std::shared_ptr<NSWQProductAd>> products_;
    int firstIndex_ = 0;
    bool animating_ = false;
    int animationGeneration_ = 0;
};
