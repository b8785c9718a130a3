// File and folder pickers drawn inside the application's window, as every
// alert is: Qt's own file dialog (never the desktop's) as a child of the
// main window over a dimmed backdrop that takes every click below it,
// covering the phone surface and kept at its size when the window changes,
// under a title bar with the dialog's title.
// The dialog starts in the user's pictures folder (where a run keeps its
// pictures apart, as the demo does, in the album's folder). Escape cancels
// it, as the dialog itself does. Main thread only.
#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace WindowDialog {

// The folder pickers open in.
QString startFolder();

// Shows the dialog inside the window of `from` (else the application's
// window), made a child of it, starting in `folder` (startFolder() when
// empty or missing); the dialog and its backdrop are deleted when it
// closes. A dialog without any window to go into is deleted at once.
void open(QFileDialog *dialog, QWidget *from, const QString &folder = QString());

} // namespace WindowDialog
