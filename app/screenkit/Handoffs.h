// How a screen asks for a screen that another room owns, without including
// it: one small interface per owning room, implemented there and installed
// by the shell when the program starts (installScreenHandoffs in
// app/shell/ScreenHandoffs.cpp, which main() and every test program of the
// screens run), as the tab screen hands itself to the screens it hosts as
// their PlayDelegate. Until one is installed its calls do nothing and return
// nothing (null, false, an empty text), so a screen tested alone still runs.
//
// The screen rooms stand beside each other on one floor; this keeps them
// from leaning on each other: a screen names what it wants ("the device
// password page for this device"), the owning room decides how it is made.
// Main thread only.
#pragma once

#include "app/cloud/CLDNetworkOperation.h"

#include <QRect>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class GxPhotoBrowserDelegate;
struct LoginHandle;
class QWidget;
class SaveServerInfoDelegate;
struct WQDevice;

namespace handoff {

// Posted (no object) when the device list must load again because a screen
// changed what it shows: a renewed login, a changed device record or
// password, a device's alarm settings.
inline constexpr const char *kDeviceListChange = "ON_DEVICE_LIST_CHANGE";

// The account's screens (app/account).
class AccountScreens {
public:
    virtual ~AccountScreens() = default;
    // What every caller of the cloud does with a result, on the main thread:
    // for an expired login it dismisses the progress overlay, shows the
    // renewal prompt over `from` (else the topmost screen) and returns true;
    // otherwise false.
    virtual bool showPromptIfLoginExpired(NetworkOperationResultCodeType type, QWidget *from) = 0;
    // The login screen over the topmost screen, the stored account's name
    // filled in.
    virtual void presentLogin() = 0;
    // The logged-in account's details over the topmost screen.
    virtual void presentAccountDetails() = 0;
};

// The main tab screen (app/shell): the window's root once logged in or
// trying out, and the firmware-update marks it keeps for the device list
// and the configuration screen.
class TabScreen {
public:
    virtual ~TabScreen() = default;
    // Makes the tab screen the window's root: the one there is (it comes
    // back on screen and reloads its list), or a new one when fresh.
    virtual void enterTabs(bool fresh) = 0;
    // The tab screen, when it is on screen, does what it does on appearing
    // (its tab chosen again, workers started, the list reloaded when asked).
    virtual void tabsAppeared() = 0;
    // A device's update state by its key ("2": an update waits); empty for
    // none, or without a tab screen.
    virtual std::string updateState(const std::string &deviceKey) const = 0;
    // Sets a device's state; an empty state forgets it.
    virtual void setUpdateState(const std::string &deviceKey, const std::string &state) = 0;
    // The configuration tab's red mark follows the states again.
    virtual void recountUpdateMark() = 0;
};

// The device password page (app/config): a full-screen view laid over
// `parent` that reads a device's account and writes a new one.
class DevicePasswordPage {
public:
    virtual ~DevicePasswordPage() = default;
    virtual QWidget *widget() = 0;
    // Shows the page for the device and reads its account.
    virtual void getPasswordConfig(const std::shared_ptr<WQDevice> &device) = 0;
};

class ConfigScreens {
public:
    virtual ~ConfigScreens() = default;
    // A new page, a child of parent in frame, hidden until a device is
    // given; parent owns it.
    virtual DevicePasswordPage *makeDevicePasswordPage(const QRect &frame, QWidget *parent) = 0;
};

// The device list's record editor (app/devices), embedded by the
// configuration screen: the stored entry of one device, saved through the
// owner's SaveServerInfoDelegate (app/screenkit/SaveWQDeviceDelegate.h).
class DeviceRecordEditor {
public:
    virtual ~DeviceRecordEditor() = default;
    virtual QWidget *widget() = 0;
    // Loads the record (flag 0: embedded, Save leaves the editor up).
    virtual bool setModifyDeviceInfo(const std::shared_ptr<WQDevice> &device, int32_t index, int32_t flag) = 0;
    // Lays the editor out in the rectangle (points, in its parent).
    virtual void initInterface(const QRectF &frame) = 0;
};

class DeviceScreens {
public:
    virtual ~DeviceScreens() = default;
    // A new editor, a child of parent, saving through owner.
    virtual DeviceRecordEditor *makeDeviceRecordEditor(QWidget *parent, SaveServerInfoDelegate *owner) = 0;
};

// The alarm screens (app/alarmlist): a camera's wireless sensor manager and
// its alarm-area editor, which the configuration screen's alarm panel opens.
class SensorManager {
public:
    virtual ~SensorManager() = default;
    virtual QWidget *widget() = 0;
    // Once the manager is up: the camera, then its list read.
    virtual void setDeviceInfo(const std::shared_ptr<WQDevice> &device) = 0;
    virtual void getAlarmDeviceList() = 0;
};

class AlarmScreens {
public:
    virtual ~AlarmScreens() = default;
    // A new manager, a child of parent (hidden until presented), kept by it
    // between openings.
    virtual SensorManager *makeSensorManager(QWidget *parent) = 0;
    // The alarm-area editor for a camera logged in with handle, laid over
    // host in bounds and shown; it goes by itself. The grid it edits and
    // saves is the one the alarm panel stored (AppDelegate::storeAlarmArea).
    virtual QWidget *openAreaEditor(const std::shared_ptr<LoginHandle> &handle, const QRect &bounds, QWidget *host) = 0;
};

// The album browser (app/playback/album): the full-window viewer of the
// application's album, which the More tab's album page answers for.
class AlbumScreens {
public:
    virtual ~AlbumScreens() = default;
    // A new browser over delegate, as the album page shows it (starting on
    // the grid, sharing through the delegate's action button), not yet
    // presented; onClose runs when its back button leaves the grid.
    virtual QWidget *makeAlbumBrowser(GxPhotoBrowserDelegate *delegate, std::function<void()> onClose) = 0;
    // Whether browser (one made above) is on its photos, and the photo it
    // shows or would show first (*index).
    virtual bool showsPhotos(const QWidget *browser, size_t *index) = 0;
};

// Installed by the shell; null until then. The objects live as long as the
// program.
void install(AccountScreens *account);
void install(TabScreen *tabs);
void install(ConfigScreens *config);
void install(DeviceScreens *devices);
void install(AlarmScreens *alarms);
void install(AlbumScreens *album);

AccountScreens *account();
TabScreen *tabs();
ConfigScreens *config();
DeviceScreens *devices();
AlarmScreens *alarms();
AlbumScreens *album();

// The calls the screens make most, doing nothing without an installed room.
bool showPromptIfLoginExpired(NetworkOperationResultCodeType type, QWidget *from);
std::string updateState(const std::string &deviceKey);
void setUpdateState(const std::string &deviceKey, const std::string &state);
void recountUpdateMark();

} // namespace handoff
