// What the X server itself says and does, for the journeys that check the
// window as the display sees it rather than as Qt believes it: the window
// holding the keyboard focus, keys typed as a user types them (XTest, which
// the server delivers to the focused window like a keyboard's), and a window
// resized from outside as a user's tool resizes it. Through xdotool, on the
// test's own display.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace journey::x {

// xdotool's output, trimmed; a failure when it did not run or said no.
inline QString xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        ADD_FAILURE() << "xdotool " << arguments.join(' ').toStdString() << ": "
                      << tool.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// Keys as xdotool names them ("ctrl+r", "Escape"), pressed and released
// through XTest: they reach whatever window the server gives the keyboard.
inline void key(const char *keys)
{
    xdotool({ QStringLiteral("key"), QString::fromLatin1(keys) });
}

// The X window holding the keyboard focus, as the server has it (not the
// nearest one with a class, which xdotool reports without -f).
inline WId focusWindow()
{
    return xdotool({ QStringLiteral("getwindowfocus"), QStringLiteral("-f") }).toULongLong();
}

// Resizes the X window, as a user's tool does, past the program.
inline void resize(WId window, QSize size)
{
    xdotool({ QStringLiteral("windowsize"), QString::number(window), QString::number(size.width()),
        QString::number(size.height()) });
}

} // namespace journey::x
