/*
 * Carries a live recording from a free file name to the photo album. newPath picks the name, start
 * lets the caller's recorder write to an unfinished file and settles that file by the outcome, and
 * handToAlbum takes the path and complete flag that start reports and tells the user the result.
 */
#include "app/live/LiveRecording.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PhotoAlbum.h"
#include "platform/UnfinishedFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <memory>

namespace LiveRecording {

QString newPath(int devID, const std::function<bool(const QString &)> &reserved)
{
    const QString dir = QString::fromStdString(FunctionTools::documentsFolder());
    QDir().mkpath(dir);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    // A name also counts as taken while its unfinished file exists or the caller reserves it, so a
    // recording still being written keeps its name.
    const auto taken = [&](const QString &path) {
        return QFileInfo::exists(path)
            || QFileInfo::exists(QString::fromStdString(platform::UnfinishedFile::unfinishedPath(path.toStdString())))
            || (reserved && reserved(path));
    };
    // The stamp counts whole seconds, so a second recording of device 12 within one second becomes
    // stamp_1(12).mp4 after stamp(12).mp4. The suffix stops at 999, which bounds the loop.
    QString path = QStringLiteral("%1/%2(%3).mp4").arg(dir, stamp).arg(devID);
    for (int n = 1; taken(path) && n < 1000; ++n)
        path = QStringLiteral("%1/%2_%3(%4).mp4").arg(dir, stamp).arg(n).arg(devID);
    return path;
}

bool start(const QString &path,
           const std::function<bool(const std::string &writingPath, RecordingFinished onFinished)> &startRecord,
           QObject *context, std::function<void(const QString &path, bool complete)> then)
{
    // Shared because the finish callback needs the file after this function has returned.
    auto file = std::make_shared<platform::UnfinishedFile>(path.toStdString());
    // On this return neither startRecord nor then has been called.
    if (!file->held())
        return false;
    QPointer<QObject> alive(context);
    // On the worker's thread, once the writer has closed the file.
    RecordingFinished done = [file, alive, path, then](const RecordingOutcome &outcome) {
        // Stays false for a partial file, a discarded one and a failed finish(); handToAlbum tells
        // these apart by looking for the partial file.
        bool complete = false;
        switch (outcome.status) {
        case RecordingStatus::Complete:
            complete = file->finish();
            break;
        case RecordingStatus::Unfinished:
            file->finishPartial();
            break;
        case RecordingStatus::NoKeyFrame:
        case RecordingStatus::CreateFailed:
        case RecordingStatus::NothingWritten:
            file->discard();
            break;
        }
        // The file is settled before this hop, even if the context is gone; only the report is
        // skipped then. A null context never gets a report.
        platform::Dispatch::mainAsync([alive, path, then, complete] {
            if (alive)
                then(path, complete);
        });
    };
    return startRecord(file->path(), std::move(done));
}

void handToAlbum(QObject *context, const QString &path, bool complete, const char *savedKey,
                 std::function<void(const char *key)> say, std::function<void()> saved)
{
    if (!complete) {
        platform::log::warning("record", "the recording did not give a playable file");
        // A file that could not be finished stays for the user, named
        // partial; without a file (no key frame came) nothing was recorded.
        const QString partial = QString::fromStdString(platform::UnfinishedFile::partialPath(path.toStdString()));
        say(QFileInfo::exists(partial) ? "noticeRecordSaveFail" : "noticeRecordEmpty");
        return;
    }
    QPointer<QObject> alive(context);
    // If the context goes away meanwhile, neither say nor saved runs, whatever the album answered.
    platform::PhotoAlbum::saveVideo(path, [alive, path, savedKey, say, saved](bool ok, const QString &) {
        if (!alive)
            return;
        if (!ok) {
            platform::log::warning("record", "the album did not take the recording");
            say("noticeRecordSaveFail");
            return;
        }
        say(savedKey);
        // Optional, unlike say, which is called unchecked.
        if (saved)
            saved();
        WQMediaPlayer::videoDidFinishSaving(path.toStdString(), true);
    });
}

} // namespace LiveRecording
