// scripts/run, the command a user starts the client with: the files its
// arguments name are taken from the folder the command was typed in (the
// script itself works from the repository's root), and its help comes at
// once. WQ_RUN_DRY makes it print the client's arguments and start nothing,
// so no build is needed here.
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

struct ScriptRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ScriptRun runScript(const QString &folder, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess script;
    script.setWorkingDirectory(folder);
    script.setProcessEnvironment(env);
    script.start(QStringLiteral("bash"),
        QStringList { QString::fromStdString(wqtest::sourceDir() + "/scripts/run") } + arguments);
    ScriptRun r;
    if (!script.waitForFinished(60000))
        return r;
    r.exitCode = script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
    r.out = QString::fromLocal8Bit(script.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(script.readAllStandardError());
    return r;
}

TEST(RunScript, TheUsersFilesAreTakenFromTheFolderTheCommandWasTypedIn)
{
    // A folder outside the repository, with a space in its name.
    const QString typedIn = QString::fromStdString(wqtest::tempHome() + "/my work");
    std::filesystem::create_directories(typedIn.toStdString());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WQ_RUN_DRY"), QStringLiteral("1"));

    const struct {
        QStringList given;
        QStringList passedOn;
    } cases[] = {
        { { "--settings", "my.json" }, { "--settings", typedIn + "/my.json" } },
        { { "--screenshot=shots/shot.png" }, { "--screenshot=" + typedIn + "/shots/shot.png" } },
        { { "--demo-fleet", "on", "--demo-devices", "../fleet.json" },
            { "--demo-fleet", "on", "--demo-devices", typedIn + "/../fleet.json" } },
        // Full paths, other options and their values stay as they are.
        { { "--settings=/etc/wq.json", "--language", "cn", "--screenshot", "/tmp/a.png", "--live-view", "10001" },
            { "--settings=/etc/wq.json", "--language", "cn", "--screenshot", "/tmp/a.png", "--live-view",
                "10001" } },
        { { "--language", "my.json" }, { "--language", "my.json" } },
    };
    for (const auto &c : cases) {
        const ScriptRun r = runScript(typedIn, c.given, env);
        ASSERT_EQ(r.exitCode, 0) << c.given.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts), c.passedOn) << c.given.join(' ').toStdString();
    }
}

TEST(RunScript, HelpComesAtOnceWithTheScriptsOwnVariables)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString notBuilt = QString::fromStdString(wqtest::tempHome() + "/not-built");
    env.insert(QStringLiteral("WQ_RUN_DIR"), notBuilt);
    // A display, sound server and bus of the script's own would need these
    // gone: help must not start them (nor install or build anything).
    env.remove(QStringLiteral("DISPLAY"));
    for (const char *help : { "--help", "-h" }) {
        const ScriptRun r = runScript(QDir::tempPath(), { "--language", "cn", help }, env);
        ASSERT_EQ(r.exitCode, 0) << help << ": " << r.err.toStdString();
        for (const char *variable : { "WQ_JOBS", "WQ_RUN_DIR", "DISPLAY", "QT_SCALE_FACTOR", "WQ_LIVE_PASSWORD" })
            EXPECT_TRUE(r.out.contains(QLatin1String(variable))) << help << " " << variable;
        // Not built: where the client's options will be.
        EXPECT_TRUE(r.out.contains(QStringLiteral("once it is built"))) << r.out.toStdString();
        EXPECT_FALSE(std::filesystem::exists(notBuilt.toStdString())) << "help began a build";
        EXPECT_FALSE(r.err.contains(QStringLiteral("Xvfb"))) << r.err.toStdString();
    }
}

} // namespace
