// A one-line text view in the manner of the phone toolkit's label: text,
// font, colour, alignment, and a font that can shrink so the whole text fits
// the width. Buttons use it as their title label. Owned by its Qt parent;
// main thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class UILabel : public QWidget {
    Q_OBJECT

public:
    // The smallest size a shrinking text is drawn at, pixels.
    static constexpr int kReadablePixelSize = 11;
    // Points kept free at each side of a text that had to shrink.
    static constexpr int kSideAir = 3;

    explicit UILabel(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return text_; }
    // The font at its full size; sizes are pixel sizes (a point is a pixel).
    void setFont(const QFont &font);
    QFont font() const { return font_; }
    void setTextColor(const QColor &color);
    QColor textColor() const { return color_; }
    void setTextAlignment(Qt::Alignment alignment);
    Qt::Alignment textAlignment() const { return alignment_; }
    // When on, a text wider than the label (less kSideAir at each side) is
    // drawn in a smaller font, down
    // to minimumScaleFactor of the full size, but never below
    // kReadablePixelSize (nor, for a smaller font, below its own size);
    // what still does not fit is cut off at the end with an ellipsis.
    void setAdjustsFontSizeToFitWidth(bool on);
    bool adjustsFontSizeToFitWidth() const { return adjusts_; }
    void setMinimumScaleFactor(double factor);

    // The font the text is drawn with at the current width.
    QFont effectiveFont() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    QFont font_;
    QColor color_ { Qt::black };
    Qt::Alignment alignment_ { Qt::AlignLeft | Qt::AlignVCenter };
    bool adjusts_ = false;
    double minimumScale_ = 0.0; // fraction of the full font size
};

// Builds a font of the system family at a pixel size (a point is a pixel).
QFont systemFontOfSize(double size);
