// A Secret Service of a test's own, as the test command starts the shared
// one (a session bus that starts nothing on demand, GNOME Keyring's secrets
// component on it, the login keyring made or opened with an empty password):
// a test may lock its keyring, which the shared one's other users must never
// see. Programs reach it through its bus address (child processes).
#pragma once

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <string>

namespace wqtest {

class PrivateSecretService {
public:
    // Starts the bus and the keyring in the folder (made when missing);
    // running() says whether both answer.
    explicit PrivateSecretService(const std::string &folder) : folder_(QString::fromStdString(folder))
    {
        for (const char *sub : {"runtime", "config", "data"})
            QDir().mkpath(folder_ + "/" + sub);
        QFile conf(folder_ + "/bus.conf");
        if (!conf.open(QIODevice::WriteOnly))
            return;
        conf.write(QStringLiteral("<busconfig><type>session</type><listen>unix:path=%1/runtime/bus</listen>"
                                  "<auth>EXTERNAL</auth><policy context=\"default\">"
                                  "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                  "<allow own=\"*\"/></policy></busconfig>\n")
                       .arg(folder_)
                       .toUtf8());
        conf.close();
        bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + folder_ + "/bus.conf",
                                                   QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                                   QStringLiteral("--print-address=1")});
        if (!bus_.waitForStarted(10000)
            || !waitUntil([&] { return bus_.canReadLine() || bus_.state() != QProcess::Running; },
                          std::chrono::seconds(30)))
            return;
        address_ = QString::fromUtf8(bus_.readLine()).trimmed().toStdString();
        if (!address_.empty())
            startKeyring();
    }
    ~PrivateSecretService()
    {
        stop(keyring_);
        stop(bus_);
    }
    PrivateSecretService(const PrivateSecretService &) = delete;
    PrivateSecretService &operator=(const PrivateSecretService &) = delete;

    bool running() const { return !address_.empty() && keyring_.state() == QProcess::Running && unlocked_; }
    const std::string &address() const { return address_; }

    // Locks the login keyring, as the desktop does after a while or on a
    // screen lock; true once it says it is locked.
    bool lock()
    {
        dbusSend({QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                  QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
        return waitUntil([&] { return lockedState() == "true"; }, std::chrono::seconds(30));
    }
    // The keyring started again with its password: unlocked, as after the
    // user's unlock.
    bool unlock()
    {
        stop(keyring_);
        startKeyring();
        return running();
    }

private:
    QProcessEnvironment busEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(address_));
        return env;
    }
    QString dbusSend(const QStringList &call) const
    {
        QProcess send;
        send.setProcessEnvironment(busEnvironment());
        send.start(QStringLiteral("dbus-send"), QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                                            QStringLiteral("--dest=org.freedesktop.secrets")}
                                                    + call);
        send.waitForFinished(10000);
        return QString::fromUtf8(send.readAllStandardOutput());
    }
    // "true", "false", or "" while the login keyring does not answer.
    std::string lockedState() const
    {
        const QString reply = dbusSend({QStringLiteral("/org/freedesktop/secrets/collection/login"),
                                        QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                        QStringLiteral("string:org.freedesktop.Secret.Collection"),
                                        QStringLiteral("string:Locked")});
        return reply.contains(QStringLiteral("boolean true")) ? "true"
            : reply.contains(QStringLiteral("boolean false")) ? "false"
                                                                : "";
    }
    void startKeyring()
    {
        QProcessEnvironment env = busEnvironment();
        env.insert(QStringLiteral("HOME"), folder_);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_ + "/runtime");
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_ + "/config");
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder_ + "/data");
        keyring_.setProcessEnvironment(env);
        keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!keyring_.waitForStarted(10000))
            return;
        keyring_.write("\n"); // the empty password
        keyring_.closeWriteChannel();
        // Making the login keyring takes a while on a loaded machine.
        unlocked_ = waitUntil([&] { return lockedState() == "false" || keyring_.state() != QProcess::Running; },
                              std::chrono::seconds(60))
            && keyring_.state() == QProcess::Running;
    }
    static void stop(QProcess &p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }

    QString folder_;
    std::string address_;
    QProcess bus_;
    QProcess keyring_;
    bool unlocked_ = false;
};

} // namespace wqtest
