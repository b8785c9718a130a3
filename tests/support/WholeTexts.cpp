
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QStyle>
#include <QTextDocument>
#include <QVariant>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace wqtest {

namespace {

// A widget in the order the screen paints it, with the part of the screen
// its ancestors let it draw on (in the screen's coordinates).
struct Painted {
    const QWidget *widget;
    QRect clip; // every ancestor's area
    QRect sideClip; // the same, but a list's visible part only across
};

bool hasProperty(const QWidget *w, const char *name)
{
    return w->metaObject()->indexOfProperty(name) >= 0;
}

QString describe(const QWidget *w, const QString &text)
{
    QString name = w->objectName();
    if (name.isEmpty())
        for (const QWidget *p = w->parentWidget(); p && name.isEmpty(); p = p->parentWidget())
            name = p->objectName().isEmpty() ? QString() : QStringLiteral("in ") + p->objectName();
    return QStringLiteral("%1 %2 \"%3\"").arg(QString::fromLatin1(w->metaObject()->className()), name, text);
}

// A scrolling list, or its visible part.
bool isListViewport(const QWidget *w)
{
    return w->objectName() == QLatin1String("qt_scrollarea_viewport") || qobject_cast<const QAbstractScrollArea *>(w);
}

// The screen's widgets in paint order: a parent before its children, a
// child before the ones raised above it.
void collect(const QWidget *screen, const QWidget *w, const QRect &clip, const QRect &sideClip,
    std::vector<Painted> &out)
{
    for (QObject *child : w->children()) {
        auto *c = qobject_cast<QWidget *>(child);
        if (!c || c->isWindow() || c->isHidden() || c->width() <= 0 || c->height() <= 0)
            continue;
        out.push_back({ c, clip, sideClip });
        const QRect area(c->mapTo(screen, QPoint(0, 0)), c->size());
        // Inside a list rows scroll out of sight at the top and the bottom,
        // under its edges and those of every view around it; only the
        // sides cut them.
        QRect side = sideClip.intersected(area);
        if (isListViewport(c)) {
            const QRect across = sideClip.intersected(QRect(area.left(), sideClip.top(), area.width(), sideClip.height()));
            side = QRect(across.left(), -100000, across.width(), 200000);
        }
        collect(screen, c, clip.intersected(area), side, out);
    }
}

bool named(const QWidget *w, const QString &text, const std::string &name)
{
    const QString n = QString::fromStdString(name);
    return w->objectName() == n || text == n;
}

// Named as one of a kind: also by the view whose title it is (a button's,
// the talk control's).
bool namedInKind(const QWidget *w, const QString &text, const std::string &name)
{
    const QWidget *owner = w->parentWidget();
    return named(w, text, name) || (owner && owner->objectName() == QString::fromStdString(name));
}

// The pixel size a widget's font draws at.
int fontPixels(const QFont &font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : int(std::lround(QFontMetricsF(font).height()));
}

// The rectangle a plain label's text takes, in its own coordinates, and
// whether the text fits its box.
QRect plainLabelText(const QLabel *label, bool *fits)
{
    const QRect box = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
        -label->margin());
    const QFontMetrics metrics(label->font());
    // A label with a buddy shows its "&" as the underline of the next
    // letter (Qt's own dialogs: "File &name"), not as a character.
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0)
        | (label->buddy() ? Qt::TextShowMnemonic : 0);
    const QRect needed = metrics.boundingRect(box, flags, label->text());
    *fits = needed.width() <= box.width() + 1 && needed.height() <= box.height() + 1;
    return needed.intersected(box);
}

// The part of a picture that is not see-through, in the view's coordinates.
QRect opaquePart(const QWidget *view)
{
    const QRect drawn = view->property("wqImageRect").toRect();
    const QImage image = view->property("wqImage").value<QImage>();
    if (drawn.isEmpty() || image.isNull())
        return {};
    const QImage a = image.convertToFormat(QImage::Format_ARGB32);
    int left = a.width(), right = -1, top = a.height(), bottom = -1;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (qAlpha(line[x]) < 64)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return {};
    const double sx = double(drawn.width()) / a.width();
    const double sy = double(drawn.height()) / a.height();
    return QRectF(drawn.left() + left * sx, drawn.top() + top * sy, (right - left + 1) * sx, (bottom - top + 1) * sy)
        .toRect();
}

} // namespace

std::vector<std::string> textFaults(const QWidget *screen, const TextRules &rules)
{
    std::vector<Painted> painted;
    collect(screen, screen, screen->rect(), screen->rect(), painted);
    // What a layer over the whole screen (a presented screen, an alert's
    // dimming, a chooser's backdrop) lies on is not for reading now: only
    // the last such layer and what is painted after it count.
    size_t from = 0;
    for (size_t i = 0; i < painted.size(); ++i) {
        const QWidget *w = painted[i].widget;
        const QRect shown = QRect(w->mapTo(screen, QPoint(0, 0)), w->size()).intersected(painted[i].clip);
        if (shown.contains(screen->rect()))
            from = i;
    }

    struct Text {
        size_t order;
        QRect rect; // screen coordinates
        QString what;
        QStringList problems;
    };
    std::vector<Text> texts;
    auto skipped = [&](const QWidget *w, const QString &text) {
        return std::any_of(rules.skip.begin(), rules.skip.end(), [&](const std::string &n) { return named(w, text, n); });
    };

    // Per kind, each text found: its description and drawn size; per
    // label named, whether it was found.
    std::vector<std::vector<std::pair<QString, int>>> kindSizes(rules.oneSize.size());
    std::vector<std::vector<bool>> kindFound;
    for (const TextRules::OneSize &kind : rules.oneSize)
        kindFound.emplace_back(kind.labels.size(), false);
    auto noteKind = [&](const QWidget *w, const QString &text, int pixels) {
        for (size_t k = 0; k < rules.oneSize.size(); ++k) {
            const auto &labels = rules.oneSize[k].labels;
            bool member = false;
            for (size_t l = 0; l < labels.size(); ++l)
                if (namedInKind(w, text, labels[l]))
                    member = kindFound[k][l] = true;
            if (member)
                kindSizes[k].emplace_back(describe(w, text), pixels);
        }
    };

    for (size_t i = from; i < painted.size(); ++i) {
        const QWidget *w = painted[i].widget;
        QString text;
        QStringList problems;
        QRect local; // where the text is drawn, in the widget
        if (hasProperty(w, "wqTextElided")) {
            text = w->property("wqText").toString();
            if (text.isEmpty() || skipped(w, text))
                continue;
            noteKind(w, text, w->property("wqDrawnPixelSize").toInt());
            local = w->property("wqTextRect").toRect();
            if (w->property("wqTextElided").toBool())
                problems << QStringLiteral("ends in an ellipsis");
            const int own = w->property("wqPixelSize").toInt();
            const int drawn = w->property("wqDrawnPixelSize").toInt();
            if (drawn < own) {
                const auto allowed = std::find_if(rules.mayShrink.begin(), rules.mayShrink.end(),
                    [&](const TextRules::MayShrink &m) { return named(w, text, m.label); });
                if (allowed == rules.mayShrink.end() || drawn < allowed->smallest)
                    problems << QStringLiteral("shrunk from %1 to %2 pixels").arg(own).arg(drawn);
            }
        } else if (auto *label = qobject_cast<const QLabel *>(w)) {
            text = label->text();
            if (text.isEmpty() || label->textFormat() == Qt::RichText
                || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)) || skipped(w, text))
                continue;
            noteKind(w, text, fontPixels(label->font()));
            bool fits = true;
            local = plainLabelText(label, &fits);
            if (!fits)
                problems << QStringLiteral("cut at its box");
        } else if (auto *field = qobject_cast<const QLineEdit *>(w)) {
            text = field->placeholderText();
            if (!field->text().isEmpty() || text.isEmpty() || skipped(w, text))
                continue;
            noteKind(w, text, fontPixels(field->font()));
            const int frame = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) : 0;
            const QMargins m = field->textMargins();
            const QRect box = field->contentsRect().adjusted(frame + m.left() + 2, 0, -(frame + m.right() + 2), 0);
            const int advance = QFontMetrics(field->font()).horizontalAdvance(text);
            if (advance > box.width())
                problems << QStringLiteral("placeholder cut (%1 of %2 pixels)").arg(box.width()).arg(advance);
            local = QRect(box.left(), box.top(), std::min(advance, box.width()), box.height());
        } else if (auto *button = qobject_cast<const QAbstractButton *>(w)) {
            text = button->text();
            if (text.isEmpty() || skipped(w, text))
                continue;
            noteKind(w, text, fontPixels(button->font()));
            local = button->rect();
            if (QFontMetrics(button->font()).horizontalAdvance(text) > button->width())
                problems << QStringLiteral("cut at its button");
        } else {
            continue;
        }
        if (local.isEmpty())
            continue;
        const QRect rect(w->mapTo(screen, local.topLeft()), local.size());
        // Clipped by a view that holds it across (1 pixel of slack for
        // rounding); up and down only a list's scrolling hides it.
        if (!painted[i].sideClip.adjusted(-1, -1, 1, 1).contains(rect))
            problems << QStringLiteral("runs past the edge of the view that holds it");
        texts.push_back({ i, rect, text, problems });
    }

    auto opensOver = [&](const QWidget *over) {
        for (const QWidget *v = over; v && v != screen; v = v->parentWidget())
            if (std::any_of(rules.mayLieOver.begin(), rules.mayLieOver.end(),
                    [&](const std::string &n) { return v->objectName() == QString::fromStdString(n); }))
                return true;
        return false;
    };

    // What lies over a text: a picture, a filled view or another text
    // painted later. A text wholly under one (a page behind the page shown,
    // a row scrolled out of sight) is not on screen and not judged; one
    // partly under it is covered.
    std::vector<std::string> faults;
    for (size_t k = 0; k < rules.oneSize.size(); ++k) {
        const TextRules::OneSize &kind = rules.oneSize[k];
        for (size_t l = 0; l < kind.labels.size(); ++l)
            if (!kindFound[k][l])
                faults.push_back(kind.kind + ": \"" + kind.labels[l] + "\" is not on the screen");
        const int size = kind.pixels ? kind.pixels : kindSizes[k].empty() ? 0 : kindSizes[k].front().second;
        for (const auto &[what, pixels] : kindSizes[k])
            if (pixels != size)
                faults.push_back((what + QStringLiteral(": %1 pixels, where the %2 are %3").arg(pixels)
                        .arg(QString::fromStdString(kind.kind)).arg(size)).toStdString());
    }
    for (const Text &t : texts) {
        const QWidget *w = painted[t.order].widget;
        const QRect seen = t.rect.intersected(painted[t.order].clip);
        if (seen.isEmpty())
            continue;
        bool hidden = false;
        QStringList problems = t.problems;
        for (size_t j = t.order + 1; j < painted.size() && !hidden; ++j) {
            const QWidget *over = painted[j].widget;
            if (over->isAncestorOf(w) || w->isAncestorOf(over) || opensOver(over))
                continue;
            QRect cover;
            bool isText = false;
            if (hasProperty(over, "wqImageRect")) {
                const QRect opaque = opaquePart(over);
                if (!opaque.isEmpty())
                    cover = QRect(over->mapTo(screen, opaque.topLeft()), opaque.size());
            } else if (over->autoFillBackground() && over->palette().color(over->backgroundRole()).alpha() > 128) {
                cover = QRect(over->mapTo(screen, QPoint(0, 0)), over->size());
            } else {
                const auto other = std::find_if(texts.begin(), texts.end(), [&](const Text &o) { return o.order == j; });
                if (other != texts.end())
                    cover = other->rect;
                isText = true;
            }
            cover = cover.intersected(painted[j].clip);
            // Words over words are never right, whole or in part.
            if (!isText && cover.contains(seen)) {
                hidden = true;
            } else {
                const QRect hit = cover.intersected(seen);
                if (hit.width() > 2 && hit.height() > 2)
                    problems << describe(over, isText ? over->property("wqText").toString() : QString())
                            + QStringLiteral(" lies over part of it");
            }
        }
        if (hidden)
            continue;
        for (const QString &problem : problems)
            faults.push_back((describe(w, t.what) + QStringLiteral(": ") + problem).toStdString());
    }
    return faults;
}

std::string saveScreenPicture(QWidget *screen, const std::string &name, const TextRules &rules)
{
    const std::string path = saveWidgetPicture(screen, name);
    if (!screen)
        return path;
    const std::vector<std::string> faults = textFaults(screen, rules);
    std::string all;
    for (const std::string &f : faults)
        all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << "texts not drawn whole in picture " << name << ":" << all;
    return path;
}

} // namespace wqtest
