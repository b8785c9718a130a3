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
// or that reserved() claims gets a number after the time instead:
// "<time>_<n>(<ID>).mp4", so two recordings within a second never share a file.
QString newPath(int devID, const std::function<bool(const QString &)> &reserved);

// The player's report of the end of a recording into path, passed on to
// then(path, complete) on the main thread while context lives.
RecordingFinished reportOnMain(QObject *context, const QString &path,
                               std::function<void(const QString &path, bool complete)> then);

// Gives a finished recording to the album. say(key) tells the user how it
// went: savedKey once the album holds it (the documents copy is then
// deleted), "noticeRecordSaveFail" when the file could not be finished or
// the album refused it (the file stays), "noticeRecordEmpty" when nothing
// was written. saved() runs after a successful save. Nothing happens once
// context is gone.
void handToAlbum(QObject *context, const QString &path, bool complete, const char *savedKey,
                 std::function<void(const char *key)> say, std::function<void()> saved = {});

} // namespace LiveRecording
