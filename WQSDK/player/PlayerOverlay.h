// A player's overlay: the loading activity view, the stop button that a tap
// flashes over the picture (the control panel: placed hidden, shown two ticks
// later, taken away after ten ticks of 0.2 s), and the toast. Shared by the
// live player and the panorama player.
//
// Owned by its host widget (a Qt child of it); the indicator, button and
// toast are children of the host, raised over its picture when shown. Main
// thread, except the flash timer, which runs on the host's operation queue and
// only counts, sleeps and posts to the main thread.
#pragma once

#include "platform/Dispatch.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class PlayerActivityView;
class QLabel;
class QPushButton;
class QWidget;

class PlayerOverlay : public QObject {
public:
    static constexpr int kPanelTicks = 10;   // ticks from a tap until the button hides
    static constexpr int kPanelShowTick = 8; // the button comes into view at this count

    // isPlaying: whether the host plays (the button shows only then); onStop:
    // what the stop button does; queue: where the flash timer runs.
    PlayerOverlay(QWidget *host, std::function<bool()> isPlaying, std::function<void()> onStop,
                  platform::OperationQueue &queue);
    ~PlayerOverlay() override;

    void showAcitvityView();
    void hideAcitvityView();
    // While loading, hides the indicator, or shows it again animating.
    void onHide();
    void onShow();
    // A visible indicator becomes 80 x 80 points centred on the host; the
    // button follows the host's size.
    void playViewResize();
    // The host's size changed.
    void hostResized();
    void showCtrlPanel();
    void delayShowCtrlPanel();
    void hideCtrlPanel();
    void resizeCtrlPanel();
    void showAlertTitel(const QString &message);
    // A running flash timer ends at its next tick (the host is going: call it
    // before the operation queue that runs the timer waits for it).
    void endFlash() { m_nTimmerID->fetch_add(1); }

    bool isActiviewVisible() const { return isActiviewVisible_; }
    bool isLoading() const { return m_isLoading; }
    PlayerActivityView *activityView() const { return loadingActivityView_; }
    QPushButton *stopButton() const { return btnStop_; }
    QLabel *toast() const { return toast_; }

    // The flash count (m_nTickCount), shared with the timer; the host's
    // starts and stops set it to 0.
    const std::shared_ptr<std::atomic<int32_t>> &tickCounter() const { return m_nTickCount; }
    int32_t tickCount() const { return m_nTickCount->load(); }
    // Milliseconds between the flash timer's ticks (tests shorten it).
    void setPanelTick(std::chrono::milliseconds tick) { panelTick_ = tick; }
    // How a flash timer waits for its next tick, given its timer number and
    // the tick (tests step the timers); empty: it sleeps for the tick.
    using PanelSleep = std::function<void(int32_t timer, std::chrono::milliseconds tick)>;
    void setPanelSleep(PanelSleep sleep) { panelSleep_ = std::move(sleep); }

private:
    QWidget *host_;
    std::function<bool()> isPlaying_;
    platform::OperationQueue &queue_;
    PlayerActivityView *loadingActivityView_ = nullptr;
    QPushButton *btnStop_ = nullptr;
    QLabel *toast_ = nullptr;
    bool m_isLoading = false;
    bool isActiviewVisible_ = false;
    std::shared_ptr<std::atomic<int32_t>> m_nTickCount = std::make_shared<std::atomic<int32_t>>(0);
    std::shared_ptr<std::atomic<int32_t>> m_nTimmerID = std::make_shared<std::atomic<int32_t>>(0);
    std::shared_ptr<std::mutex> panelMutex_ = std::make_shared<std::mutex>(); // orders a new count against old timers
    std::chrono::milliseconds panelTick_{200};
    PanelSleep panelSleep_;
};
