// Label that wraps, then shrinks, to show its whole text; see UILabel.h.
#include "app/widgets/UILabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

QFont systemFontOfSize(double size)
{
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

UILabel::UILabel(QWidget *parent)
    : QWidget(parent)
    , font_(systemFontOfSize(17))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void UILabel::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    update();
}

void UILabel::setFont(const QFont &font)
{
    font_ = font;
    update();
}

void UILabel::setTextColor(const QColor &color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

void UILabel::setTextAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    if (!(alignment_ & Qt::AlignVertical_Mask))
        alignment_ |= Qt::AlignVCenter;
    update();
}

void UILabel::setAdjustsFontSizeToFitWidth(bool on)
{
    adjusts_ = on;
    update();
}

void UILabel::setMinimumScaleFactor(double factor)
{
    minimumScale_ = std::clamp(factor, 0.0, 1.0);
    update();
}

namespace {

// The text broken between words into lines no wider than the width; empty
// when a line cannot be made that narrow (a word wider than the width).
// Texts without spaces (Chinese) break between their characters.
QStringList wrapped(const QString &original, const QFont &font, double width)
{
    // A number keeps its unit on its line ("10" and "秒" of "时长 10秒"):
    // a word joiner between a digit and a letter right after it forbids
    // the break that Chinese text would allow there. It draws nothing and
    // is taken out of the lines again.
    const QChar joiner(0x2060);
    QString text;
    text.reserve(original.size());
    for (qsizetype i = 0; i < original.size(); ++i) {
        text += original[i];
        if (original[i].isDigit() && i + 1 < original.size() && original[i + 1].isLetter())
            text += joiner;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (line.naturalTextWidth() > width + 0.01) {
            lines.clear();
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).remove(joiner).trimmed();
    }
    layout.endLayout();
    return lines;
}

// How many lines of the font the height holds (at least one).
int linesIn(double height, const QFontMetricsF &metrics)
{
    if (height < metrics.height() + metrics.lineSpacing())
        return 1;
    return 1 + int(std::floor((height - metrics.height()) / metrics.lineSpacing()));
}

} // namespace

int UILabel::pixelSize() const
{
    return font_.pixelSize() > 0 ? font_.pixelSize() : int(std::lround(QFontMetricsF(font_).height()));
}

UILabel::Drawn UILabel::drawn() const
{
    Drawn out { font_, { text_ }, false };
    if (text_.isEmpty() || width() <= 0)
        return out;
    // A shrinking text keeps a little air at its sides: titles of buttons
    // side by side ("安装方式" beside "视图模式") must not read as one.
    const double room = adjusts_ ? std::max(1.0, width() - 2.0 * kSideAir) : double(width());
    const double full = pixelSize();
    // However small the scale factor, text stays readable: below the floor
    // it elides instead of shrinking further.
    const double smallest = adjusts_
        ? std::max({ 1.0, full * minimumScale_, std::min(full, double(kReadablePixelSize)) })
        : full;
    QString text = text_;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const bool oneLine = !text.contains(QChar::LineSeparator);
    // One line at the full size, else the lines the height holds at the
    // full size; else one line at a smaller size, down to the smallest,
    // where the lines the height holds are tried last.
    for (int size = int(full); size >= int(smallest); --size) {
        QFont font = font_;
        if (size != int(full))
            font.setPixelSize(size);
        const QFontMetricsF metrics(font);
        if (oneLine && metrics.horizontalAdvance(text) <= room) {
            out.font = font;
            return out;
        }
        const int lines = linesIn(height(), metrics);
        const bool mayWrap = size == int(full) || size == int(smallest) || !oneLine;
        if (mayWrap && (lines >= 2 || !oneLine)) {
            const QStringList broken = wrapped(text, font, room);
            if (!broken.isEmpty() && broken.size() <= lines) {
                out.font = font;
                out.lines = broken;
                return out;
            }
        }
    }
    // Too long even at the smallest size: the lines that fit, the last one
    // ending in an ellipsis over the rest.
    out.font = font_;
    if (int(smallest) != int(full))
        out.font.setPixelSize(int(smallest));
    const QFontMetricsF metrics(out.font);
    const int lines = linesIn(height(), metrics);
    QStringList broken = lines >= 2 ? wrapped(text, out.font, room) : QStringList();
    if (broken.size() >= 2) {
        QString rest = broken.mid(lines - 1).join(QLatin1Char(' '));
        broken = broken.mid(0, lines - 1);
        broken << metrics.elidedText(rest, Qt::ElideRight, width());
        out.lines = broken;
        out.elided = true;
    } else {
        QString line = text;
        line.replace(QChar::LineSeparator, QLatin1Char(' '));
        out.lines = { metrics.elidedText(line, Qt::ElideRight, width()) };
        out.elided = out.lines.first() != line;
    }
    return out;
}

QFont UILabel::effectiveFont() const
{
    return drawn().font;
}

QStringList UILabel::drawnLines() const
{
    return drawn().lines;
}

bool UILabel::isElided() const
{
    return drawn().elided;
}

QSize UILabel::sizeHint() const
{
    return QSize(widthFor(text_), int(std::ceil(QFontMetricsF(font_).height())));
}

int UILabel::widthFor(const QString &text) const
{
    // A label that shrinks its text to fit keeps air at its sides, so its
    // text whole at full size needs that air too (a button lays its title
    // out at this size: without it the title would shrink for no reason).
    const double air = adjusts_ && !text.isEmpty() ? 2.0 * kSideAir : 0.0;
    return int(std::ceil(QFontMetricsF(font_).horizontalAdvance(text) + air));
}

QRect UILabel::textRect() const
{
    if (text_.isEmpty())
        return {};
    const Drawn d = drawn();
    const QFontMetricsF metrics(d.font);
    double widest = 0;
    for (const QString &line : d.lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    widest = std::min(widest, double(width()));
    const double block = (d.lines.size() - 1) * metrics.lineSpacing() + metrics.height();
    double left = 0;
    if (alignment_ & Qt::AlignRight)
        left = width() - widest;
    else if (alignment_ & Qt::AlignHCenter)
        left = (width() - widest) / 2;
    double top = (height() - block) / 2;
    if (alignment_ & Qt::AlignTop)
        top = 0;
    else if (alignment_ & Qt::AlignBottom)
        top = height() - block;
    return QRectF(left, top, widest, block).toAlignedRect();
}

int UILabel::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font_);
    QString text = text_;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const qsizetype lines = text.isEmpty() ? 1 : std::max<qsizetype>(1, wrapped(text, font_, width).size());
    return int(std::ceil((lines - 1) * metrics.lineSpacing() + metrics.height()));
}

void UILabel::paintEvent(QPaintEvent *)
{
    if (text_.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Drawn d = drawn();
    painter.setFont(d.font);
    painter.setPen(color_);
    if (d.lines.size() == 1) {
        painter.drawText(rect(), int(alignment_) | Qt::TextSingleLine, d.lines.first());
        return;
    }
    const QFontMetricsF metrics(d.font);
    const double block = (d.lines.size() - 1) * metrics.lineSpacing() + metrics.height();
    double top = 0;
    if (alignment_ & Qt::AlignBottom)
        top = height() - block;
    else if (!(alignment_ & Qt::AlignTop))
        top = (height() - block) / 2;
    const int horizontal = int(alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine;
    for (int i = 0; i < d.lines.size(); ++i)
        painter.drawText(QRectF(0, top + i * metrics.lineSpacing(), width(), metrics.height()), horizontal, d.lines[i]);
}
