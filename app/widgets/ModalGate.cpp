// One alert at a time inside the window; see ModalGate.h.
#include "app/widgets/ModalGate.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <deque>

namespace {

struct Request {
    QPointer<QObject> owner;
    QString key;
    std::function<void()> show;
};

struct Gate {
    QPointer<QWidget> alert;
    QString key;
    std::deque<Request> queue;
    bool scheduled = false;
};

Gate &gate()
{
    static Gate g;
    return g;
}

bool busy()
{
    return bool(gate().alert);
}

void runNext();

void schedule()
{
    Gate &g = gate();
    if (g.scheduled || g.queue.empty())
        return;
    g.scheduled = true;
    QTimer::singleShot(0, qApp, [] {
        gate().scheduled = false;
        runNext();
    });
}

void runNext()
{
    Gate &g = gate();
    while (!busy() && !g.queue.empty()) {
        Request next = std::move(g.queue.front());
        g.queue.pop_front();
        if (next.owner && next.show)
            next.show();
    }
}

// Return and Escape for the alert, whichever of its widgets has the focus:
// a key its focused widget leaves unanswered climbs to the alert.
class KeyAnswers : public QObject {
public:
    KeyAnswers(QWidget *alert, std::function<void()> confirm, std::function<void()> cancel)
        : QObject(alert)
        , confirm_(std::move(confirm))
        , cancel_(std::move(cancel))
    {
        alert->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
            return false;
        const std::function<void()> *answer = nullptr;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            answer = &confirm_;
        else if (key->key() == Qt::Key_Escape)
            answer = &cancel_;
        if (!answer)
            return false;
        if (!key->isAutoRepeat() && *answer) {
            // Copied: the answer may delete the alert and this filter.
            const std::function<void()> run = *answer;
            run();
        }
        return true;
    }

private:
    std::function<void()> confirm_;
    std::function<void()> cancel_;
};

} // namespace

namespace ModalGate {

QWidget *hostWindow(QWidget *from)
{
    if (from)
        return from->window();
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w->isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen)
            return w;
    }
    return nullptr;
}

bool request(QObject *owner, const QString &key, std::function<void()> show)
{
    Gate &g = gate();
    if (busy() && g.key == key)
        return false;
    if (std::any_of(
            g.queue.begin(), g.queue.end(), [&key](const Request &r) { return r.owner && r.key == key; }))
        return false;
    if (!busy() && g.queue.empty()) {
        show();
        return true;
    }
    g.queue.push_back({ owner, key, std::move(show) });
    schedule();
    return true;
}

void open(QWidget *alert, const QString &key)
{
    Gate &g = gate();
    g.alert = alert;
    g.key = key;
    // An alert deleted without closing frees the gate as well.
    QObject::connect(alert, &QObject::destroyed, qApp, [] { schedule(); });
}

void close(QWidget *alert)
{
    Gate &g = gate();
    if (g.alert != alert)
        return;
    g.alert = nullptr;
    g.key.clear();
    schedule();
}

QWidget *current()
{
    return gate().alert;
}

int waiting()
{
    const Gate &g = gate();
    return int(std::count_if(g.queue.begin(), g.queue.end(), [](const Request &r) { return bool(r.owner); }));
}

void bindKeys(QWidget *alert, std::function<void()> confirm, std::function<void()> cancel)
{
    if (!alert)
        return;
    // A second binding replaces the first (no meta-object: found by type).
    const QObjectList children = alert->children();
    for (QObject *child : children)
        if (auto *old = dynamic_cast<KeyAnswers *>(child))
            delete old;
    new KeyAnswers(alert, std::move(confirm), std::move(cancel));
    // The window's own focus child: it holds even while another program's
    // window is the active one.
    QWidget *focused = alert->window()->focusWidget();
    if (!focused || !alert->isAncestorOf(focused)) {
        if (alert->focusPolicy() == Qt::NoFocus)
            alert->setFocusPolicy(Qt::StrongFocus);
        alert->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace ModalGate
