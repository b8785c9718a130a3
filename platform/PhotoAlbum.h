// Stand-in for the phone's photo album: one folder under the user's pictures
// folder (XDG_PICTURES_DIR, else ~/Pictures, or the folder a run gives
// instead) that holds the pictures the application saves (snapshots and
// recordings), with save, list and delete.
//
// Every operation may be called from any thread. The file work runs on a
// default-priority global queue; the completion runs on the main queue.
#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

namespace platform {

class PhotoAlbum {
public:
    // Completion of a save: true and the written file's path, or false and
    // an empty path.
    using SaveDone = std::function<void(bool ok, const QString &path)>;
    using ListDone = std::function<void(const std::vector<QString> &paths)>;
    using DeleteDone = std::function<void(bool ok)>;

    // The album folder (created on first use). The folder name under the
    // pictures folder is a setting with the application's name as default.
    static QString folder();
    static void setFolderName(const QString &name);
    // The folder that holds the album folder instead of the user's pictures
    // folder (a run that keeps its data apart, as the demo does); empty gives
    // the user's pictures folder back.
    static void setPicturesFolder(const QString &path);
    // The folder that holds the album folder: the one set above, else the
    // user's pictures folder.
    static QString picturesFolder();
    // Whether a pictures folder of the run's own is set.
    static bool picturesKeptApart();

    // Writes the picture as a new PNG file in the album ("WQ_<time>_<n>.png").
    static void saveImage(const QImage &image, SaveDone done = {});
    // Copies a finished video file into the album under its own file name
    // (a free name "<base>_<n>.mp4" when taken); the source stays where it
    // is. False for a missing or empty file or a failed copy.
    static void saveVideo(const QString &path, SaveDone done = {});
    // The album's pictures, oldest first.
    static void listImages(ListDone done);
    // Deletes one picture of the album; false for a path outside the album.
    static void deleteImage(const QString &path, DeleteDone done = {});

    // The synchronous forms the above run on their worker thread.
    static QString saveImageNow(const QImage &image);
    static QString saveVideoNow(const QString &path);
    static std::vector<QString> listImagesNow();
    // The album's videos (".mp4"), oldest first.
    static std::vector<QString> listVideosNow();
    static bool deleteImageNow(const QString &path);
    // Deletes pictures and videos of the album in one change: when any path
    // is not a file directly inside the album (deleted meanwhile, or outside
    // it), nothing is deleted and the answer is false. False too when a file
    // could not be removed.
    static bool deleteAssetsNow(const std::vector<QString> &paths);

    // The phone's library asks the user before it deletes: the confirmation
    // gets the paths and answers yes or no, at once or later, once. The
    // application installs one that asks on screen; with none installed a
    // deletion is refused.
    using DeleteConfirmation =
        std::function<void(const std::vector<QString> &paths, std::function<void(bool yes)> answer)>;
    static void setDeleteConfirmation(DeleteConfirmation confirmation);
    static bool hasDeleteConfirmation();
    enum class DeleteOutcome { Deleted, Refused, Failed };
    // Main thread: asks the confirmation, then deletes the paths in one
    // change (deleteAssetsNow); done on the main thread with the outcome.
    // Refused or failed, nothing is deleted.
    static void deleteAssets(const std::vector<QString> &paths, std::function<void(DeleteOutcome)> done);
};

} // namespace platform
