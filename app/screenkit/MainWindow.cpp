#include "app/screenkit/MainWindow.h"

#include "app/screenkit/AppExit.h"
#include "app/screenkit/Orientation.h"
#include "app/screenkit/Presenter.h"
#include "app/widgets/InputGuard.h"
#include "app/widgets/ModalGate.h"
#include "app/widgets/UIWQMenu.h"
#include "app/widgets/ViewLayout.h"
#include "platform/NotificationCenter.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QKeySequence>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>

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

bool MainWindow::goBack()
{
    const std::vector<QWidget *> screens = Presenter::presented();
    if (screens.empty())
        return false;
    // A back button is named so ("btnBack", "btnBackToList", ...) or shows
    // the back arrow ("btnBackNormal"), whatever its name.
    static const QRegularExpression backName(QStringLiteral("^btn\\w*Back"));
    auto isBack = [](const QAbstractButton *b) {
        return backName.match(b->objectName()).hasMatch()
            || b->property("imageName").toString().startsWith(QStringLiteral("btnBackNormal"));
    };
    for (auto *button : screens.back()->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->isEnabled() && isBack(button)) {
            button->click();
            return true;
        }
    }
    return false;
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
