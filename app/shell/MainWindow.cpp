#include "app/shell/MainWindow.h"

#include "app/shell/Orientation.h"
#include "app/widgets/UIWQMenu.h"
#include "app/widgets/ViewLayout.h"
#include "platform/NotificationCenter.h"

#include <QKeySequence>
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
    resize(kPortrait);
    ViewLayout::setScreenSize(QSizeF(kPortrait));
    // A desktop has no device to turn; Ctrl+R turns the window instead.
    auto *turn = new QShortcut(QKeySequence(QStringLiteral("Ctrl+R")), this);
    connect(turn, &QShortcut::activated, this, [] { Orientation::toggle(); });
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
    ViewLayout::setScreenSize(QSizeF(event->size()));
    stack_->setGeometry(rect());
    // Presented screens and overlays cover the whole window.
    for (QObject *child : children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && w != stack_ && w->property("wqCoversWindow").toBool())
            w->setGeometry(rect());
    }
}
