// The command line of wqclient (`wqclient --help` prints it):
//   --settings FILE      the settings file (ClientSettings.h); default
//                        <XDG_CONFIG_HOME>/wqclient/settings.json when present
//   --demo-fleet on|off  on: the settings point at the simulated fleet; the
//                        client then sends only to loopback and keeps its
//                        user settings and keychain in a demo folder of their
//                        own, apart from the user's (default off)
//   --demo-devices FILE  with --demo-fleet on: a fleet file (sim/fleet.json)
//                        whose cameras fill the local device list when it
//                        is empty
//   --language en|cn     the language of the screens, which then also stands
//                        for the system's language wherever that is asked
//                        (default: the system's)
//   --screenshot FILE    saves a picture of the window once it is up (for a
//                        check of a run without a screen)
//   --live-view ID       opens the live view of that device once the window
//                        is up (its stored entry, else an entry reached by ID
//                        with the account in WQ_LIVE_USER and WQ_LIVE_PASSWORD),
//                        until the device list opens it by a tap
// Main thread, before the application object exists or just after.
#pragma once

#include <QString>
#include <QStringList>

// The files are full paths (a relative one taken from the current folder).
struct LaunchOptions {
    QString settingsFile; // empty: the default file when it exists
    bool demoFleet = false;
    QString demoDevicesFile; // empty: none
    QString language; // empty: the system's
    QString screenshotFile;
    int liveViewDevice = 0; // 0: none

    enum class Outcome { Run, ExitOk, ExitError };
    // Parses the arguments (argv[0] first). Help and errors are written into
    // *message; Run means go on.
    static Outcome parse(const QStringList &arguments, LaunchOptions *out, QString *message);

    // Loads the string table of the language given, else of the system's
    // language. A language given also stands in for the system's preferred
    // language (platform::PlatformInfo), which some screens read on their
    // own (the cloud-service button, the zone pop-up, the help page), so
    // that the whole program follows it.
    void applyLanguage() const;
};
