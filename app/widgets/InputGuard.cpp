// Input held back under modal layers; see InputGuard.h.
#include "app/widgets/InputGuard.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

// A null root matches nothing, so a hold or an allowance whose widget has been destroyed stops
// counting. isAncestorOf does not cross window borders, so a separate dialog is not within its
// parent's window.
bool within(const QWidget *root, const QWidget *widget)
{
    return root && (root == widget || root->isAncestorOf(widget));
}

struct Layer {
    QPointer<QWidget> layer;
    QList<QPointer<QWidget>> allowed;

    bool covers(const QWidget *target) const
    {
        // A layer without a parent widget covers nothing, because within() refuses a null root.
        // Hiding the layer lifts its hold without removing the entry.
        if (!layer || !layer->isVisible() || !within(layer->parentWidget(), target) || within(layer, target))
            return false;
        return std::none_of(
            allowed.begin(), allowed.end(), [target](const QPointer<QWidget> &a) { return within(a, target); });
    }
};

class Guard : public QObject {
public:
    // The filter goes on the application object, which must therefore exist before the first call
    // that reaches guard().
    Guard() { qApp->installEventFilter(this); }

    QPointer<QWidget> window;
    std::vector<Layer> layers;

    bool blocks(const QWidget *target)
    {
        if (within(window, target))
            return true;
        // Entries whose layer widget was destroyed are dropped here, so an owner that never calls
        // removeLayer leaves nothing behind for long.
        layers.erase(std::remove_if(layers.begin(), layers.end(), [](const Layer &l) { return !l.layer; }),
            layers.end());
        return std::any_of(layers.begin(), layers.end(), [target](const Layer &l) { return l.covers(target); });
    }

protected:
    // The filter sees every object of the process, QtWebEngine's internal
    // ones among them, whose type information the sanitizer's vptr check
    // cannot read (a false "invalid vptr" once a web page shows).
    __attribute__((no_sanitize("vptr"))) bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Runs for every event, so it leaves early when nothing is held. The widget test also
        // makes the cast further down valid.
        if ((!window && layers.empty()) || !watched->isWidgetType())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
            // Returning true ends the delivery: the widget never sees the event.
            return blocks(static_cast<QWidget *>(watched));
        default:
            return false;
        }
    }
};

Guard &guard()
{
    static Guard *g = new Guard; // lives for the whole run
    return *g;
}

} // namespace

namespace InputGuard {

void holdWindow(QWidget *window)
{
    guard().window = window;
}

bool holdsWindow(const QWidget *window)
{
    return window && guard().window == window;
}

void addLayer(QWidget *layer, const QList<QWidget *> &allowed)
{
    if (!layer)
        return;
    // blocks() asks every entry, so an older one for the same layer would go on holding widgets
    // that the new list allows.
    removeLayer(layer);
    Layer l { layer, {} };
    for (QWidget *a : allowed)
        l.allowed.append(a);
    guard().layers.push_back(l);
}

void removeLayer(QWidget *layer)
{
    auto &layers = guard().layers;
    layers.erase(std::remove_if(layers.begin(), layers.end(),
                     [layer](const Layer &l) { return !l.layer || l.layer == layer; }),
        layers.end());
}

bool blocks(const QWidget *target)
{
    return target && guard().blocks(target);
}

} // namespace InputGuard
