// The photo album folder: save, list and delete pictures.
#include "platform/PhotoAlbum.h"

#include "platform/Dispatch.h"
#include "platform/UnfinishedFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <memory>
#include <mutex>

namespace platform {

namespace {

std::mutex g_mutex;
QString g_folderName = QStringLiteral("WQCamera"); // guarded by g_mutex
QString g_picturesFolder; // guarded by g_mutex; empty: the user's pictures folder
// Keeps names apart when several pictures are saved within the same millisecond, also from
// different threads. It starts at 0 again in each process, so saveImageNow() still checks for an
// existing file.
std::atomic<uint64_t> g_counter{0};
PhotoAlbum::DeleteConfirmation g_confirmation; // guarded by g_mutex

} // namespace

void PhotoAlbum::setFolderName(const QString &name)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_folderName = name;
}

void PhotoAlbum::setPicturesFolder(const QString &path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_picturesFolder = path;
}

// Tries the folder that was set, then the desktop's pictures location, then "Pictures" in the home
// folder. The lock covers just the copy of the setting.
QString PhotoAlbum::picturesFolder()
{
    QString pictures;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        pictures = g_picturesFolder;
    }
    if (pictures.isEmpty())
        pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath() + QStringLiteral("/Pictures");
    return pictures;
}

bool PhotoAlbum::picturesKeptApart()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return !g_picturesFolder.isEmpty();
}

// The name is copied in a block of its own because picturesFolder() locks g_mutex too, and locking
// it twice on one thread would hang. The folder is made on each call, so one removed while the
// program runs comes back.
QString PhotoAlbum::folder()
{
    QString name;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        name = g_folderName;
    }
    const QString path = picturesFolder() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

// Gives an empty path for a null image, for a failed write and when no free name is found.
QString PhotoAlbum::saveImageNow(const QImage &image)
{
    if (image.isNull())
        return {};
    const QString dir = folder();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmsszzz"));
    // Each attempt draws a new counter value and so tries another name; after 100 taken names the
    // save gives up.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QStringLiteral("%1/WQ_%2_%3.png").arg(dir, stamp).arg(g_counter.fetch_add(1));
        if (QFileInfo::exists(path))
            continue;
        return image.save(path, "PNG") ? path : QString();
    }
    return {};
}

QString PhotoAlbum::saveVideoNow(const QString &path)
{
    const QFileInfo source(path);
    if (!source.isFile() || source.size() <= 0)
        return {};
    const QString dir = folder();
    QString target = dir + QLatin1Char('/') + source.fileName();
    // With "clip.mp4" taken this tries "clip_1.mp4", "clip_2.mp4" and so on up to "clip_999.mp4".
    // completeBaseName() cuts at the last dot, so "a.b.mp4" becomes "a.b_1.mp4".
    for (int n = 1; QFileInfo::exists(target) && n < 1000; ++n)
        target = QStringLiteral("%1/%2_%3.%4").arg(dir, source.completeBaseName()).arg(n).arg(source.suffix());
    // The loop also ends when it runs out of numbers, so the last name tried must be tested once
    // more.
    if (QFileInfo::exists(target))
        return {};
    // Copied under its unfinished name first, so that a reader of the album
    // never sees half a video (and a copy cut short goes at the next start).
    UnfinishedFile part(target.toStdString());
    QFile in(source.absoluteFilePath());
    QFile out(QString::fromStdString(part.path()));
    if (!part.held() || !in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    for (;;) {
        // Reads at most 1 MiB at a time, so a long recording is not held in memory whole. An empty
        // chunk means either the end of the file or a read error; the check after the loop tells
        // them apart.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty())
            break;
        if (out.write(chunk) != chunk.size())
            return {};
    }
    // Written data may still sit in the buffer, so an error such as a full disk can show up as
    // late as the flush.
    if (in.error() != QFileDevice::NoError || !out.flush())
        return {};
    // Closed before finish(), so that the file is complete on disk when it gets its final name.
    out.close();
    if (!part.finish())
        return {};
    return target;
}

std::vector<QString> PhotoAlbum::listVideosNow()
{
    QDir dir(folder());
    // QDir::Time puts the newest first and Reversed turns that round. The name filter ignores
    // case, so "A.MP4" is listed too.
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Time | QDir::Reversed);
    std::vector<QString> out;
    for (const QFileInfo &e : entries)
        out.push_back(e.absoluteFilePath());
    return out;
}

std::vector<QString> PhotoAlbum::listImagesNow()
{
    QDir dir(folder());
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("*.png"), QStringLiteral("*.jpg")}, QDir::Files, QDir::Time | QDir::Reversed);
    std::vector<QString> out;
    for (const QFileInfo &e : entries)
        out.push_back(e.absoluteFilePath());
    return out;
}

namespace {

// Only a file directly inside the album may be deleted through it.
bool isAlbumFile(const QString &path, const QString &albumFolder)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return false;
    // Compares the parent folders with links and ".." resolved, so another spelling of the album's
    // path still matches, while a file in a subfolder does not. A link lying in the album is
    // judged by where it lies, not by its target.
    return QFileInfo(info.absolutePath()).canonicalFilePath() == QFileInfo(albumFolder).canonicalFilePath();
}

} // namespace

bool PhotoAlbum::deleteImageNow(const QString &path)
{
    return isAlbumFile(path, folder()) && QFile::remove(QFileInfo(path).absoluteFilePath());
}

bool PhotoAlbum::deleteAssetsNow(const std::vector<QString> &paths)
{
    const QString album = folder();
    // All paths are checked before the first removal, so one bad path leaves the whole set
    // untouched. A removal that fails later does not bring back the files already removed.
    for (const QString &path : paths)
        if (!isAlbumFile(path, album))
            return false;
    bool all = true;
    // remove() stands left of &&, so the remaining files are still tried after one has failed.
    for (const QString &path : paths)
        all = QFile::remove(QFileInfo(path).absoluteFilePath()) && all;
    return all;
}

void PhotoAlbum::setDeleteConfirmation(DeleteConfirmation confirmation)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_confirmation = std::move(confirmation);
}

bool PhotoAlbum::hasDeleteConfirmation()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return bool(g_confirmation);
}

// The confirmation is copied out and called without the lock, so it may answer at once or call
// back into the album's settings without blocking on g_mutex.
void PhotoAlbum::deleteAssets(const std::vector<QString> &paths, std::function<void(DeleteOutcome)> done)
{
    DeleteConfirmation confirmation;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        confirmation = g_confirmation;
    }
    if (!confirmation) {
        // Nobody could have said yes.
        if (done)
            done(DeleteOutcome::Refused);
        return;
    }
    // Shared because std::function may be copied, and every copy of the answer must see the same
    // flag. exchange() lets just the first answer through, even when two come from different
    // threads.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    confirmation(paths, [paths, done, answered](bool yes) {
        if (answered->exchange(true))
            return; // a second answer changes nothing
        // Queued on the main queue whichever thread answers, so done is not called from inside the
        // confirmation's own call. The files are deleted here even when done is empty.
        Dispatch::mainAsync([paths, done, yes] {
            const DeleteOutcome outcome = !yes ? DeleteOutcome::Refused
                : deleteAssetsNow(paths)      ? DeleteOutcome::Deleted
                                              : DeleteOutcome::Failed;
            if (done)
                done(outcome);
        });
    });
}

// The image is captured by value, so the caller may drop its own at once. The picture is written
// even without a completion.
void PhotoAlbum::saveImage(const QImage &image, SaveDone done)
{
    Dispatch::globalAsync([image, done = std::move(done)] {
        const QString path = saveImageNow(image);
        if (done)
            Dispatch::mainAsync([done, path] { done(!path.isEmpty(), path); });
    });
}

void PhotoAlbum::saveVideo(const QString &path, SaveDone done)
{
    Dispatch::globalAsync([path, done = std::move(done)] {
        const QString saved = saveVideoNow(path);
        if (done)
            Dispatch::mainAsync([done, saved] { done(!saved.isEmpty(), saved); });
    });
}

void PhotoAlbum::listImages(ListDone done)
{
    Dispatch::globalAsync([done = std::move(done)] {
        std::vector<QString> paths = listImagesNow();
        if (done)
            Dispatch::mainAsync([done, paths = std::move(paths)] { done(paths); });
    });
}

// The check that the path lies in the album is made on the worker, right before the removal, not
// when the call is made.
void PhotoAlbum::deleteImage(const QString &path, DeleteDone done)
{
    Dispatch::globalAsync([path, done = std::move(done)] {
        const bool ok = deleteImageNow(path);
        if (done)
            Dispatch::mainAsync([done, ok] { done(ok); });
    });
}

} // namespace platform
