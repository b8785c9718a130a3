#include "platform/SecretStore.h"

#include "platform/Log.h"

#include <qt6keychain/keychain.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>

namespace platform::secretstore {

namespace {

// A Secret Service that has not answered by then (a prompt nobody sees, a
// bus that hangs) counts as absent for this call.
constexpr auto kCallWait = std::chrono::seconds(10);

// The worker thread and the object its jobs are started from. Made on first
// use; stopped when the application object goes.
struct Worker {
    std::mutex mutex;
    QThread *thread = nullptr; // guarded by mutex
    QObject *context = nullptr; // guarded by mutex; lives in thread
    bool finished = false; // guarded by mutex: the application has gone
};

Worker &worker()
{
    static auto *w = new Worker;
    return *w;
}

void stopWorker()
{
    Worker &w = worker();
    std::lock_guard lock(w.mutex);
    w.finished = true;
    if (!w.thread)
        return;
    w.thread->quit();
    w.thread->wait();
    delete w.context; // its thread has ended
    delete w.thread;
    w.thread = nullptr;
    w.context = nullptr;
}

QObject *workerContext()
{
    Worker &w = worker();
    std::lock_guard lock(w.mutex);
    if (w.finished || !QCoreApplication::instance())
        return nullptr;
    if (!w.thread) {
        w.thread = new QThread;
        w.thread->setObjectName(QStringLiteral("secret-store"));
        w.context = new QObject;
        w.context->moveToThread(w.thread);
        w.thread->start();
        qAddPostRoutine(stopWorker);
    }
    return w.context;
}

QString qtService(const std::string &scope)
{
    return QStringLiteral("wqclient ") + QString::fromStdString(scope);
}

// Service and account, each Base64 ('.' is outside its alphabet): any two
// names give two keys.
QString qtKey(const std::string &service, const std::string &account)
{
    return QString::fromLatin1(QByteArray::fromStdString(service).toBase64() + '.'
                               + QByteArray::fromStdString(account).toBase64());
}

Outcome outcomeOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return Outcome::Ok;
    case QKeychain::EntryNotFound:
        return Outcome::NotFound;
    default:
        return Outcome::Failed;
    }
}

// Makes the job on the worker thread, starts it there and waits for its end.
template <typename Make, typename Done>
Read run(Make make, Done done)
{
    QObject *context = workerContext();
    if (!context)
        return {};
    auto promise = std::make_shared<std::promise<Read>>();
    std::future<Read> result = promise->get_future();
    const bool posted = QMetaObject::invokeMethod(context, [make, done, promise] {
        QKeychain::Job *job = make();
        job->setAutoDelete(true);
        QObject::connect(job, &QKeychain::Job::finished, [done, promise](QKeychain::Job *j) {
            promise->set_value(done(j));
        });
        job->start();
    });
    if (!posted || result.wait_for(kCallWait) != std::future_status::ready) {
        log::warning("keychain", "the Secret Service did not answer in time");
        return {};
    }
    return result.get();
}

// One call to the Secret Service on the session bus; its first answer, or
// nothing.
QVariant askService(const QString &path, const QString &interface, const QString &method, const QVariantList &args)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path, interface, method);
    call.setArguments(args);
    const QDBusMessage reply
        = bus.call(call, QDBus::Block, int(std::chrono::duration_cast<std::chrono::milliseconds>(kCallWait).count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first();
}

// Whether the keyring the items go to (the Secret Service's default
// collection) is locked: a look-up there then finds nothing, and says no
// more (QtKeychain answers "not found").
bool defaultCollectionLocked()
{
    const QVariant alias = askService(QStringLiteral("/org/freedesktop/secrets"),
                                      QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"),
                                      {QStringLiteral("default")});
    const QString collection = alias.value<QDBusObjectPath>().path();
    if (collection.isEmpty() || collection == QLatin1String("/"))
        return false;
    const QVariant locked = askService(collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                       {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    return locked.value<QDBusVariant>().variant().toBool();
}

} // namespace

bool answers()
{
    const Read probe = read("probe", "probe", "probe");
    return probe.outcome != Outcome::Failed;
}

Read read(const std::string &scope, const std::string &service, const std::string &account)
{
    const QString s = qtService(scope), k = qtKey(service, account);
    Read r = run(
        [s, k] {
            auto *job = new QKeychain::ReadPasswordJob(s);
            job->setKey(k);
            return job;
        },
        [](QKeychain::Job *job) {
            Read r;
            r.outcome = outcomeOf(job->error());
            if (r.outcome == Outcome::Ok)
                r.data = static_cast<QKeychain::ReadPasswordJob *>(job)->binaryData().toStdString();
            return r;
        });
    if (r.outcome == Outcome::NotFound && defaultCollectionLocked())
        r.outcome = Outcome::Locked;
    return r;
}

Outcome write(const std::string &scope, const std::string &service, const std::string &account,
              const std::string &data)
{
    const QString s = qtService(scope), k = qtKey(service, account);
    const QByteArray bytes = QByteArray::fromStdString(data);
    return run(
               [s, k, bytes] {
                   auto *job = new QKeychain::WritePasswordJob(s);
                   job->setKey(k);
                   job->setBinaryData(bytes);
                   return job;
               },
               [](QKeychain::Job *job) { return Read{outcomeOf(job->error()), {}}; })
        .outcome;
}

Outcome erase(const std::string &scope, const std::string &service, const std::string &account)
{
    const QString s = qtService(scope), k = qtKey(service, account);
    const Outcome o = run(
                          [s, k] {
                              auto *job = new QKeychain::DeletePasswordJob(s);
                              job->setKey(k);
                              return job;
                          },
                          [](QKeychain::Job *job) { return Read{outcomeOf(job->error()), {}}; })
                          .outcome;
    return o == Outcome::NotFound ? Outcome::Ok : o;
}

} // namespace platform::secretstore
