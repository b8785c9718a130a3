// The player view's overlay: the loading activity view, the self-hiding stop
// button (the control panel) with its timer, the toast, and the link-state
// handler. Views are touched on the main thread only; the panel timer runs
// on the player's operation queue and only counts, sleeps and posts.
#include "WQSDK/player/WQMediaPlayer.h"

#include "WQSDK/player/PlayerActivityView.h"
#include "WQSDK/player/YUVRenderer.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <thread>

using platform::Dispatch;

namespace {
constexpr int kPanelTicks = 10;     // ticks from a tap until the button hides
constexpr int kPanelShowTick = 8;   // the button comes into view at this count
constexpr int kToastMillis = 1000;
constexpr int kResizedIndicatorSide = 80; // points, after playViewResize
} // namespace

void WQMediaPlayer::createOverlay()
{
    // The indicator and the button are children of the player, so they move
    // and go with it; they are raised over the renderer when shown.
    loadingActivityView_ = new PlayerActivityView(this);
    loadingActivityView_->hide();
    isActiviewVisible_ = !loadingActivityView_->isHidden();

    btnStop_ = new QPushButton(this);
    btnStop_->setObjectName(QStringLiteral("btnStop"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/images/btn_stop_play.png"), {}, QIcon::Normal);
    icon.addFile(QStringLiteral(":/images/btn_stop_play_pressed.png"), {}, QIcon::Active);
    btnStop_->setIcon(icon);
    btnStop_->setFlat(true);
    btnStop_->hide();
    connect(btnStop_, &QPushButton::clicked, this, [this] { onStopClick(); });

    toast_ = new QLabel(this);
    toast_->setObjectName(QStringLiteral("toast"));
    toast_->setAlignment(Qt::AlignCenter);
    toast_->setStyleSheet(QStringLiteral("background: rgba(0,0,0,180); color: white; border-radius: 6px; padding: 6px;"));
    toast_->hide();
}

void WQMediaPlayer::showAcitvityView()
{
    if (loadingActivityView_) {
        loadingActivityView_->move((width() - loadingActivityView_->width()) / 2,
                                   (height() - loadingActivityView_->height()) / 2);
        loadingActivityView_->startAnimating();
        loadingActivityView_->show();
        loadingActivityView_->raise();
        m_isLoading = true;
    }
    isActiviewVisible_ = loadingActivityView_ && !loadingActivityView_->isHidden();
}

void WQMediaPlayer::hideAcitvityView()
{
    m_isLoading = false;
    if (loadingActivityView_) {
        loadingActivityView_->stopAnimating();
        loadingActivityView_->hide();
    }
    hidePlayFace();
    isActiviewVisible_ = loadingActivityView_ && !loadingActivityView_->isHidden();
}

void WQMediaPlayer::onHide()
{
    if (m_isLoading && loadingActivityView_)
        loadingActivityView_->hide();
}

void WQMediaPlayer::onShow()
{
    if (m_isLoading && loadingActivityView_) {
        loadingActivityView_->show();
        loadingActivityView_->raise();
        loadingActivityView_->startAnimating();
    }
}

void WQMediaPlayer::playViewResize()
{
    if (loadingActivityView_ && !loadingActivityView_->isHidden())
        loadingActivityView_->setGeometry((width() - kResizedIndicatorSide) / 2,
                                          (height() - kResizedIndicatorSide) / 2, kResizedIndicatorSide,
                                          kResizedIndicatorSide);
    resizeCtrlPanel();
}

void WQMediaPlayer::ImageViewRefesh(std::shared_ptr<const NSYUVData> picture)
{
    if (isPlaying())
        renderer_->render(std::move(picture));
}

bool WQMediaPlayer::scale(double gestureScale)
{
    return renderer_->scale(gestureScale);
}

void WQMediaPlayer::updateRender()
{
    renderer_->updateRender();
}

void WQMediaPlayer::freshRender()
{
    renderer_->freshRender();
}

void WQMediaPlayer::showCtrlPanel()
{
    if (!isPlaying() || !btnStop_)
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
        timer = m_nTimmerID->fetch_add(1) + 1;
    }
    resizeCtrlPanel();
    QPointer<WQMediaPlayer> self(this);
    // The timer holds the counters, not the view: the view may go first.
    operationQueue_.addOperation([ticks = m_nTickCount, timers = m_nTimmerID, mutex = panelMutex_, timer,
                                  tick = panelTick_, sleep = panelSleep_, self] {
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
                left = ticks->fetch_sub(1) - 1;
            }
            if (left == kPanelShowTick)
                Dispatch::mainAsync([self] {
                    if (self)
                        self->delayShowCtrlPanel();
                });
        }
        if (timers->load() == timer)
            Dispatch::mainAsync([self, timers, timer] {
                if (self && timers->load() == timer)
                    self->hideCtrlPanel();
            });
    });
}

void WQMediaPlayer::delayShowCtrlPanel()
{
    if (btnStop_ && isPlaying()) {
        btnStop_->show();
        btnStop_->raise();
    }
}

void WQMediaPlayer::hideCtrlPanel()
{
    m_nTickCount->store(0);
    if (btnStop_)
        btnStop_->hide();
}

void WQMediaPlayer::resizeCtrlPanel()
{
    if (m_nTickCount->load() < 1 || !btnStop_)
        return;
    const int side = std::min(width(), height()) / 2;
    btnStop_->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
    btnStop_->setIconSize(QSize(side, side));
}

void WQMediaPlayer::onStopClick()
{
    StopPlay();
}

void WQMediaPlayer::showAlertTitel(const QString &, const QString &message)
{
    toast_->setText(message);
    toast_->adjustSize();
    toast_->move((width() - toast_->width()) / 2, height() - toast_->height() - 16);
    toast_->show();
    toast_->raise();
    QPointer<QLabel> label(toast_);
    QTimer::singleShot(kToastMillis, toast_, [label, message] {
        if (label && label->text() == message)
            label->hide();
    });
}

void WQMediaPlayer::ConnStatChange(int32_t state)
{
    if (state != kLinkStateLost)
        return;
    if (isPlaying())
        restartImageGetter();
    else
        StopPlay();
}
