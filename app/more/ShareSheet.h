// Stands in for the phone's share sheet: the user picks a folder and the
// shared album files are copied there. A file never replaces one that is
// already in the folder: a taken name becomes "<base>_<n>.<ext>".
//
// The folder comes from a chooser: by default a (non-modal, never nested)
// directory dialog over the given parent; tests install their own that
// answers at once. The copies run on a global block; the completion runs on
// the main queue with the paths written. Main thread only.
#pragma once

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
// no files.
void present(QWidget *parent, const QStringList &files, Done done = {});
// An empty chooser restores the directory dialog.
void setFolderChooser(FolderChooser chooser);

// The copy itself: each file into the folder under a free name; the paths
// written (a file that could not be copied is left out).
QStringList copyInto(const QStringList &files, const QString &folder);

} // namespace ShareSheet
