// Runs one test of this same test program in a child process: tests that need
// a second process (a store read by another program, a fresh network
// namespace) start the child test by its name with a marker variable that
// makes it run instead of skipping.
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>
#include <map>
#include <string>

namespace platformtest {

constexpr const char *kChildVar = "WQ_PLATFORM_CHILD";

struct ChildResult {
    bool finished = false; // ended within the bound
    int exitCode = -1;
    std::string output;    // standard output and error together
};

// Runs "<prefix...> <this program> --gtest_filter=<test>" with the variables
// added to this process's environment; waits at most the bound.
inline ChildResult runChildTest(const std::string &test, const std::map<std::string, std::string> &vars,
                                const QStringList &prefix = {},
                                std::chrono::milliseconds bound = std::chrono::seconds(60))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[k, v] : vars)
        env.insert(QString::fromStdString(k), QString::fromStdString(v));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = prefix;
    args << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_filter=") + QString::fromStdString(test);
    const QString program = args.takeFirst();
    child.start(program, args);
    ChildResult r;
    if (!child.waitForStarted(10000))
        return r;
    r.finished = child.waitForFinished(int(bound.count()));
    if (!r.finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    r.exitCode = child.exitCode();
    r.output = child.readAll().toStdString();
    return r;
}

// The value of the marker in a child, empty in the ordinary run.
inline std::string childRole()
{
    const char *v = std::getenv(kChildVar);
    return v ? v : "";
}

} // namespace platformtest
