/*
 * Builds strips of image buttons and keeps them in one map by tag, which selection, click wiring
 * and layout all use to find an item. The constructors create the buttons once; the mode strip
 * then places and shows the ones its mount type offers, so a change of type creates or deletes
 * none. Layout runs from the resize event, while setting the type or the demo flag just asks for a
 * repaint, so the items move at the next resize.
 */
#include "app/screenkit/PanoPickers.h"

#include "app/widgets/ImageLoader.h"
#include "app/widgets/UIButton.h"

#include <QPainter>
#include <algorithm>
#include <QPainterPath>

namespace {
constexpr int kSide = PanoModeView::kSide;
} // namespace

PanoPickerStrip::PanoPickerStrip(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

UIButton *PanoPickerStrip::buttonWithTag(const char *prefix, int tag, bool background)
{
    auto *button = new UIButton(this);
    button->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(prefix)).arg(tag));
    // With prefix "fisheye" and tag 4 the pictures loaded are "fisheye_4_normal" and
    // "fisheye_4_selected".
    const QString base = QStringLiteral("%1_%2_").arg(QLatin1String(prefix)).arg(tag);
    for (auto [suffix, state] : {std::pair{"normal", UIButton::State::Normal},
                                 std::pair{"selected", UIButton::State::Selected}}) {
        const QImage image = ImageLoader::imageNamed(base + QLatin1String(suffix));
        if (background)
            button->setBackgroundImage(image, state);
        else
            button->setImage(image, state);
    }
    // The tag is kept on the button as well as in the map, because an action is handed just the
    // button and gets the value back through tagOf().
    button->setProperty("tag", tag);
    modes_[tag] = button;
    return button;
}

void PanoPickerStrip::addTarget(Action action)
{
    // Reaches the buttons that exist now, and a second call adds another action beside the first
    // instead of replacing it.
    for (auto &[tag, button] : modes_)
        connect(button, &UIButton::clicked, this, [action, b = button] { action(b); });
}

UIButton *PanoPickerStrip::item(int tag) const
{
    const auto it = modes_.find(tag);
    return it == modes_.end() ? nullptr : it->second;
}

int PanoPickerStrip::tagOf(const UIButton *item)
{
    const QVariant tag = item ? item->property("tag") : QVariant();
    return tag.isValid() ? tag.toInt() : -1;
}

void PanoPickerStrip::selecteItemAtIndex(int tag)
{
    // Deselecting comes first, so choosing the current tag again leaves its item selected.
    if (UIButton *previous = item(currentIndex_))
        previous->setSelected(false);
    if (UIButton *next = item(tag))
        next->setSelected(true);
    currentIndex_ = tag;
}

void PanoPickerStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    p.fillPath(path, QColor::fromRgbF(0.2, 0.2, 0.2, 0.8));
}

void PanoPickerStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

// --- view modes ---

PanoModeView::PanoModeView(QWidget *parent) : PanoPickerStrip(parent)
{
    setObjectName(QStringLiteral("PanoModeView"));
    for (int tag : {0, 3, 4, 6, 7, 11, kFlipTag})
        buttonWithTag("fisheye", tag, true);
}

PanoModeView *PanoModeView::panoModeViewWithType(int type, QWidget *parent)
{
    auto *view = new PanoModeView(parent);
    view->setFixType(type);
    view->selecteItemAtIndex(0);
    return view;
}

std::vector<int> PanoModeView::itemsFor(int fixType, bool demo)
{
    std::vector<int> items;
    if (fixType == 1)
        items = {0, 4, kFlipTag};
    else if (fixType == 2)
        items = {0, 3, 11, 7, 6, kFlipTag};
    // Relies on the flip item being last in both lists; another order would drop a view mode
    // instead.
    if (demo && !items.empty())
        items.pop_back(); // the demonstration device cannot flip
    return items;
}

void PanoModeView::selecteItemAtIndex(int tag)
{
    // The flip item is a switch beside the view modes: returning here leaves currentIndex_ and the
    // selected mode alone. It shows isRe_ as it is now, so setIsRe() has to come before this call.
    if (tag == kFlipTag) {
        item(kFlipTag)->setSelected(isRe_);
        return;
    }
    PanoPickerStrip::selecteItemAtIndex(tag);
}

void PanoModeView::setFixType(int type)
{
    if (type == fixType_)
        return;
    fixType_ = type;
    update();
}

void PanoModeView::setIsDemo(bool demo)
{
    if (demo == isDemo_)
        return;
    isDemo_ = demo;
    update();
}

void PanoModeView::layoutSubviews()
{
    // The slot count follows the strip's kind, not the items placed: a mount
    // type other than 1 or 2 places nothing.
    const int n = (fixType_ == 2 ? 6 : 3) - (isDemo_ ? 1 : 0);
    const double w = width(), h = height();
    // Items run along the longer side; a square strip counts as horizontal.
    const bool vertical = w < h;
    const double slot = (vertical ? h : w) / n;
    const std::vector<int> placed = itemsFor(fixType_, isDemo_);
    for (size_t k = 0; k < placed.size(); ++k) {
        // Centres each item in its slot: for type 2 without demo, a strip 300 wide has six slots
        // of 50, so items start at 5, 55, 105 and so on.
        const double along = double(k) * slot + (slot - kSide) / 2;
        const QPointF at = vertical ? QPointF((w - kSide) / 2, along) : QPointF(along, (h - kSide) / 2);
        // The result of item() is not checked, so a tag added to itemsFor() also needs a button
        // made in the constructor.
        item(placed[k])->setGeometry(QRectF(at, QSizeF(kSide, kSide)).toRect());
    }
    // Hides what the type does not offer; otherwise buttons placed for an earlier type would stay
    // on the strip.
    for (auto &[tag, button] : modes_) {
        const bool offered = std::find(placed.begin(), placed.end(), tag) != placed.end();
        button->setVisible(offered);
    }
}

// --- mount types ---

CamTypePopView::CamTypePopView(QWidget *parent) : PanoPickerStrip(parent)
{
    setObjectName(QStringLiteral("CamTypePopView"));
    for (int tag : {1, 2})
        buttonWithTag("camtype", tag, false);
}

CamTypePopView *CamTypePopView::camtypePopview(QWidget *parent)
{
    auto *view = new CamTypePopView(parent);
    view->selecteItemAtIndex(0);
    return view;
}

void CamTypePopView::layoutSubviews()
{
    const double half = width() / 2.0;
    int k = 0;
    // The map runs in ascending tag order, which puts tag 1 on the left and tag 2 on the right: at
    // width 120 they start at x = 10 and x = 70.
    for (auto &[tag, button] : modes_) {
        button->setGeometry(QRectF(k * half + (half - kSide) / 2, (height() - kSide) / 2.0, kSide, kSide).toRect());
        ++k;
    }
}
