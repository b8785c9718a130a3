// Helpers of the shared-views tests: running an outside tool as the
// independent check of our text routines, and a phone-sized window to put
// widgets in.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

namespace widgetstest {

// Points of the phone-sized window the screens are laid out for.
constexpr int kPhoneWidth = 375;
constexpr int kPhoneHeight = 667;

struct ToolResult {
    bool ran = false;
    int exitCode = -1;
    QByteArray out;
};

// Runs the program with the bytes on its standard input; at most 30 s.
inline ToolResult runTool(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, args);
    ToolResult r;
    if (!process.waitForStarted(10000))
        return r;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return r;
    }
    r.ran = true;
    r.exitCode = process.exitCode();
    r.out = process.readAllStandardOutput();
    return r;
}

// A white top-level window of phone size, shown; owned by the caller.
inline std::unique_ptr<QWidget> phoneWindow()
{
    auto window = std::make_unique<QWidget>();
    window->setFixedSize(kPhoneWidth, kPhoneHeight);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(239, 239, 239));
    window->setPalette(palette);
    window->show();
    return window;
}

} // namespace widgetstest
