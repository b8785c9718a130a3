/*
 * Turns the command line into a LaunchOptions value and later applies its language. parse()
 * declares the options, lets QCommandLineParser split the arguments and then checks the values one
 * by one; the first problem ends it with a message for the caller to print. It opens none of the
 * files named. applyLanguage() is a separate step that changes process-wide state: the loaded
 * string table and, for a language given, the preferred languages.
 */
#include "app/shell/LaunchOptions.h"

#include "app/widgets/Localization.h"
#include "platform/PlatformInfo.h"

#include <QCommandLineParser>
#include <QDir>

LaunchOptions::Outcome LaunchOptions::parse(const QStringList &arguments, LaunchOptions *out, QString *message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Camera client: the device list, live view, recordings, alarms and settings of network cameras "
        "and recorders."));
    const QCommandLineOption help(QStringList { QStringLiteral("h"), QStringLiteral("help") },
        QStringLiteral("Shows these options."));
    const QCommandLineOption settings(QStringLiteral("settings"),
        QStringLiteral("Settings file (JSON) naming servers, ports, identifiers and keys that differ from the "
                       "built-in ones. Default: $XDG_CONFIG_HOME/wqclient/settings.json when it exists."),
        QStringLiteral("file"));
    const QCommandLineOption demo(QStringLiteral("demo-fleet"),
        QStringLiteral("on: the settings point at the simulated fleet (wqsim); the client sends only to loopback "
                       "and keeps its data apart from the user's. off (default): the user's own data."),
        QStringLiteral("on|off"));
    const QCommandLineOption demoDevices(QStringLiteral("demo-devices"),
        QStringLiteral("With --demo-fleet on: a fleet file (sim/fleet.json) whose cameras fill the local device "
                       "list when it is empty."),
        QStringLiteral("file"));
    const QCommandLineOption language(QStringLiteral("language"),
        QStringLiteral("Language of the screens: %1. Default: the system's.")
            .arg(Localization::languages().join(QStringLiteral(", "))),
        QStringLiteral("language"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
        QStringLiteral("Saves a picture of the window to this PNG file once it is up."), QStringLiteral("file"));
    const QCommandLineOption liveView(QStringLiteral("live-view"),
        QStringLiteral("Opens the live view of this device ID once the window is up: its stored entry, else the "
                       "device reached by its ID with the account in WQ_LIVE_USER (default admin) and "
                       "WQ_LIVE_PASSWORD."),
        QStringLiteral("id"));
    parser.addOptions({ help, settings, demo, demoDevices, language, screenshot, liveView });
    // parse() returns on a bad command line, where process() would end the program itself. An
    // unknown option fails here, before --help is looked at, so both together give ExitError.
    if (!parser.parse(arguments)) {
        *message = parser.errorText() + QLatin1Char('\n');
        return Outcome::ExitError;
    }
    if (parser.isSet(help)) {
        *message = parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("wqclient"));
        return Outcome::ExitOk;
    }
    // Help was answered above, so a stray word beside --help does no harm; otherwise the first one
    // is reported.
    if (!parser.positionalArguments().isEmpty()) {
        *message = QStringLiteral("unexpected argument: %1\n").arg(parser.positionalArguments().first());
        return Outcome::ExitError;
    }
    // Files by their full path from here on, so that every message about one
    // names it whole, whatever folder the program was started in.
    const auto fullPath = [&parser](const QCommandLineOption &option) {
        const QString path = parser.value(option);
        // An empty value stays empty, as that means "not given"; made absolute it would name the
        // current folder. From /home/u/app, "../s.json" becomes /home/u/s.json.
        return path.isEmpty() ? path : QDir::cleanPath(QDir::current().absoluteFilePath(path));
    };
    // Filled apart and copied to *out at the very end, so a failed check leaves the caller's
    // options as they were.
    LaunchOptions o;
    o.settingsFile = fullPath(settings);
    if (parser.isSet(demo)) {
        const QString v = parser.value(demo);
        if (v != QLatin1String("on") && v != QLatin1String("off")) {
            *message = QStringLiteral("--demo-fleet takes on or off, not \"%1\"\n").arg(v);
            return Outcome::ExitError;
        }
        o.demoFleet = v == QLatin1String("on");
    }
    o.demoDevicesFile = fullPath(demoDevices);
    // Tested after --demo-fleet has been read, so the order of the two on the command line does
    // not matter.
    if (!o.demoDevicesFile.isEmpty() && !o.demoFleet) {
        *message = QStringLiteral("--demo-devices needs --demo-fleet on\n");
        return Outcome::ExitError;
    }
    if (parser.isSet(language)) {
        o.language = parser.value(language);
        // The match is exact, capitals included. The two-argument arg() below fills both places at
        // once, so a "%2" typed as the language is printed as it is.
        if (!Localization::languages().contains(o.language)) {
            *message = QStringLiteral("no screens in the language \"%1\" (%2)\n")
                           .arg(o.language, Localization::languages().join(QStringLiteral(", ")));
            return Outcome::ExitError;
        }
    }
    o.screenshotFile = fullPath(screenshot);
    if (parser.isSet(liveView)) {
        bool ok = false;
        o.liveViewDevice = parser.value(liveView).toInt(&ok);
        // 0 stands for no device, so it is refused as input. Text such as "12a" and numbers beyond
        // int leave ok false.
        if (!ok || o.liveViewDevice < 1) {
            *message = QStringLiteral("--live-view takes a device ID above 0, not \"%1\"\n").arg(parser.value(liveView));
            return Outcome::ExitError;
        }
    }
    *out = o;
    return Outcome::Run;
}

void LaunchOptions::applyLanguage() const
{
    if (language.isEmpty()) {
        // The system's own list of preferred languages stays untouched in this case.
        Localization::load(Localization::systemLanguage());
        return;
    }
    Localization::load(language);
    // The tag is made from the locale after the load, not from the option's text, so that screens
    // asking for the system's language get a language tag.
    platform::PlatformInfo::setPreferredLanguages({ platform::PlatformInfo::languageTag(Localization::locale()) });
}
