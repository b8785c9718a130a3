// How the screens hosted by the main tab controller ask it for a screen
// change: open or leave a live view, a recording, the alarm messages or the
// configuration of a device, the add-device screens and the QR scanner, and
// hide or show the tab bar. The screens hold their delegate without owning
// it. Main thread only.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct LoginHandle;
struct RecFileInfo;
struct WQDevice;

class PlayDelegate {
public:
    virtual ~PlayDelegate() = default;

    virtual void PlayDelegateStartPlay(const std::shared_ptr<LoginHandle> &handle) = 0;
    virtual void PlayDelegateStopPlay() = 0;
    // The rest have nothing to do by default: a host that offers only the
    // live view (LivePlayLauncher) implements the two above.
    virtual void PlayFileDelegateStartPlay(const std::shared_ptr<std::vector<std::any>> &, int32_t,
        const std::string &, int32_t, const std::string &, bool, const std::string &, int32_t, int64_t)
    {
    }
    // The same with the device's whole login handle, whose camera type
    // chooses the panorama playback screen for fisheye cameras.
    virtual void PlayFileDelegateStartPlayWithHandle(const std::vector<std::shared_ptr<RecFileInfo>> &, int32_t,
        const std::shared_ptr<LoginHandle> &)
    {
    }
    virtual void PlayFileDelegateStopPlay() {}
    virtual void ShowAlarmMessageList(const std::shared_ptr<WQDevice> &, bool) {}
    virtual void QuitAlarmMessageList(const std::any &) {}
    // 1001 manual add form, 1002 LAN search panel, 1005 smart-link wizard;
    // any other index opens nothing.
    virtual void ShowDeviceManagerViewIndex(int32_t, const std::any &) {}
    virtual void ShowQRView() {}
    virtual void FinishDeviceManagementResult(int32_t, const std::any &) {}
    virtual void ShowDeviceConfig(const std::shared_ptr<WQDevice> &) {}
    virtual void FinishShowDeviceConfig() {}
    virtual void hideTabView(int32_t) {}
    virtual void ShowTabView(int32_t) {}
    virtual void ShowAccountConfig(const std::any &, int32_t) {}
    // The add-device screen numbers.
    static constexpr int32_t kManualAddForm = 1001;
    static constexpr int32_t kLanSearchPanel = 1002;
    static constexpr int32_t kSmartLinkWizard = 1005;
};
