#include "app/screenkit/ShareSheet.h"

#include "app/screenkit/WindowDialog.h"
#include "app/widgets/Localization.h"
#include "platform/Dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace ShareSheet {

namespace {

FolderChooser g_chooser; // main thread

void dialogChooser(QWidget *parent, std::function<void(const QString &)> chosen)
{
    auto *dialog = new QFileDialog(parent, L("btnAlbumShare"));
    dialog->setObjectName(QStringLiteral("ShareFolderDialog"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen, answered](const QString &folder) {
        *answered = true;
        chosen(folder);
    });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [chosen, answered](int) {
        if (!*answered)
            chosen(QString());
    });
    WindowDialog::open(dialog, parent);
}

// A name in the folder that no file has yet.
QString freeTarget(const QDir &folder, const QFileInfo &source)
{
    if (source.fileName().isEmpty())
        return QString();
    QString target = folder.filePath(source.fileName());
    for (int n = 1; QFileInfo::exists(target) && n < 10000; ++n) {
        const QString name = source.suffix().isEmpty()
            ? QStringLiteral("%1_%2").arg(source.completeBaseName()).arg(n)
            : QStringLiteral("%1_%2.%3").arg(source.completeBaseName()).arg(n).arg(source.suffix());
        target = folder.filePath(name);
    }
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
        const QString target = freeTarget(dir, source);
        // QFile::copy never replaces an existing file either, so a file that
        // appeared since the name was chosen stays as it is.
        if (!target.isEmpty() && QFile::copy(source.absoluteFilePath(), target))
            written << target;
    }
    return written;
}

QStringList writeInto(const QImage &image, const QString &text, const QString &name, const QString &folder)
{
    QStringList written;
    const QDir dir(folder);
    if (image.isNull() || folder.isEmpty() || !dir.exists())
        return written;
    // Only the name's last part: a name never leads out of the folder.
    const QString base = QFileInfo(name).fileName().isEmpty() ? QStringLiteral("shared") : QFileInfo(name).fileName();
    const auto write = [&](const QString &suffix, const std::function<bool(QSaveFile &)> &body) {
        const QString target = freeTarget(dir, QFileInfo(QStringLiteral("%1.%2").arg(base, suffix)));
        if (target.isEmpty())
            return;
        // Written whole or not at all; a file that appeared meanwhile under
        // the name is replaced only in that unlikely race.
        QSaveFile file(target);
        if (file.open(QIODevice::WriteOnly) && body(file) && file.commit())
            written << target;
    };
    write(QStringLiteral("png"), [&image](QSaveFile &file) { return image.save(&file, "PNG"); });
    if (!text.isEmpty())
        write(QStringLiteral("txt"), [&text](QSaveFile &file) { return file.write(text.toUtf8()) >= 0; });
    return written;
}

namespace {

// The sheet: asks for a folder, then writes there on a global block; done
// gets the paths on the main queue. A cancel reaches done (with nothing)
// only when asked to.
void ask(QWidget *parent, std::function<QStringList(const QString &folder)> write, Done done, bool tellCancel)
{
    auto onFolder = [write, done, tellCancel](const QString &folder) {
        if (folder.isEmpty()) {
            if (tellCancel && done)
                platform::Dispatch::mainAsync([done] { done({}); });
            return;
        }
        platform::Dispatch::globalAsync([write, folder, done] {
            const QStringList written = write(folder);
            if (done)
                platform::Dispatch::mainAsync([done, written] { done(written); });
        });
    };
    if (g_chooser)
        g_chooser(parent, onFolder);
    else
        dialogChooser(parent, onFolder);
}

} // namespace

void presentItems(QWidget *parent, const QImage &image, const QString &text, const QString &name, Done closed)
{
    if (image.isNull())
        return;
    ask(parent, [image, text, name](const QString &folder) { return writeInto(image, text, name, folder); },
        std::move(closed), true);
}

void present(QWidget *parent, const QStringList &files, Done done)
{
    if (files.isEmpty())
        return;
    ask(parent, [files](const QString &folder) { return copyInto(files, folder); }, std::move(done), false);
}

} // namespace ShareSheet
