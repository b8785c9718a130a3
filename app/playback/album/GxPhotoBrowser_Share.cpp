// The album browser's own share, for a delegate that does not share: the
// current item's loaded picture and its caption go to the share sheet; a
// sheet still open two seconds later brings the busy HUD until it closes.
#include "app/playback/album/GxPhotoBrowser.h"

#include "app/screenkit/Presenter.h"
#include "app/screenkit/ShareSheet.h"
#include "app/widgets/ActivityIndicatorView.h"
#include "app/widgets/ClockAnimation.h"
#include "app/widgets/ClockTimer.h"
#include "app/widgets/UILabel.h"
#include "platform/Clock.h"

#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kHUDMinSide = 120;
constexpr int kHUDMargin = 20;
constexpr double kHUDFadeSeconds = 0.3;

// Over the whole browser: it takes every tap while it shows (the pages, the
// grid and the tool bar lie under it; the title bar ignores taps meanwhile)
// and draws a dark rounded panel in the middle with a turning wheel and,
// when there is one, a line of text.
class ProgressHUD : public QWidget {
public:
    explicit ProgressHUD(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("albumProgressHUD"));
        wheel_ = new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge, this);
        wheel_->setObjectName(QStringLiteral("albumProgressHUDWheel"));
        label_ = new UILabel(this);
        label_->setTextColor(Qt::white);
        label_->setTextAlignment(Qt::AlignCenter);
        fade_ = new ClockAnimation(this);
        hide();
    }

    void setText(const QString &text)
    {
        label_->setText(text);
        label_->setVisible(!text.isEmpty());
        layoutParts();
        update();
    }

    // The panel: at least kHUDMinSide square, centred.
    QRect panel() const
    {
        const QSize wheel = wheel_->sizeHint();
        const int textWidth = !label_->isHidden() ? label_->sizeHint().width() : 0;
        const int textHeight = !label_->isHidden() ? label_->sizeHint().height() + 8 : 0;
        const int w = std::max(kHUDMinSide, std::max(wheel.width(), textWidth) + 2 * kHUDMargin);
        const int h = std::max(kHUDMinSide, wheel.height() + textHeight + 2 * kHUDMargin);
        QRect r(0, 0, std::min(w, width()), h);
        r.moveCenter(rect().center());
        return r;
    }

    void fadeTo(bool shown, bool animated)
    {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            effect->setOpacity(isHidden() ? 0 : 1);
            setGraphicsEffect(effect);
        }
        const double from = isHidden() ? 0 : effect->opacity();
        const double to = shown ? 1 : 0;
        if (shown) {
            wheel_->startAnimating();
            show();
            raise();
        }
        QPointer<QGraphicsOpacityEffect> fading(effect);
        fade_->start(animated ? kHUDFadeSeconds : 0,
            [fading, from, to](double t) {
                if (fading)
                    fading->setOpacity(from + (to - from) * t);
            },
            [this, shown] {
                if (!shown) {
                    wheel_->stopAnimating();
                    hide();
                }
            });
    }

    void layoutParts()
    {
        const QRect p = panel();
        const QSize wheel = wheel_->sizeHint();
        const int textHeight = !label_->isHidden() ? label_->sizeHint().height() + 8 : 0;
        const int top = p.y() + (p.height() - wheel.height() - textHeight) / 2;
        wheel_->setGeometry(p.x() + (p.width() - wheel.width()) / 2, top, wheel.width(), wheel.height());
        label_->setGeometry(p.x() + 8, top + wheel.height() + 8, p.width() - 16, std::max(0, textHeight - 8));
    }

protected:
    void resizeEvent(QResizeEvent *) override { layoutParts(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 204));
        painter.drawRoundedRect(panel(), 10, 10);
    }
    // Every tap and wheel stops here while it shows.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }

private:
    ActivityIndicatorView *wheel_;
    UILabel *label_;
    ClockAnimation *fade_;
};

} // namespace

void GxPhotoBrowser::shareCurrentItem()
{
    const GxPhotoPtr item = photoAtIndex(currentIndex_);
    const QImage image = item ? item->underlyingImage() : QImage();
    // A picture not loaded (yet) shares nothing.
    if (image.isNull())
        return;
    const uint64_t sheet = ++shareSheet_;
    shareSheetOpen_ = true;
    QPointer<GxPhotoBrowser> self(this);
    ClockTimer::singleShot(kShareHUDDelaySeconds, this, [self, sheet] {
        if (self && self->shareSheetOpen_ && self->shareSheet_ == sheet)
            self->showProgressHUDWithMessage(QString());
    });
    const QString name = item->path().isEmpty() ? QStringLiteral("photo") : QFileInfo(item->path()).completeBaseName();
    ShareSheet::presentItems(this, image, item->caption(), name, [self, sheet](const QStringList &) {
        // The browser may be gone by the time the sheet closes.
        if (!self || self->shareSheet_ != sheet)
            return;
        self->shareSheetOpen_ = false;
        self->hideControlsAfterDelay();
        self->hideProgressHUD(true);
    });
}

QWidget *GxPhotoBrowser::progressHUD() const
{
    return progressHUD_.data();
}

void GxPhotoBrowser::showProgressHUDWithMessage(const QString &message)
{
    if (!progressHUD_) {
        progressHUD_ = new ProgressHUD(this);
        progressHUD_->setGeometry(rect());
    }
    auto *hud = static_cast<ProgressHUD *>(progressHUD_.data());
    hud->setText(message);
    hud->setGeometry(rect());
    ++progressHUDShow_;
    progressHUDShownAt_ = platform::Clock::now();
    hud->fadeTo(true, Presenter::animationsEnabled());
    titleBar_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void GxPhotoBrowser::hideProgressHUD(bool animated)
{
    if (!progressHUD_ || progressHUD_->isHidden())
        return;
    // Once shown, it stays up long enough to be seen.
    const double shownFor = platform::Clock::now() - progressHUDShownAt_;
    if (shownFor < kHUDMinShowSeconds) {
        const uint64_t showing = progressHUDShow_;
        QPointer<GxPhotoBrowser> self(this);
        ClockTimer::singleShot(kHUDMinShowSeconds - shownFor, this, [self, showing, animated] {
            if (self && self->progressHUDShow_ == showing)
                self->hideProgressHUD(animated);
        });
        return;
    }
    ++progressHUDShow_;
    static_cast<ProgressHUD *>(progressHUD_.data())->fadeTo(false, animated && Presenter::animationsEnabled());
    titleBar_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}
