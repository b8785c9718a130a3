// Pickers inside the window; see WindowDialog.h.
#include "app/screenkit/WindowDialog.h"

#include "app/widgets/InputGuard.h"
#include "app/widgets/ModalGate.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UILabel.h"
#include "platform/Log.h"
#include "platform/PhotoAlbum.h"

#include <QDir>
#include <QFileDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace WindowDialog {

namespace {

// Dims the window under the dialog, takes the clicks aimed below it and
// keeps the dialog at its own size (the window keeps it at the surface's).
class DialogBackdrop : public QWidget {
public:
    explicit DialogBackdrop(QWidget *host)
        : QWidget(host)
    {
        setObjectName(QStringLiteral("WindowDialogBackdrop"));
        setProperty("wqCoversWindow", true);
        const QRect surface = host->property("wqPhoneSurface").toRect();
        setGeometry(surface.isValid() ? surface : host->rect());
    }

    // The dialog under a title bar with its title, as every screen has.
    void hold(QWidget *dialog)
    {
        dialog_ = dialog;
        bar_ = makeTitleBar(this);
        bar_.title->setText(dialog->windowTitle());
        place();
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 153));
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }

private:
    void place()
    {
        if (!dialog_ || !bar_.bar)
            return;
        bar_.bar->setGeometry(0, 0, width(), kBarHeight);
        bar_.title->setGeometry(10, 0, std::max(0, width() - 20), kBarHeight);
        dialog_->setGeometry(0, kBarHeight, width(), std::max(0, height() - kBarHeight));
    }

    static constexpr int kBarHeight = 44;
    QPointer<QWidget> dialog_;
    TitleBar bar_ {};
};

} // namespace

QString startFolder()
{
    const QString folder = platform::PhotoAlbum::picturesKeptApart() ? platform::PhotoAlbum::folder()
                                                                       : platform::PhotoAlbum::picturesFolder();
    return QDir(folder).exists() ? folder : QDir::homePath();
}

void open(QFileDialog *dialog, QWidget *from, const QString &folder)
{
    QWidget *host = ModalGate::hostWindow(from);
    if (!host) {
        platform::log::warning("screenkit", "file dialog: no window to show it in");
        delete dialog;
        return;
    }
    auto *backdrop = new DialogBackdrop(host);
    // Qt's own dialog, drawn as a widget of the window: the desktop's
    // would be a window of its own.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setParent(backdrop, Qt::Widget);
    dialog->setSizeGripEnabled(false);
    // Opaque and light, as a screen is: a widget of the window paints no
    // ground of its own unless asked, and would take the window's black.
    fillBackground(dialog, QColor(240, 240, 240));
    // The phone-wide window has no room for the side list of places
    // beside the files.
    if (QWidget *places = dialog->findChild<QWidget *>(QStringLiteral("sidebar")))
        places->hide();
    dialog->setDirectory(!folder.isEmpty() && QDir(folder).exists() ? folder : startFolder());
    backdrop->hold(dialog);
    // Answered or cancelled, the backdrop goes and the dialog, its child,
    // with it (after the dialog's own signals have run).
    QObject::connect(dialog, &QDialog::finished, backdrop, [backdrop] {
        backdrop->hide();
        // From the event loop's next turn (a deferred deletion waits for
        // the loop the close came from to end).
        QTimer::singleShot(0, backdrop, [backdrop] { delete backdrop; });
    });
    backdrop->show();
    backdrop->raise();
    // Keys aimed at the screen below go nowhere while it is up.
    InputGuard::addLayer(backdrop, { dialog });
    dialog->open();
    dialog->setFocus(Qt::OtherFocusReason);
}

} // namespace WindowDialog
