// A view that shows one picture, scaled to fill its frame or to fit inside
// it with its aspect kept. Buttons use it as their image view. Owned by its
// Qt parent; main thread only.
#pragma once

#include <QImage>
#include <QWidget>

class UIImageView : public QWidget {
    Q_OBJECT
    // Where a picture is drawn (empty without one), for tests that look
    // for texts under pictures.
    Q_PROPERTY(QRect wqImageRect READ drawnImageRect)
    Q_PROPERTY(QImage wqImage READ image)

public:
    enum class ContentMode { ScaleToFill, ScaleAspectFit, Center };

    explicit UIImageView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    QImage image() const { return image_; }
    void setContentMode(ContentMode mode);
    ContentMode contentMode() const { return mode_; }
    // Where the picture lands inside the view at the current size.
    QRectF imageRect() const;
    QRect drawnImageRect() const { return image_.isNull() || isHidden() ? QRect() : imageRect().toAlignedRect(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage image_;
    ContentMode mode_ = ContentMode::ScaleToFill;
};
