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
struct WQDevice;

class PlayDelegate {
public:
    virtual ~PlayDelegate() = default;

    virtual void PlayDelegateStartPlay(const std::shared_ptr<LoginHandle> &handle) = 0;
    virtual void PlayDelegateStopPlay() = 0;
    virtual void PlayFileDelegateStartPlay(const std::shared_ptr<std::vector<std::any>> &list, int32_t index,
        const std::string &ip, int32_t port, const std::string &domain, bool ismr, const std::string &mrserver,
        int32_t mrport, int64_t handle) = 0;
    virtual void PlayFileDelegateStopPlay() = 0;
    virtual void ShowAlarmMessageList(const std::shared_ptr<WQDevice> &device, bool flag) = 0;
    virtual void QuitAlarmMessageList(const std::any &object) = 0;
    // 1001 manual add form, 1002 LAN search panel, 1005 smart-link wizard;
    // any other index opens nothing.
    virtual void ShowDeviceManagerViewIndex(int32_t index, const std::any &param) = 0;
    virtual void ShowQRView() = 0;
    virtual void FinishDeviceManagementResult(int32_t result, const std::any &param) = 0;
    virtual void ShowDeviceConfig(const std::shared_ptr<WQDevice> &device) = 0;
    virtual void FinishShowDeviceConfig() = 0;
    virtual void hideTabView(int32_t flag) = 0;
    virtual void ShowTabView(int32_t flag) = 0;
    virtual void ShowAccountConfig(const std::any &object, int32_t index) = 0;

    // The add-device screen numbers.
    static constexpr int32_t kManualAddForm = 1001;
    static constexpr int32_t kLanSearchPanel = 1002;
    static constexpr int32_t kSmartLinkWizard = 1005;
};
