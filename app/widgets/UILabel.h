// A text view in the manner of the phone toolkit's label: text, font,
// colour, alignment, and a font that can shrink so the whole text fits.
// Buttons use it as their title label. Owned by its Qt parent; main thread
// only.
//
// One rule for every label of every screen: a text is drawn whole at its
// own size where it can be. A text wider than the label goes on a second
// (third...) line, broken between words, when the label is tall enough for
// those lines at the full size; only a text that still does not fit shrinks
// (when the label may shrink), on one line; at the smallest size the lines
// the height holds are tried again, and only what does not fit them ends in
// an ellipsis. A screen gives a long text room by making its label tall
// enough for two lines, or wide enough for one.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class UILabel : public QWidget {
    Q_OBJECT
    // What is drawn now, for tests that check every text of a screen.
    Q_PROPERTY(QString wqText READ text)
    Q_PROPERTY(bool wqTextElided READ isElided)
    Q_PROPERTY(int wqPixelSize READ pixelSize)
    Q_PROPERTY(int wqDrawnPixelSize READ drawnPixelSize)
    Q_PROPERTY(QRect wqTextRect READ textRect)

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
    // When on, a text that fits neither one line (less kSideAir at each
    // side) nor the lines the label's height holds is drawn in a smaller
    // font, down to minimumScaleFactor of the full size, but never below
    // kReadablePixelSize (nor, for a smaller font, below its own size);
    // what still does not fit ends with an ellipsis.
    void setAdjustsFontSizeToFitWidth(bool on);
    bool adjustsFontSizeToFitWidth() const { return adjusts_; }
    void setMinimumScaleFactor(double factor);

    // The font the text is drawn with at the current size.
    QFont effectiveFont() const;
    // The lines drawn at the current size (one, unless the text wraps).
    QStringList drawnLines() const;
    // Whether the text drawn ends in an ellipsis it was not given.
    bool isElided() const;
    int pixelSize() const;
    int drawnPixelSize() const { return effectiveFont().pixelSize(); }
    // Where the drawn lines lie inside the label.
    QRect textRect() const;
    // One line at the full size.
    QSize sizeHint() const override;
    // The width another text would need here on one line at the full size
    // (a button whose title changes is laid out for the longest of them).
    int widthFor(const QString &text) const;
    // The height the whole text needs at the full size when it wraps at
    // the width (one line's when a word is wider than the width).
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Drawn {
        QFont font;
        QStringList lines;
        bool elided = false;
    };
    Drawn drawn() const;

    QString text_;
    QFont font_;
    QColor color_ { Qt::black };
    Qt::Alignment alignment_ { Qt::AlignLeft | Qt::AlignVCenter };
    bool adjusts_ = false;
    double minimumScale_ = 0.0; // fraction of the full font size
};

// Builds a font of the system family at a pixel size (a point is a pixel).
QFont systemFontOfSize(double size);
