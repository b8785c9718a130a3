#include "app/live/LiveRecording.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PhotoAlbum.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace LiveRecording {

QString newPath(int devID, const std::function<bool(const QString &)> &reserved)
{
    const QString dir = QString::fromStdString(FunctionTools::documentsFolder());
    QDir().mkpath(dir);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    QString path = QStringLiteral("%1/%2(%3).mp4").arg(dir, stamp).arg(devID);
    for (int n = 1; (QFileInfo::exists(path) || (reserved && reserved(path))) && n < 1000; ++n)
        path = QStringLiteral("%1/%2_%3(%4).mp4").arg(dir, stamp).arg(n).arg(devID);
    return path;
}

RecordingFinished reportOnMain(QObject *context, const QString &path,
                               std::function<void(const QString &path, bool complete)> then)
{
    QPointer<QObject> alive(context);
    return [alive, path, then](const RecordingOutcome &outcome) {
        const bool complete = outcome.status == RecordingStatus::Complete;
        platform::Dispatch::mainAsync([alive, path, then, complete] {
            if (alive)
                then(path, complete);
        });
    };
}

void handToAlbum(QObject *context, const QString &path, bool complete, const char *savedKey,
                 std::function<void(const char *key)> say, std::function<void()> saved)
{
    if (!complete) {
        platform::log::warning("record", "the recording did not give a playable file");
        // A file that could not be finished stays for the user; without a
        // file (no key frame came) nothing was recorded.
        say(QFileInfo::exists(path) ? "noticeRecordSaveFail" : "noticeRecordEmpty");
        return;
    }
    QPointer<QObject> alive(context);
    platform::PhotoAlbum::saveVideo(path, [alive, path, savedKey, say, saved](bool ok, const QString &) {
        if (!alive)
            return;
        if (!ok) {
            platform::log::warning("record", "the album did not take the recording");
            say("noticeRecordSaveFail");
            return;
        }
        say(savedKey);
        if (saved)
            saved();
        WQMediaPlayer::videoDidFinishSaving(path.toStdString(), true);
    });
}

} // namespace LiveRecording
