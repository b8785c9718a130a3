#include "tests/support/SqliteCli.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace wqtest {

std::string sqliteCli(const std::string &file, const std::string &script)
{
    QProcess cli;
    // The program under test may be writing the same file: wait for its
    // lock as the program's own connections do, instead of failing at once.
    cli.start(QStringLiteral("sqlite3"), { QStringLiteral("-batch"), QStringLiteral("-cmd"),
                                           QStringLiteral(".timeout 10000"), QString::fromStdString(file) });
    if (!cli.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start sqlite3";
        return {};
    }
    cli.write(QByteArray::fromStdString(script + "\n"));
    cli.closeWriteChannel();
    if (!cli.waitForFinished(30000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
        ADD_FAILURE() << "sqlite3 failed on \"" << script << "\": " << cli.readAllStandardError().toStdString();
        return {};
    }
    return cli.readAllStandardOutput().toStdString();
}

} // namespace wqtest
