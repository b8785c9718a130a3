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

} // namespace

QAbstractButton *MainWindow::backButtonOnTop()
{
    if (!liveWindow)
        return nullptr;
    QWidget *window = liveWindow;
    QAbstractButton *top = nullptr;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->isVisible() || !isBackButton(button))
            continue;
        // Only an arrow a click would reach: one under a panel, a presented
        // screen or an overlay is a level further back.
        QWidget *hit = window->childAt(button->mapTo(window, button->rect().center()));
        if (hit != button && !button->isAncestorOf(hit))
            continue;
        if (!top || drawnOver(button, top))
            top = button;
    }
    // A greyed arrow on top (a panel busy) holds the levels below it.
    return top && top->isEnabled() ? top : nullptr;
}

bool MainWindow::goBack()
{
    QAbstractButton *back = backButtonOnTop();
    if (!back)
        return false;
    back->click();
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
