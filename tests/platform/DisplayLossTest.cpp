// A program drawing with GL and playing sound whose display goes away under
// it ends at once, with status 1, saying so, instead of dying inside the
// destructors Qt's exit(1) runs under its running threads.
#include "platform/Audio.h"
#include "platform/DisplayLoss.h"
#include "tests/platform/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QOpenGLWidget>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <vector>
#include <unistd.h>

namespace {

// The Xvfb this process started, from /proc (0 when there is none).
pid_t ownDisplayServer()
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toLong(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces, not ")".
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QByteArray name = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (name == "Xvfb" && rest.size() > 1 && rest[1].toLong() == getpid())
            return pid;
    }
    return 0;
}

} // namespace

TEST(DisplayLoss, AProgramWhoseDisplayGoesAwayEndsOnceWithStatusOne)
{
    if (platformtest::childRole() == "display-loss") {
        platform::display::endOnceWhenTheDisplayBreaks();
        // Sound playing on its own thread, as in a live view.
        namespace audio = platform::audio;
        auto sound = audio::AudioOutputQueue::create(audio::AudioFormat{}, [](uint64_t) {});
        ASSERT_TRUE(sound);
        const std::vector<uint8_t> silence(3200, 0);
        for (uint64_t tag = 0; tag < 50; ++tag)
            sound->enqueue(tag, silence.data(), silence.size());
        sound->start();
        QOpenGLWidget view;
        view.resize(200, 150);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        ASSERT_FALSE(view.grabFramebuffer().isNull()) << "drawn with GL";
        // The display is this child's own (WQ_TEST_OWN_DISPLAY): its server
        // is a child process of this one.
        const pid_t server = ownDisplayServer();
        ASSERT_GT(server, 0) << "no Xvfb started by this process";
        ASSERT_EQ(kill(server, SIGTERM), 0);
        std::printf("child: the display's server was told to end\n");
        std::fflush(stdout);
        // Drawing on until the broken connection ends the process.
        for (int i = 0; i < 600; ++i) {
            view.update();
            QTest::qWait(50);
        }
        ADD_FAILURE() << "still running 30 s after the display went away";
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(platformtest::kChildVar, "display-loss");
    env.insert("WQ_TEST_OWN_DISPLAY", "1");
    // The child ends by exit() or _exit(); leaks of a program cut short say
    // nothing about this.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=DisplayLoss.AProgramWhoseDisplayGoesAwayEndsOnceWithStatusOne"});
    ASSERT_TRUE(child.waitForFinished(90000));
    const std::string out = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
    EXPECT_EQ(child.exitCode(), 1) << out;
    EXPECT_NE(out.find("child: the display's server was told to end"), std::string::npos) << out;
    EXPECT_NE(out.find("wqclient: ended while running"), std::string::npos) << out;
    EXPECT_EQ(out.find("double free"), std::string::npos) << out;
    EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
}
