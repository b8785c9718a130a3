#include "app/screenkit/ShareSheet.h"

#include "app/screenkit/WindowDialog.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ToastView.h"
#include "platform/Dispatch.h"
#include "platform/PhotoAlbum.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

namespace ShareSheet {

namespace {

FolderChooser g_chooser; // main thread

constexpr int kToastMs = 2500; // a folder's path takes a moment to read

void toast(QWidget *over, const QString &text)
{
    if (over && over->window())
        ToastView::showToast(over->window(), text, ToastView::Center, kToastMs);
}

// A folder as the user reads it.
QString shownFolder(const QString &folder)
{
    return QDir::toNativeSeparators(QDir::cleanPath(folder));
}

// The album's own folder takes no shared copy: the album would show the
// photo twice.
bool isAlbumFolder(const QString &folder)
{
    const QString album = QFileInfo(platform::PhotoAlbum::folder()).canonicalFilePath();
    const QString chosen = QFileInfo(folder).canonicalFilePath();
    return !chosen.isEmpty() && chosen == album;
}

// The folder dialog refuses the album's folder and stays open for another.
class ShareFolderDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty() && isAlbumFolder(chosen.first())) {
            toast(this, L("noticeShareNotIntoAlbum"));
            return;
        }
        QFileDialog::accept();
    }
};

void dialogChooser(QWidget *parent, std::function<void(const QString &)> chosen)
{
    auto *dialog = new ShareFolderDialog(parent, L("btnAlbumShare"));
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
    // Outside the album: in the folder that holds it.
    WindowDialog::open(dialog, parent, platform::PhotoAlbum::picturesFolder());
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

// The sheet: asks for a folder, then writes the `asked` files there on a
// global block; a toast over the parent's window says where they went (or
// how many could not be written), and done gets the paths on the main
// queue. A cancel (or the album's own folder) reaches done, with nothing,
// only when asked to.
void ask(QWidget *parent, qsizetype asked, std::function<QStringList(const QString &folder)> write, Done done,
    bool tellCancel)
{
    QPointer<QWidget> over(parent);
    auto onFolder = [over, asked, write, done, tellCancel](const QString &folder) {
        const bool refused = !folder.isEmpty() && isAlbumFolder(folder);
        if (refused)
            toast(over, L("noticeShareNotIntoAlbum"));
        if (folder.isEmpty() || refused) {
            if (tellCancel && done)
                platform::Dispatch::mainAsync([done] { done({}); });
            return;
        }
        platform::Dispatch::globalAsync([over, asked, write, folder, done] {
            const QStringList written = write(folder);
            platform::Dispatch::mainAsync([over, asked, folder, done, written] {
                // A file that could not be written (the folder gone or
                // full) is said, not passed over.
                toast(over, written.size() < asked
                        ? L("noticeShareFailed").arg(asked - written.size()).arg(asked).arg(shownFolder(folder))
                        : L("noticeShareCopied").arg(written.size()).arg(shownFolder(folder)));
                if (done)
                    done(written);
            });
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
    ask(parent, text.isEmpty() ? 1 : 2,
        [image, text, name](const QString &folder) { return writeInto(image, text, name, folder); },
        std::move(closed), true);
}

void present(QWidget *parent, const QStringList &files, Done done)
{
    if (files.isEmpty())
        return;
    ask(parent, files.size(), [files](const QString &folder) { return copyInto(files, folder); }, std::move(done),
        false);
}

} // namespace ShareSheet
