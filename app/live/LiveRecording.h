// What both live-view screens do with a recording of the stream: the file it
// is written to in the documents folder, and the hand-over of the finished
// file to the album. Main thread only.
#pragma once

#include "WQSDK/player/RecordingWorker.h"

#include <QObject>
#include <QString>

#include <functional>

namespace LiveRecording {

// "<documents>/<yyyyMMddHHmmss>(<ID>).mp4" in local time; a name that exists
// (or is being written) or that reserved() claims gets a number after the
// time instead: "<time>_<n>(<ID>).mp4", so two recordings within a second
// never share a file.
QString newPath(int devID, const std::function<bool(const QString &)> &reserved);

// Starts a recording whose file is path: startRecord (the player's) writes
// it under its unfinished name (platform/UnfinishedFile.h). When the writer
// reports its end the file gets its name, is kept named partial when it
// could not be finished, or goes when nothing was written; then
// then(path, complete) runs on the main thread while context lives. False
// (nothing left behind) when the recording could not start.
bool start(const QString &path,
           const std::function<bool(const std::string &writingPath, RecordingFinished onFinished)> &startRecord,
           QObject *context, std::function<void(const QString &path, bool complete)> then);

// Gives a finished recording to the album. say(key) tells the user how it
// went: savedKey once the album holds it (the documents copy is then
// deleted), "noticeRecordSaveFail" when the file could not be finished (it
// stays, named partial) or the album refused it (the file stays),
// "noticeRecordEmpty" when nothing was written. saved() runs after a successful save. Nothing happens once
// context is gone.
void handToAlbum(QObject *context, const QString &path, bool complete, const char *savedKey,
                 std::function<void(const char *key)> say, std::function<void()> saved = {});

} // namespace LiveRecording
