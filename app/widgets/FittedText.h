// Text drawn whole inside a box: word-wrapped lines at the largest pixel
// size, from the font's own down to a minimum, whose lines all fit the box;
// when even the minimum does not fit, the lines that fit are kept and the
// last of them ends in an ellipsis. Never a line cut through its glyphs.
//
// Used by the HUD's label and the alert card's message, whose boxes are
// fixed while the texts come from the string tables in any language.
// Main thread only (fonts).
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;

struct FittedText {
    static constexpr int kMinimumPixelSize = 10;

    QFont font; // the size the lines were broken at
    QStringList lines; // as drawn, top to bottom
    double lineSpacing = 0; // from one line's top to the next, pixels
    double height = 0; // of all lines, pixels
    bool elided = false; // the text did not fit at the minimum size
};

FittedText fitText(const QString &text, const QFont &font, const QSizeF &box,
    int minimumPixelSize = FittedText::kMinimumPixelSize);

// Draws the lines centred vertically in the box, each aligned horizontally
// as `alignment` says, with the painter's pen.
void drawFittedText(QPainter &painter, const QRectF &box, const FittedText &fitted, Qt::Alignment alignment);

// A label whose text is drawn fitted into its contents rectangle. text(),
// font() and alignment() stay the label's own; fitted() tells what is drawn.
class FittedLabel : public QLabel {
    Q_OBJECT
    // What is drawn now, for tests that check every text of a screen.
    Q_PROPERTY(bool wqTextElided READ isElided)
    Q_PROPERTY(int wqPixelSize READ pixelSize)
    Q_PROPERTY(int wqDrawnPixelSize READ drawnPixelSize)
    Q_PROPERTY(QString wqText READ text)
    Q_PROPERTY(QRect wqTextRect READ textRect)

public:
    explicit FittedLabel(QWidget *parent = nullptr);

    void setTextColor(const QColor &color);
    QColor textColor() const { return textColor_; }
    FittedText fitted() const;
    bool isElided() const { return fitted().elided; }
    int pixelSize() const;
    int drawnPixelSize() const { return fitted().font.pixelSize(); }
    // Where the drawn lines lie inside the label.
    QRect textRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor textColor_ { Qt::black };
};
