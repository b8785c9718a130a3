/*
 * Builds one ffmpeg command line, runs it through the shell and blocks until ffmpeg ends.
 */
#include "tests/support/TestFilm.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace wqtest {

QString testFilm(const QString &name, int seconds, bool tone)
{
    // Static, so the films outlive the call. The name alone is the key: a later call with other
    // seconds or tone still gets the first film.
    static QTemporaryDir dir;
    const QString made = dir.filePath(name);
    if (QFile::exists(made))
        return made;
    const QString sound = tone
        ? QStringLiteral("-f lavfi -i sine=frequency=440:sample_rate=16000 ")
        : QString();
    const QString soundCodec = tone ? QStringLiteral(" -c:a aac -ac 1") : QString();
    // The lavfi sources have no end of their own; -t stands after the inputs, so it limits the
    // output, picture and tone alike.
    const QString command = QStringLiteral(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 %1-t %2 -c:v libx264 "
        "-profile:v baseline -bf 0 -pix_fmt yuv420p%3 '%4'")
                                .arg(sound)
                                .arg(seconds)
                                .arg(soundCodec, made);
    EXPECT_EQ(std::system(command.toLocal8Bit().constData()), 0) << command.toStdString();
    return made;
}

} // namespace wqtest
