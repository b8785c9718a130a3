/*
 * Has pactl load a null sink and unload it when the object goes. The constructor works in steps
 * that build on each other: pactl must answer, its output must give a module index, and Qt's
 * device list must then show the sink. A step that fails leaves its reason in error_ and ready_
 * false.
 */
#include "tests/support/PrivateSink.h"

#include "tests/support/TestSupport.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>

#include <unistd.h>

namespace wqtest {

PrivateSink::PrivateSink(const std::string &purpose) : name_("wq_" + purpose + "_" + std::to_string(::getpid()))
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                          QStringLiteral("sink_name=%1").arg(QString::fromStdString(name_)),
                                          QStringLiteral("rate=8000"), QStringLiteral("channels=1")});
    if (!pactl.waitForFinished(10000)) {
        error_ = "pactl did not answer";
        return;
    }
    // pactl prints the new module's index. It is kept even if the wait below times out, because
    // the destructor unloads by it.
    module_ = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
    if (module_.isEmpty()) {
        error_ = "no sound server: " + pactl.readAllStandardError().toStdString();
        return;
    }
    ready_ = waitUntil(
        [&] {
            for (const QAudioDevice &d : QMediaDevices::audioOutputs())
                if (d.id() == QByteArray::fromStdString(name_))
                    return true;
            return false;
        },
        std::chrono::seconds(10));
    if (!ready_)
        error_ = "the sink " + name_ + " never appeared among the outputs";
}

PrivateSink::~PrivateSink()
{
    if (!module_.isEmpty())
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module_});
}

} // namespace wqtest
