// Pop-up menu content: the list and styled layouts of the entries and the
// gradient pictures they use; see UIWQMenuView.h.
#include "app/widgets/UIWQMenuView.h"

#include "WQSDK/connect/WQDevice.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/UIWQMenu.h"
#include "app/widgets/ViewLayout.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// Turns the menu's entries into widgets for the bubble. Both builders follow the same path: delete
// the old children, measure the titles, derive one size W by H shared by all entries, then create
// the entry views while a running y or x places them. Within an entry the button comes first, so
// the title and picture lie above it. The builders return the content without storing it in
// contentView_, which clearing has set to null, so the caller has to keep it. The styled builder
// also reads fitWidth_, which must be set beforehand. The gradient functions draw the highlight
// and the separator line at the screen's pixel density.
QRect rounded(const QRectF &r)
{
    return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
        int(std::lround(r.height())));
}

// One-line size of a title in the font, whole points up (an empty title
// measures nothing).
QSizeF measure(const QString &title, const QFont &font)
{
    if (title.isEmpty())
        return QSizeF(0, 0);
    const QFontMetricsF metrics(font);
    return QSizeF(std::ceil(metrics.horizontalAdvance(title)), std::ceil(metrics.height()));
}

// Maps an entry's alignment number to Qt flags: 1 is centred, 2 is right, and every other value
// falls back to left. The vertical part is centred in all cases.
Qt::Alignment alignmentOf(int64_t alignment)
{
    switch (alignment) {
    case 1:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case 2:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

QFont boldFont(double size)
{
    QFont font = systemFontOfSize(size);
    font.setBold(true);
    return font;
}

// The red dot on a styled entry with unread alarm messages.
class MenuBadge : public QWidget {
public:
    explicit MenuBadge(QWidget *parent)
        : QWidget(parent)
    {
        // The badge is created after the button and lies above it. Without this attribute a tap on
        // the dot would go to the badge and its parents, not to the button, which is a sibling.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 0, 0));
        // With the 8 by 8 geometry the styled layout gives it, a radius of 4 makes the rectangle a
        // full circle.
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
};

// A plain coloured view (the styled layout's separators).
class MenuBar : public QWidget {
public:
    MenuBar(QWidget *parent, QColor color)
        : QWidget(parent)
        , color_(color)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};

UILabel *makeTitleLabel(QWidget *parent, const QRectF &frame, const QString &text, const QFont &font,
    const UIWQMenuItem &item)
{
    auto *label = new UILabel(parent);
    label->setGeometry(rounded(frame));
    label->setText(text);
    label->setFont(font);
    label->setTextAlignment(alignmentOf(item.alignment));
    label->setTextColor(item.foreColor.isValid() ? item.foreColor : QColor(Qt::black));
    return label;
}

} // namespace

// The two pointers lead into the children about to go, so they are reset first. Only direct child
// widgets are deleted, and their labels, buttons and pictures go with them. A running animation_
// survives because it is not a widget. Deletion is immediate, so this must not run inside an event
// handler of one of those children.
void UIWQMenuView::clearContent()
{
    titleLabel_ = nullptr;
    contentView_ = nullptr;
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete child;
}

// A font set on UIWQMenu wins over the layout's default, in both layouts.
QFont UIWQMenuView::titleFontOr(const QFont &fallback) const
{
    const auto shared = UIWQMenu::titleFont();
    return shared ? *shared : fallback;
}

// The entry must already have its geometry, because the button copies its size. The index travels
// in the connection's lambda, and using this as the context object ends the connection when the
// menu view goes.
UIButton *UIWQMenuView::makeEntryButton(UIWQMenuEntryView *entry, int index, const QImage &highlight)
{
    auto *button = new UIButton(entry);
    button->setGeometry(QRect(QPoint(0, 0), entry->size()));
    button->setBackgroundImage(highlight, UIButton::State::Highlighted);
    entry->button = button;
    entry->tag = index;
    connect(button, &QAbstractButton::clicked, this, [this, index] { performAction(index); });
    return button;
}

// Builds the stacked list. For a title of 60 by 19 with a picture, the width is 60 + 40 + 42 = 142
// and the height max(19, 32) + 10 = 42. Two such entries lie at y 10 and 54, and the content
// becomes 142 by 106.
UIWQMenuContentView *UIWQMenuView::mkContentView()
{
    clearContent();
    if (menuItems_.empty())
        return nullptr;
    const QFont font = titleFontOr(boldFont(16));

    double maxW = 0;
    double maxH = 0;
    for (const auto &item : menuItems_) {
        const QSizeF size = measure(item->title, font);
        const double height = std::max(size.height(), 32.0) + 10;
        double width = size.width() + 40;
        // An enabled entry reserves the 42 point picture column even when it has no picture, so
        // its title lines up with those that have one.
        if (item->enabled() || !item->image.isNull())
            width += 42;
        maxW = std::max(maxW, width);
        maxH = std::max(maxH, height);
    }
    const double W = std::max(maxW, 32.0);
    const double H = std::max(maxH, 32.0);
    const QImage highlight = selectedImage(QSizeF(W, H + 2));
    const QImage line = gradientLine(QSizeF(W - 40, 1));

    auto *content = new UIWQMenuContentView(this);
    double y = 10;
    for (size_t i = 0; i < menuItems_.size(); ++i) {
        const UIWQMenuItem &item = *menuItems_[i];
        auto *entry = new UIWQMenuEntryView(content);
        entry->frameF = QRectF(0, y, W, H);
        entry->setGeometry(rounded(entry->frameF));
        content->entries.push_back(entry);
        if (item.enabled())
            makeEntryButton(entry, int(i), highlight);
        if (!item.title.isEmpty()) {
            // Only a disabled entry without a picture starts its title at 20. The others start at
            // 62, where the picture column ends, and both kinds stop 20 points before the right
            // edge. With W = 142 that leaves 142 - 82 = 60, exactly the measured title.
            const bool plain = !item.enabled() && item.image.isNull();
            const QRectF frame = plain ? QRectF(20, 5, W - 40, H - 10) : QRectF(62, 5, W - 82, H - 10);
            entry->titleLabel = makeTitleLabel(entry, frame, item.title, font, item);
        }
        if (!item.image.isNull()) {
            entry->imageView = new UIImageView(entry);
            entry->imageView->setAttribute(Qt::WA_TransparentForMouseEvents); // the button takes the press
            entry->imageView->setGeometry(rounded(QRectF(20, 5, 42, H - 10)));
            entry->imageView->setContentMode(UIImageView::ContentMode::Center);
            entry->imageView->setImage(item.image);
        }
        // The last entry gets no separator, and its pointer stays null. For the others the gap is
        // 2 points: an entry from 10 to 52 has its line at 53 and the next entry at 54.
        if (i + 1 < menuItems_.size()) {
            // The line lies 1 point below the entry's bottom edge; Qt clips
            // children to their parent, so it goes into the content instead.
            auto *separator = new UIImageView(content);
            separator->setContentMode(UIImageView::ContentMode::ScaleToFill);
            separator->setImage(line);
            separator->setGeometry(rounded(QRectF(20, y + H + 1, W - 40, 1)));
            entry->separator = separator;
            y += 2;
        }
        y += H;
    }
    content->frameF = QRectF(0, 0, W, y + 10);
    content->setGeometry(rounded(content->frameF));
    return content;
}

// Builds the side by side strip. It has effects beyond the returned view: it sets the alignment of
// the shared items and points titleLabel_ at the last entry that has a title.
UIWQMenuContentView *UIWQMenuView::styledContentView()
{
    clearContent();
    if (menuItems_.empty())
        return nullptr;
    QFont font = titleFontOr(ViewLayout::screenwidth() <= 320 ? systemFontOfSize(13) : boldFont(15));

    double runningW = 0;
    double runningH = 0;
    for (const auto &item : menuItems_) {
        const QSizeF size = measure(item->title, font);
        if (size.width() + 35 > runningW)
            runningW = size.width() + 38;
        runningH = std::max(runningH, std::max(size.height(), 25.0) + 20);
    }
    // The strip is n entries of W, a point between neighbours and 10 at the
    // end; wider than the host view allows, the entries narrow to fit. A
    // title that no longer fits beside its picture goes under it, where
    // the entry's whole width is its room (every entry alike); only titles
    // too wide for that shrink together, then end in an ellipsis.
    const double n = double(menuItems_.size());
    double W = std::max(runningW, 32.0);
    // Three entries of W = 98 need 3 * 98 + 2 + 10 = 306 points, so a fitWidth_ of 300 narrows
    // them to floor(288 / 3) = 96.
    const bool narrowed = fitWidth_ > 0 && n * W + (n - 1) + 10 > fitWidth_;
    bool stacked = false;
    if (narrowed) {
        // The minimum of 32 takes precedence over the limit, so a strip with many entries can
        // still come out wider than fitWidth_.
        W = std::max(32.0, std::floor((fitWidth_ - 10 - (n - 1)) / n));
        double widest = 0;
        for (const auto &item : menuItems_) {
            // Either title may be shown, by the device's alarm state.
            widest = std::max({ widest, measure(item->title, font).width(), measure(item->title2, font).width() });
        }
        // The title's room beside the picture is W - 38. At W = 96 that is 58, so a widest title
        // of 60 stacks every entry and then has 96 + 2 - 4 = 94 points, with no shrinking needed.
        stacked = widest > W - 38;
        const double room = stacked ? W + 2 - kStackedTitleInset * 2 : W - 38;
        // One size for every title: the largest at which they all fit, but
        // no smaller than the limit; a title still too wide is elided.
        double scale = widest > 0 ? std::min(1.0, room / widest) : 1.0;
        // A widest title of 120 in a room of 94 gives a scale of 0.78, and a 15 pixel font becomes
        // 11. The font has to be sized in pixels, as pixelSize() is -1 for one sized in points.
        scale = std::max(scale, kStyledTitleMinimumScale);
        if (scale < 1.0)
            font.setPixelSize(std::max(1, int(std::floor(font.pixelSize() * scale))));
        if (stacked)
            runningH = std::max(runningH,
                kStackedImageTop + kStackedImageHeight + 2 + std::ceil(QFontMetricsF(font).height()) + 6);
    }
    const double H = std::max(runningH, 32.0);
    const QImage highlight = selectedImage(QSizeF(W, H + 2));

    auto *content = new UIWQMenuContentView(this);
    double x = 0;
    for (size_t i = 0; i < menuItems_.size(); ++i) {
        UIWQMenuItem &item = *menuItems_[i];
        // Written into the shared item, so the centred alignment outlasts this content.
        item.alignment = 1;
        auto *entry = new UIWQMenuEntryView(content);
        // Each view is W + 2 wide but the next starts after W + 1, so neighbours overlap by one
        // point. With W = 96 they start at 0, 97 and 194.
        entry->frameF = QRectF(x, 0, W + 2, H);
        entry->setGeometry(rounded(entry->frameF));
        content->entries.push_back(entry);
        if (item.enabled())
            makeEntryButton(entry, int(i), highlight);

        // The device's state is read once, now.
        const std::shared_ptr<WQDevice> device = item.device();
        // An entry without a device counts as not armed, so it shows its second title and picture
        // where it has them.
        const bool armed = device && (device->isAlarmOn == 2 || device->isAlarmOn == 20);
        // The first title decides whether there is a label at all; an entry with only title2 gets
        // none. The picture below follows the same rule with image and image2.
        if (!item.title.isEmpty()) {
            const bool plain = !item.enabled() && item.image.isNull();
            const double underImage = kStackedImageTop + kStackedImageHeight + 2;
            const QRectF frame = stacked
                ? QRectF(kStackedTitleInset, underImage, W + 2 - 2 * kStackedTitleInset, H - underImage - 4)
                : plain ? QRectF(20, 10, W - 40, H - 20)
                        : QRectF(35, 10, W - 38, H - 20);
            const bool second = !item.title2.isEmpty() && !armed;
            entry->titleLabel = makeTitleLabel(entry, frame, second ? item.title2 : item.title, font, item);
            titleLabel_ = entry->titleLabel;
        }
        if (!item.image.isNull()) {
            entry->imageView = new UIImageView(entry);
            entry->imageView->setAttribute(Qt::WA_TransparentForMouseEvents); // the button takes the press
            // At W = 96 the stacked picture starts at (98 - 35) / 2 = 31.5, rounded to 32.
            entry->imageView->setGeometry(rounded(stacked
                    ? QRectF((W + 2 - 35) / 2, kStackedImageTop, 35, kStackedImageHeight)
                    : QRectF(3, 10, 35, H - 20)));
            entry->imageView->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
            entry->imageView->setImage(!item.image2.isNull() && !armed ? item.image2 : item.image);
        }
        entry->badge = new MenuBadge(entry);
        if (stacked)
            entry->badge->setGeometry(int((W + 2 - 35) / 2) + 30, int(kStackedImageTop) - 2, 8, 8);
        else
            entry->badge->setGeometry(30, 6, 8, 8);
        // Every styled entry has a badge, and only its visibility depends on the item and the
        // device's message count.
        entry->badge->setVisible(item.showBedge && device && device->nAlarmMsgCount != 0);
        if (i + 1 < menuItems_.size()) {
            // Just right of the entry view; placed in the content because Qt
            // clips children to their parent.
            QColor grey(128, 128, 128);
            grey.setAlphaF(0.5f);
            auto *separator = new MenuBar(content, grey);
            // H is at least 45 here, so the 30 point bar fits and is centred vertically.
            separator->setGeometry(rounded(QRectF(x + W + 2, (H - 30) / 2, 2, 30)));
            entry->separator = separator;
            x += 1;
        }
        x += W;
    }
    // x has reached n * W + (n - 1); the 10 added here is the one counted in the width check
    // above.
    content->frameF = QRectF(0, 0, x + 10, H);
    content->setGeometry(rounded(content->frameF));
    return content;
}

// locations must hold count values and components four times as many. The image is sized in pixels
// but painted in points: 100 by 2 points at a ratio of 2 gives 200 by 4 pixels.
QImage UIWQMenuView::gradientImageWithSize(
    QSizeF size, const double *locations, const double *components, size_t count)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double scale = screen ? screen->devicePixelRatio() : 1.0;
    // At least one pixel, since a zero-sized image could not be painted on. The list asks for a
    // line of width 0 when its entries are only 40 wide.
    const int w = std::max(1, int(std::ceil(size.width() * scale)));
    const int h = std::max(1, int(std::ceil(size.height() * scale)));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage holds undefined pixels, and translucent stops would blend with them.
    image.fill(Qt::transparent);
    QLinearGradient gradient(QPointF(0, 0), QPointF(size.width(), 0));
    for (size_t i = 0; i < count; ++i) {
        const double *c = components + 4 * i;
        // QGradient ignores stops outside 0 to 1, so a stray location is moved to the nearest end
        // to keep its colour.
        gradient.setColorAt(std::clamp(locations[i], 0.0, 1.0),
            QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3])));
    }
    QPainter painter(&image);
    painter.fillRect(QRectF(QPointF(0, 0), size), gradient);
    return image;
}

QImage UIWQMenuView::selectedImage(QSizeF size)
{
    static constexpr double locations[] = { 0, 1 };
    static constexpr double components[] = { 0.216, 0.471, 0.871, 1, 0.059, 0.353, 0.839, 1 };
    return gradientImageWithSize(size, locations, components, 2);
}

// The grey is the same at all five stops; only the alpha changes, from 0.1 at the ends to 0.7 in
// the middle, so the line fades out on both sides.
QImage UIWQMenuView::gradientLine(QSizeF size)
{
    static constexpr double locations[] = { 0, 0.2, 0.5, 0.8, 1 };
    static constexpr double components[] = {
        0.88, 0.88, 0.88, 0.1, //
        0.88, 0.88, 0.88, 0.4, //
        0.88, 0.88, 0.88, 0.7, //
        0.88, 0.88, 0.88, 0.4, //
        0.88, 0.88, 0.88, 0.1, //
    };
    return gradientImageWithSize(size, locations, components, 5);
}
