// Text fitted into a box; see FittedText.h.
#include "app/widgets/FittedText.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Broken {
    QStringList lines;
    std::vector<int> starts; // where each line starts in the text
};

// The text broken into lines no wider than the width: at word boundaries,
// inside a word only when it is wider than the line (and anywhere in texts
// without spaces, such as Chinese).
Broken breakLines(const QString &text, const QFont &font, double width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    Broken out;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Offsets into the untrimmed text, so fitText() can pick up the remaining text exactly
        // where a line began.
        out.starts.push_back(line.textStart());
        out.lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

double heightOf(int lines, const QFontMetricsF &metrics)
{
    // Full spacing between lines, but only the font height for the last: 3 lines with spacing 20
    // and height 18 take 58.
    return lines <= 0 ? 0 : (lines - 1) * metrics.lineSpacing() + metrics.height();
}

int pixelSizeOf(const QFont &font)
{
    // QFont reports -1 when its size was set in points; QFontInfo then gives the pixel size really
    // used.
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

} // namespace

FittedText fitText(const QString &text, const QFont &font, const QSizeF &box, int minimumPixelSize)
{
    QString t = text;
    // QTextLayout breaks lines at the line separator, not at a newline character. One character
    // replaces one, so the text keeps its length.
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const double width = std::max(1.0, box.width());
    const int largest = pixelSizeOf(font);
    // Never above the font's own size, so the loop below runs at least once and fills the font and
    // the lines used after it. A 10 pixel font with a minimum of 12 is tried at 10 only.
    const int smallest = std::min(largest, std::max(1, minimumPixelSize));
    FittedText out;
    Broken broken;
    for (int size = largest; size >= smallest; --size) {
        out.font = font;
        out.font.setPixelSize(size);
        broken = breakLines(t, out.font, width);
        const QFontMetricsF metrics(out.font);
        out.lineSpacing = metrics.lineSpacing();
        out.height = heightOf(int(broken.lines.size()), metrics);
        out.lines = broken.lines;
        if (out.height <= box.height())
            return out;
    }
    // Even the smallest size does not fit: keep the lines that do (at least
    // one) and end the last with an ellipsis over the rest of the text.
    const QFontMetricsF metrics(out.font);
    // The first line needs the font height and each further one the spacing: box 60, height 18 and
    // spacing 20 give floor(2.1) + 1 = 3 lines. A box lower than one line still gets 1.
    const int room = std::max(1, int(std::floor((box.height() - metrics.height()) / metrics.lineSpacing())) + 1);
    // Holds for a single line in a box that is too low: no text is left over, so it is returned
    // whole and not marked as elided.
    if (room >= int(broken.lines.size()))
        return out;
    // With room for 3 lines, the first two stay as broken and the text from the start of the third
    // to the very end goes into the elided one. Separators become spaces because that text is
    // drawn as one line.
    QString rest = t.mid(broken.starts[size_t(room - 1)]);
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    out.lines = broken.lines.mid(0, room - 1);
    out.lines << metrics.elidedText(rest.simplified(), Qt::ElideRight, width);
    out.height = heightOf(room, metrics);
    out.elided = true;
    return out;
}

void drawFittedText(QPainter &painter, const QRectF &box, const FittedText &fitted, Qt::Alignment alignment)
{
    painter.save();
    painter.setFont(fitted.font);
    // Centred vertically; text taller than the box starts at its top edge and runs over the
    // bottom.
    const double top = box.top() + std::max(0.0, (box.height() - fitted.height) / 2);
    // The vertical part of the alignment is dropped, since top already holds the centring and each
    // row is placed from there.
    const Qt::Alignment horizontal = (alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
    for (int i = 0; i < fitted.lines.size(); ++i) {
        const QRectF row(box.left(), top + i * fitted.lineSpacing, box.width(), fitted.lineSpacing);
        painter.drawText(row, int(horizontal), fitted.lines[i]);
    }
    painter.restore();
}

FittedLabel::FittedLabel(QWidget *parent)
    : QLabel(parent)
{
}

void FittedLabel::setTextColor(const QColor &color)
{
    textColor_ = color;
    update();
}

int FittedLabel::pixelSize() const
{
    return pixelSizeOf(font());
}

QRect FittedLabel::textRect() const
{
    if (text().isEmpty())
        return {};
    const FittedText f = fitted();
    const QFontMetricsF metrics(f.font);
    const QRectF box(contentsRect());
    double widest = 0;
    for (const QString &line : f.lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // A line can measure wider than the box, for example when the box is narrower than one
    // character; the cap keeps left from falling outside the box.
    widest = std::min(widest, box.width());
    double left = box.left();
    if (alignment() & Qt::AlignRight)
        left = box.right() - widest;
    else if (alignment() & Qt::AlignHCenter)
        left = box.left() + (box.width() - widest) / 2;
    // The same formula as in drawFittedText(); the two must stay alike for this rectangle to match
    // the painted text.
    const double top = box.top() + std::max(0.0, (box.height() - f.height) / 2);
    return QRectF(left, top, widest, std::min(f.height, box.height())).toAlignedRect();
}

FittedText FittedLabel::fitted() const
{
    // Fitted anew on each call, so painting and textRect() both follow the current text, font and
    // size without a cache to reset.
    return fitText(text(), font(), contentsRect().size());
}

void FittedLabel::paintEvent(QPaintEvent *)
{
    if (text().isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(textColor_);
    drawFittedText(painter, QRectF(contentsRect()), fitted(), alignment());
}
