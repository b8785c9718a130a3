/*
 * Keeps one pointer per owning room and forwards the common calls through it. Installing again
 * replaces the pointer without deleting the old object, and null uninstalls it. The overload is
 * chosen by pointer type, so a bare nullptr would be ambiguous.
 */
#include "app/screenkit/Handoffs.h"

namespace handoff {

namespace {

// Set once at start on the main thread, read there afterwards.
AccountScreens *g_account = nullptr;
TabScreen *g_tabs = nullptr;
ConfigScreens *g_config = nullptr;
DeviceScreens *g_devices = nullptr;
AlarmScreens *g_alarms = nullptr;
AlbumScreens *g_album = nullptr;

} // namespace

void install(AccountScreens *account) { g_account = account; }
void install(TabScreen *tabs) { g_tabs = tabs; }
void install(ConfigScreens *config) { g_config = config; }
void install(DeviceScreens *devices) { g_devices = devices; }
void install(AlarmScreens *alarms) { g_alarms = alarms; }
void install(AlbumScreens *album) { g_album = album; }

AccountScreens *account() { return g_account; }
TabScreen *tabs() { return g_tabs; }
ConfigScreens *config() { return g_config; }
DeviceScreens *devices() { return g_devices; }
AlarmScreens *alarms() { return g_alarms; }
AlbumScreens *album() { return g_album; }

bool showPromptIfLoginExpired(NetworkOperationResultCodeType type, QWidget *from)
{
    // False means either that the login has not expired or that no account room is installed.
    return g_account && g_account->showPromptIfLoginExpired(type, from);
}

std::string updateState(const std::string &deviceKey)
{
    // An empty result does not tell a device without a state from a missing tab screen.
    return g_tabs ? g_tabs->updateState(deviceKey) : std::string();
}

void setUpdateState(const std::string &deviceKey, const std::string &state)
{
    if (g_tabs)
        g_tabs->setUpdateState(deviceKey, state);
}

// Not called by setUpdateState above.
void recountUpdateMark()
{
    if (g_tabs)
        g_tabs->recountUpdateMark();
}

} // namespace handoff
