/*
 * Turns a list of files into copies in a folder the user picks. The request goes to the installed
 * chooser or to the built-in dialog, and both answer through the same callback, where an empty
 * folder means cancelled. The copying then runs on a global block, and the written paths travel
 * back to the main queue for the caller's completion.
 */
#include "app/more/ShareSheet.h"

#include "app/widgets/Localization.h"
#include "platform/Dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace ShareSheet {

namespace {

FolderChooser g_chooser; // main thread

void dialogChooser(QWidget *parent, std::function<void(const QString &)> chosen)
{
    auto *dialog = new QFileDialog(parent, L("btnAlbumShare"));
    dialog->setObjectName(QStringLiteral("ShareFolderDialog"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Accepting the dialog emits fileSelected and also finished. The shared flag lets the second
    // handler tell a choice from a cancel, so the callback runs once for each dialog.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen, answered](const QString &folder) {
        *answered = true;
        chosen(folder);
    });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [chosen, answered](int) {
        if (!*answered)
            chosen(QString());
    });
    dialog->open();
}

// A name in the folder that no file has yet.
QString freeTarget(const QDir &folder, const QFileInfo &source)
{
    QString target = folder.filePath(source.fileName());
    for (int n = 1; QFileInfo::exists(target) && n < 10000; ++n) {
        // With "a.b.jpg" taken, the first try is "a.b_1.jpg"; a name without a suffix, such as
        // "notes", becomes "notes_1" with no trailing dot.
        const QString name = source.suffix().isEmpty()
            ? QStringLiteral("%1_%2").arg(source.completeBaseName()).arg(n)
            : QStringLiteral("%1_%2.%3").arg(source.completeBaseName()).arg(n).arg(source.suffix());
        target = folder.filePath(name);
    }
    // The loop gives up after _9999; the empty result makes copyInto leave the file out.
    return QFileInfo::exists(target) ? QString() : target;
}

} // namespace

void setFolderChooser(FolderChooser chooser)
{
    g_chooser = std::move(chooser);
}

QStringList copyInto(const QStringList &files, const QString &folder)
{
    QStringList written;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return written;
    for (const QString &file : files) {
        const QFileInfo source(file);
        if (!source.isFile())
            continue;
        // Names are picked one at a time, just before each copy, so two sources both called
        // "a.jpg" end up as "a.jpg" and "a_1.jpg".
        const QString target = freeTarget(dir, source);
        // QFile::copy never replaces an existing file either, so a file that
        // appeared since the name was chosen stays as it is.
        if (!target.isEmpty() && QFile::copy(source.absoluteFilePath(), target))
            written << target;
    }
    return written;
}

void present(QWidget *parent, const QStringList &files, Done done)
{
    if (files.isEmpty())
        return;
    // Captured by value, because the dialog answers long after present has returned. Neither a
    // cancel nor an empty file list calls done.
    auto onFolder = [files, done](const QString &folder) {
        if (folder.isEmpty())
            return;
        platform::Dispatch::globalAsync([files, folder, done] {
            const QStringList written = copyInto(files, folder);
            if (done)
                platform::Dispatch::mainAsync([done, written] { done(written); });
        });
    };
    if (g_chooser)
        g_chooser(parent, onFolder);
    else
        dialogChooser(parent, onFolder);
}

} // namespace ShareSheet
