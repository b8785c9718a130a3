#include "app/screenkit/MainWindow.h"

#include "app/screenkit/AppExit.h"
#include "app/screenkit/Orientation.h"
#include "app/widgets/InputGuard.h"
#include "app/widgets/ModalGate.h"
#include "app/widgets/UIWQMenu.h"
#include "app/widgets/ViewLayout.h"
#include "platform/NotificationCenter.h"

#include "WQSDK/player/YUVRenderer.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QKeySequence>
#include <QOpenGLWidget>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>

#include <vector>

namespace {

MainWindow *liveWindow = nullptr;

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent)
    , stack_(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("MainWindow"));
    stack_->setObjectName(QStringLiteral("RootStack"));
    liveWindow = this;
    // Black around the phone surface, should a window manager force a size.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setFixedSize(kPortrait);
    ViewLayout::setScreenSize(QSizeF(kPortrait));
    // A desktop has no device to turn; Ctrl+R turns the window instead.
    auto *turn = new QShortcut(QKeySequence(QStringLiteral("Ctrl+R")), this);
    connect(turn, &QShortcut::activated, this, [] { Orientation::toggle(); });
    // The desktop's way out, the same as the More page's exit without its
    // question.
    auto *quit = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), this);
    connect(quit, &QShortcut::activated, this, [] { AppExit::exitApplication(0); });
    // A window holding a GL view composes through GL, and Qt decides that
    // when it makes the window's native window. A window already on screen
    // whose first GL view comes later (the fisheye views, the alarm-area
    // editor's preview) is made again: on X a new window, and the keyboard
    // focus the old one held goes to the root window, where no window
    // manager hands it back, so Ctrl+R and Ctrl+Q no longer reached the
    // program. Wherever GL views can be made at all, a GL widget that never
    // shows is here before the native window, so the window is made for GL
    // composition once and keeps its X window and the keyboard.
    if (es2ContextPossible()) {
        auto *gl = new QOpenGLWidget(this);
        gl->setObjectName(QStringLiteral("glComposition"));
        gl->setFormat(es2WidgetFormat());
        gl->hide();
    }
}

void MainWindow::setPhoneSize(QSize size)
{
    phoneSize_ = size;
    setFixedSize(size);
}

QRect MainWindow::surfaceRect() const
{
    const QSize s = phoneSize_.boundedTo(size());
    return QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

namespace {

// A back button shows the back arrow ("btnBackNormal"), whatever its name,
// or is the titled "btnBack" of a screen without the arrow. Names alone do
// not tell: the tab bar's "btnTabPlayBack" ends in "Back" too.
bool isBackButton(const QAbstractButton *b)
{
    return b->property("imageName").toString().startsWith(QStringLiteral("btnBackNormal"))
        || b->objectName() == QStringLiteral("btnBack");
}

// True when a is drawn over b: below their nearest common ancestor, a's
// branch comes later among that ancestor's children (Qt draws siblings in
// that order and raise() moves one to the end).
bool drawnOver(const QWidget *a, const QWidget *b)
{
    // A widget inside another is drawn over it.
    if (b->isAncestorOf(a))
        return true;
    std::vector<const QWidget *> pathA, pathB;
    for (const QWidget *w = a; w; w = w->parentWidget())
        pathA.insert(pathA.begin(), w);
    for (const QWidget *w = b; w; w = w->parentWidget())
        pathB.insert(pathB.begin(), w);
    size_t i = 0;
    while (i < pathA.size() && i < pathB.size() && pathA[i] == pathB[i])
        ++i;
    if (i == 0 || i >= pathA.size() || i >= pathB.size())
        return false; // other windows, or one holds the other
    const QObjectList &siblings = pathA[i - 1]->children();
    return siblings.indexOf(pathA[i]) > siblings.indexOf(pathB[i]);
}

// Where setBackAction keeps a layer's way back: a child of the layer, so
// that it goes with it (and follows it to another parent).
class BackAction : public QObject {
public:
    BackAction(QWidget *layer, std::function<void()> back)
        : QObject(layer)
        , back_(std::move(back))
    {
        setObjectName(QStringLiteral("wqBackAction"));
    }
    QWidget *layer() const { return static_cast<QWidget *>(parent()); }
    void run() const
    {
        if (back_)
            back_();
    }
    void replace(std::function<void()> back) { back_ = std::move(back); }

private:
    std::function<void()> back_;
};

// The back actions of the widget's descendants (found by their name: the
// class is not one of the meta-object system's).
std::vector<BackAction *> backActionsBelow(
    const QWidget *widget, Qt::FindChildOptions options = Qt::FindChildrenRecursively)
{
    std::vector<BackAction *> actions;
    for (QObject *child : widget->findChildren<QObject *>(QStringLiteral("wqBackAction"), options))
        if (auto *action = dynamic_cast<BackAction *>(child))
            actions.push_back(action);
    return actions;
}

// True when a click at the middle of the widget reaches it or one of its
// own widgets: nothing lies over it there.
bool reachable(QWidget *window, QWidget *widget, QPoint at)
{
    QWidget *hit = window->childAt(widget->mapTo(window, at));
    return hit == widget || widget->isAncestorOf(hit);
}

bool reachable(QWidget *window, QWidget *widget)
{
    return reachable(window, widget, widget->rect().center());
}

// A layer is on top where clicks reach it across its middle: a toast passing
// over its centre does not cover it, a panel or another screen laid over it
// does.
bool layerReachable(QWidget *window, QWidget *layer)
{
    const QRect r = layer->rect();
    for (int y : { r.center().y(), r.top() + r.height() / 4, r.top() + r.height() * 3 / 4 })
        if (reachable(window, layer, QPoint(r.center().x(), y)))
            return true;
    return false;
}

// The layer with a back action that a user sees on top, or null.
BackAction *backActionOnTop(QWidget *window)
{
    BackAction *top = nullptr;
    for (BackAction *action : backActionsBelow(window)) {
        QWidget *layer = action->layer();
        if (!layer->isVisible() || !layerReachable(window, layer))
            continue;
        if (!top || drawnOver(layer, top->layer()))
            top = action;
    }
    return top;
}

} // namespace

void MainWindow::setBackAction(QWidget *layer, std::function<void()> back)
{
    if (!layer)
        return;
    for (BackAction *action : backActionsBelow(layer, Qt::FindDirectChildrenOnly)) {
        action->replace(std::move(back));
        return;
    }
    new BackAction(layer, std::move(back));
}

namespace {

// The arrow a user sees on top, greyed or not, or null.
QAbstractButton *arrowOnTop(QWidget *window)
{
    QAbstractButton *top = nullptr;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->isVisible() || !isBackButton(button))
            continue;
        // Only an arrow a click would reach: one under a panel, a presented
        // screen or an overlay is a level further back.
        if (!reachable(window, button))
            continue;
        if (!top || drawnOver(button, top))
            top = button;
    }
    return top;
}

} // namespace

QAbstractButton *MainWindow::backButtonOnTop()
{
    if (!liveWindow)
        return nullptr;
    QAbstractButton *top = arrowOnTop(liveWindow);
    // A greyed arrow on top (a panel busy) holds the levels below it.
    return top && top->isEnabled() ? top : nullptr;
}

bool MainWindow::goBack()
{
    if (!liveWindow)
        return false;
    // A layer's own way back where it lies over every arrow (its own arrow,
    // drawn inside it, comes first while it shows).
    QAbstractButton *arrow = arrowOnTop(liveWindow);
    BackAction *layer = backActionOnTop(liveWindow);
    if (layer && (!arrow || !drawnOver(arrow, layer->layer()))) {
        layer->run();
        return true;
    }
    if (!arrow || !arrow->isEnabled())
        return false;
    arrow->click();
    return true;
}

bool MainWindow::escape()
{
    if (Orientation::current() == InterfaceOrientation::Landscape
        && Orientation::rotateTo(InterfaceOrientation::Portrait))
        return true;
    return goBack();
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // Keys nothing else answered climb to here; an alert answers its own.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !ModalGate::current()
        && !InputGuard::holdsWindow(this) && escape()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

MainWindow::~MainWindow()
{
    if (liveWindow == this)
        liveWindow = nullptr;
}

MainWindow *MainWindow::instance()
{
    return liveWindow;
}

QWidget *MainWindow::rootViewController() const
{
    return stack_->currentWidget();
}

void MainWindow::setRootViewController(QWidget *screen)
{
    QWidget *old = stack_->currentWidget();
    if (old == screen)
        return;
    if (screen) {
        stack_->addWidget(screen);
        stack_->setCurrentWidget(screen);
    }
    if (old) {
        stack_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    // Menus and other views sized to the old window close on this notice
    // before anything is laid out anew.
    if (event->oldSize().isValid() && event->oldSize() != event->size())
        platform::NotificationCenter::defaultCenter().post(UIWQMenu::kStatusBarOrientationWillChange);
    const QRect surface = surfaceRect();
    ViewLayout::setScreenSize(QSizeF(surface.size()));
    stack_->setGeometry(surface);
    setProperty("wqPhoneSurface", surface);
    // Presented screens and overlays cover the whole phone surface; views
    // placed in it (toasts) are placed again.
    for (QObject *child : children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && w != stack_ && w->property("wqCoversWindow").toBool())
            w->setGeometry(surface);
        else if (w && w->property("wqPlacedOnSurface").toBool())
            QMetaObject::invokeMethod(w, "place");
    }
}
