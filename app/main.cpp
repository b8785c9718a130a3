// wqclient: the camera client. Reads the command line (LaunchOptions.h) and
// the settings file, then hands over to the application delegate and runs
// the event loop until the window closes, the lock's cancel ends the
// application, or SIGINT/SIGTERM arrive (each an orderly end).
#include "app/live/LivePlayLauncher.h"
#include "app/screenkit/AppExit.h"
#include "app/screenkit/CursorBlinkRest.h"
#include "app/screenkit/MainWindow.h"
#include "app/settings/ClientSettings.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DemoDevices.h"
#include "app/shell/GuideView.h"
#include "app/shell/LaunchOptions.h"
#include "app/shell/MainTabViewController.h"
#include "app/shell/ScreenHandoffs.h"
#include "app/stores/DataBaseManager.h"
#include "platform/AppFolders.h"
#include "platform/DisplayLoss.h"
#include "platform/PhotoAlbum.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// SIGINT/SIGTERM write a byte into this pipe (all a signal handler may do);
// the main thread sleeps on its other end, so the request ends the event
// loop at once without a timer that wakes to look for it.
int stopPipe[2] = { -1, -1 };

void requestStop(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(stopPipe[1], &byte, 1);
    errno = saved;
}

void makeFolder(const std::string &path)
{
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0700);
}

// The demo keeps its settings, keychain, cached files and album apart from
// the user's own, and the SDK refuses every destination outside loopback.
void enterDemo()
{
    const std::string base = platform::AppFolders::dataFolder() + "/demo";
    makeFolder(base + "/config");
    makeFolder(base + "/data");
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    makeFolder(base + "/cache");
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    makeFolder(base + "/pictures");
    platform::PhotoAlbum::setPicturesFolder(QString::fromStdString(base + "/pictures"));
    setenv("WQ_LOOPBACK_ONLY", "1", 1);
}

// The device's stored entry, else one reached by its ID (through the
// dispatch and relay servers) with the account from the environment, so that
// no password appears on the command line.
void openLiveView(int deviceId)
{
    std::shared_ptr<WQDevice> device;
    for (const auto &d : DataBaseManager().getAllLoginInfo().value_or(DeviceList {}))
        if (d && d->nDevID == deviceId)
            device = d;
    if (!device) {
        device = std::make_shared<WQDevice>();
        device->setDevID(deviceId);
        const char *user = std::getenv("WQ_LIVE_USER");
        const char *password = std::getenv("WQ_LIVE_PASSWORD");
        device->strUsername = user ? user : "admin";
        device->strPassword = password ? password : "";
    }
    LivePlayLauncher::shared().openDevice(device);
}

} // namespace

int main(int argc, char **argv)
{
    // Passwords, tokens, pictures and recordings are the user's alone: every
    // file this program writes is 0600 and every folder 0700.
    umask(077);

    // QtWebEngine refuses to start as root with its sandbox on.
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    LaunchOptions options;
    QString message;
    switch (LaunchOptions::parse(arguments, &options, &message)) {
    case LaunchOptions::Outcome::ExitOk:
        std::fputs(message.toLocal8Bit().constData(), stdout);
        return 0;
    case LaunchOptions::Outcome::ExitError:
        std::fputs(("wqclient: " + message).toLocal8Bit().constData(), stderr);
        return 2;
    case LaunchOptions::Outcome::Run:
        break;
    }

    std::string settingsFile = options.settingsFile.toStdString();
    if (settingsFile.empty() && access(ClientSettings::defaultPath().c_str(), F_OK) == 0)
        settingsFile = ClientSettings::defaultPath();
    if (!settingsFile.empty()) {
        std::string error;
        if (!ClientSettings::loadFile(settingsFile, &error)) {
            std::fprintf(stderr, "wqclient: %s\n", error.c_str());
            return 1;
        }
    }
    if (options.demoFleet)
        enterDemo();

    // Without a session runtime folder, one of this run's own (removed at
    // the end), rather than Qt's warning and a folder shared between runs.
    const std::string runtimeFolder = platform::AppFolders::makeRuntimeFolderIfNone();

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("wqclient"));
    QCoreApplication::setApplicationName(QStringLiteral("wqclient"));
    platform::display::endOnceWhenTheDisplayBreaks();
    options.applyLanguage();
    // What earlier runs or versions left readable by others is made private
    // too (the folders of this run, the demo's when it runs).
    platform::AppFolders::makePrivate();

    CursorBlinkRest::install();

    std::unique_ptr<QSocketNotifier> stopWatch;
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        stopWatch = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
        QObject::connect(stopWatch.get(), &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
        std::signal(SIGINT, requestStop);
        std::signal(SIGTERM, requestStop);
    } else {
        std::perror("wqclient: no pipe for SIGINT and SIGTERM, which end the program at once");
    }

    if (!options.demoDevicesFile.isEmpty()) {
        DataBaseManager store;
        std::string error;
        const int added = DemoDevices::seedIfEmpty(options.demoDevicesFile.toStdString(), store, &error);
        if (added < 0)
            std::fprintf(stderr, "wqclient: %s\n", error.c_str());
        else if (added > 0)
            std::fprintf(stderr, "wqclient: the device list holds the demo fleet's %d cameras\n", added);
    }

    installScreenHandoffs();
    GuideViewController::installAsMainTabGuide();
    MainTabViewController::installZoneSelectPopup();
    MainTabViewController::installCloudServiceScreens();
    int rc;
    {
        AppDelegate delegate;
        delegate.didFinishLaunching();
        delegate.initPush(delegate._isRecvMsg);
        delegate.applicationDidBecomeActive();
        delegate.followApplicationState();
        if (options.liveViewDevice > 0)
            QTimer::singleShot(0, &delegate, [id = options.liveViewDevice] { openLiveView(id); });
        if (!options.screenshotFile.isEmpty()) {
            const QString path = options.screenshotFile;
            QTimer::singleShot(1500, &delegate, [&delegate, path] {
                const bool saved = delegate.window()->grab().save(path, "PNG");
                std::fprintf(stderr, "wqclient: %s %s\n", saved ? "saved" : "could not save",
                    path.toLocal8Bit().constData());
            });
        }
        rc = app.exec();
        if (!AppExit::wasRequested())
            delegate.applicationWillTerminate();
    }
    // The settings' last writes now, not in exit()'s handlers: the libraries'
    // static destructors run before those, and Qt Multimedia's tears down its
    // sound server connection under its own running thread, which now and
    // then aborts the process.
    platform::UserDefaults::standard().sync();
    platform::display::endingInOrder();
    if (!runtimeFolder.empty())
        platform::AppFolders::removeFolder(runtimeFolder);
    return rc;
}
