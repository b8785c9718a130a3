// Stands in for the phone's share sheet: the user picks a folder and the
// shared album files are copied there, or a picture and its text are
// written there. A file never replaces one that is already in the folder: a
// taken name becomes "<base>_<n>.<ext>". The screens of every room share
// through it, so it lives beside the presenter.
//
// The folder comes from a chooser: by default a (non-modal, never nested)
// directory dialog over the given parent, starting in the folder that holds
// the album; tests install their own that answers at once. The album's own
// folder is refused (the album would show the photo twice): the dialog says
// so and stays open, another chooser's answer writes nothing. The copies
// run on a global block; then a toast over the parent's window says where
// the files went (or how many could not be written), and the completion
// runs on the main queue with the paths written. Main thread only.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace ShareSheet {

// Calls back with the folder the user chose, or an empty text when the user
// cancelled.
using FolderChooser = std::function<void(QWidget *parent, std::function<void(const QString &folder)> chosen)>;
using Done = std::function<void(const QStringList &written)>;

// Asks for a folder and copies the files into it. Nothing when there are
// no files; done only once the copying ended.
void present(QWidget *parent, const QStringList &files, Done done = {});
// Asks for a folder and writes the picture into it as "<name>.png" and,
// when there is one, the text as "<name>.txt". Nothing without a picture.
// closed runs on the main queue when the sheet has closed, in every case:
// with the paths written, or none when the user cancelled.
void presentItems(QWidget *parent, const QImage &image, const QString &text, const QString &name, Done closed);
// An empty chooser restores the directory dialog.
void setFolderChooser(FolderChooser chooser);

// The copy itself: each file into the folder under a free name; the paths
// written (a file that could not be copied is left out).
QStringList copyInto(const QStringList &files, const QString &folder);
// The writing of presentItems, into the folder under free names.
QStringList writeInto(const QImage &image, const QString &text, const QString &name, const QString &folder);

} // namespace ShareSheet
