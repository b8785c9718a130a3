// A player's overlay; see PlayerOverlay.h.
#include "WQSDK/player/PlayerOverlay.h"

#include "WQSDK/player/PlayerActivityView.h"

#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <thread>

using platform::Dispatch;

namespace {
constexpr int kToastMillis = 1000;
constexpr int kResizedIndicatorSide = 80; // points, after playViewResize
} // namespace

PlayerOverlay::PlayerOverlay(QWidget *host, std::function<bool()> isPlaying, std::function<void()> onStop,
                             platform::OperationQueue &queue)
    : QObject(host), host_(host), isPlaying_(std::move(isPlaying)), queue_(queue)
{
    loadingActivityView_ = new PlayerActivityView(host);
    loadingActivityView_->hide();
    // isHidden() tells whether the indicator itself was hidden; isVisible() would also be false
    // while the host is off screen.
    isActiviewVisible_ = !loadingActivityView_->isHidden();

    btnStop_ = new QPushButton(host);
    btnStop_->setObjectName(QStringLiteral("btnStop"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/images/btn_stop_play.png"), {}, QIcon::Normal);
    icon.addFile(QStringLiteral(":/images/btn_stop_play_pressed.png"), {}, QIcon::Active);
    btnStop_->setIcon(icon);
    btnStop_->setFlat(true);
    btnStop_->hide();
    QObject::connect(btnStop_, &QPushButton::clicked, this, [onStop = std::move(onStop)] {
        if (onStop)
            onStop();
    });

    toast_ = new QLabel(host);
    toast_->setObjectName(QStringLiteral("toast"));
    toast_->setAlignment(Qt::AlignCenter);
    toast_->setStyleSheet(QStringLiteral("background: rgba(0,0,0,180); color: white; border-radius: 6px; padding: 6px;"));
    toast_->hide();
}

PlayerOverlay::~PlayerOverlay()
{
    // A timer still counting then finds a number that is not its own and leaves without posting a
    // hide.
    endFlash();
}

void PlayerOverlay::showAcitvityView()
{
    if (loadingActivityView_) {
        loadingActivityView_->move((host_->width() - loadingActivityView_->width()) / 2,
                                   (host_->height() - loadingActivityView_->height()) / 2);
        loadingActivityView_->startAnimating();
        loadingActivityView_->show();
        loadingActivityView_->raise();
        m_isLoading = true;
    }
    isActiviewVisible_ = loadingActivityView_ && !loadingActivityView_->isHidden();
}

void PlayerOverlay::hideAcitvityView()
{
    // Cleared so that a later onShow() does not bring the indicator back.
    m_isLoading = false;
    if (loadingActivityView_) {
        loadingActivityView_->stopAnimating();
        loadingActivityView_->hide();
    }
    isActiviewVisible_ = loadingActivityView_ && !loadingActivityView_->isHidden();
}

void PlayerOverlay::onHide()
{
    // m_isLoading stays set, which is how onShow() knows there is an indicator to restore.
    if (m_isLoading && loadingActivityView_)
        loadingActivityView_->hide();
}

void PlayerOverlay::onShow()
{
    if (m_isLoading && loadingActivityView_) {
        loadingActivityView_->show();
        loadingActivityView_->raise();
        loadingActivityView_->startAnimating();
    }
}

void PlayerOverlay::playViewResize()
{
    // The new size lasts: showAcitvityView() only moves the indicator. In a 320 x 240 host it
    // lands at (120, 80).
    if (loadingActivityView_ && !loadingActivityView_->isHidden())
        loadingActivityView_->setGeometry((host_->width() - kResizedIndicatorSide) / 2,
                                          (host_->height() - kResizedIndicatorSide) / 2, kResizedIndicatorSide,
                                          kResizedIndicatorSide);
    resizeCtrlPanel();
}

void PlayerOverlay::hostResized()
{
    resizeCtrlPanel();
    // Showing it again centres it for the new host size.
    if (loadingActivityView_ && isActiviewVisible_)
        showAcitvityView();
}

// Starts the flash for a tap, or ends the one in progress. The count starts at 10 and loses one
// each tick: with 200 ms ticks the button appears at 8, after 0.4 s, and goes when the count
// reaches 0, after 2 s. The waiting runs on the operation queue, and widgets are touched only in
// tasks posted to the main thread.
void PlayerOverlay::showCtrlPanel()
{
    if (!isPlaying_() || !btnStop_)
        return;
    if (m_nTickCount->load() > 0) { // a second tap turns the panel off
        hideCtrlPanel();
        m_nTickCount->store(0);
        return;
    }
    btnStop_->hide();
    int32_t timer = 0;
    {
        // The count and the timer number change together, so an older timer
        // never takes a tick of the new count.
        std::lock_guard<std::mutex> lock(*panelMutex_);
        m_nTickCount->store(kPanelTicks);
        // fetch_add returns the old number, so adding one gives the number this timer now owns.
        timer = m_nTimmerID->fetch_add(1) + 1;
    }
    // Has to follow the store above, because resizeCtrlPanel() does nothing while the count is
    // below 1.
    resizeCtrlPanel();
    QPointer<PlayerOverlay> self(this);
    // The timer holds the counters, not the overlay: the host may go first.
    queue_.addOperation([ticks = m_nTickCount, timers = m_nTimmerID, mutex = panelMutex_, timer,
                         tick = panelTick_, sleep = panelSleep_, self] {
        // Ends when the count runs out or is set to 0 by a hide, and also when a newer timer
        // number has been given out.
        while (ticks->load() >= 1 && timers->load() == timer) {
            if (sleep)
                sleep(timer, tick);
            else
                std::this_thread::sleep_for(tick);
            int32_t left = 0;
            {
                // A timer that a newer tap replaced stops here without
                // counting: the count belongs to the new one.
                std::lock_guard<std::mutex> lock(*mutex);
                if (timers->load() != timer)
                    break;
                // If a hide set the count to 0 during the sleep, this takes it to -1. That still
                // ends the loop, and the other tests read it as no panel, since they compare with
                // 1 or with greater than 0.
                left = ticks->fetch_sub(1) - 1;
            }
            // An exact match, so one countdown posts the show once.
            if (left == kPanelShowTick)
                Dispatch::mainAsync([self] {
                    if (self)
                        self->delayShowCtrlPanel();
                });
        }
        if (timers->load() == timer)
            Dispatch::mainAsync([self, timers, timer] {
                // The number is tested again here because a new tap may have started another flash
                // between the posting and this call; its button must not be hidden by the old
                // timer.
                if (self && timers->load() == timer)
                    self->hideCtrlPanel();
            });
    });
}

void PlayerOverlay::delayShowCtrlPanel()
{
    // Playback may have stopped in the ticks since the tap, so it is asked again.
    if (btnStop_ && isPlaying_()) {
        btnStop_->show();
        btnStop_->raise();
    }
}

void PlayerOverlay::hideCtrlPanel()
{
    // Also ends a running timer's loop at its next test of the count.
    m_nTickCount->store(0);
    if (btnStop_)
        btnStop_->hide();
}

void PlayerOverlay::resizeCtrlPanel()
{
    if (m_nTickCount->load() < 1 || !btnStop_)
        return;
    // Half the host's shorter side, centred: a 640 x 360 host gives a 180 point square at (230,
    // 90).
    const int side = std::min(host_->width(), host_->height()) / 2;
    btnStop_->setGeometry((host_->width() - side) / 2, (host_->height() - side) / 2, side, side);
    btnStop_->setIconSize(QSize(side, side));
}

void PlayerOverlay::showAlertTitel(const QString &message)
{
    toast_->setText(message);
    // The label takes its new text's size first, since the centring below uses its width and
    // height.
    toast_->adjustSize();
    toast_->move((host_->width() - toast_->width()) / 2, host_->height() - toast_->height() - 16);
    toast_->show();
    toast_->raise();
    QPointer<QLabel> label(toast_);
    QTimer::singleShot(kToastMillis, toast_, [label, message] {
        // If another message has replaced this one within the second, the text differs and the
        // newer toast stays up for its own timer to hide.
        if (label && label->text() == message)
            label->hide();
    });
}
