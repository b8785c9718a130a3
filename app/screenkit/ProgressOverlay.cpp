/*
 * Shows one overlay at a time over the main window and takes it down through a single timer. Each
 * public show call ends in the free showKind(), which reuses the current overlay or makes a new
 * one when the window, style or mask no longer match, then lets it set its content and lay itself
 * out. Each dismissal goes through dismissAfter() to finish(), which hides the overlay, schedules
 * its deletion and runs the completion. The style and mask defaults are read when an overlay is
 * made, the automatic delay each time a message is shown.
 */
#include "app/screenkit/ProgressOverlay.h"

#include "app/screenkit/MainWindow.h"
#include "app/widgets/ActivityIndicatorView.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace ProgressOverlay {

namespace {

enum class Kind { Busy, Success, Info };

Style styleDefault = Style::Dark;
MaskType maskDefault = MaskType::None;
AnimationType animationDefault = AnimationType::Native;
// Seconds until a success or information message goes by itself. It is no lower bound: an explicit
// dismissal restarts the timer with its own delay and may come sooner.
double minimumDismiss = 5.0;

// The mark drawn in place of the spinner.
class MarkView : public QWidget {
public:
    Kind kind = Kind::Success;
    QColor colour;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(colour, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        // The inset keeps the 3-wide round pen inside the widget. At the 37 by 37 size that
        // layoutBox() gives, the drawing area is 29 by 29 and starts at (4, 4).
        const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
        if (kind == Kind::Success) {
            QPainterPath tick;
            tick.moveTo(r.left() + r.width() * 0.1, r.top() + r.height() * 0.55);
            tick.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.85);
            tick.lineTo(r.left() + r.width() * 0.9, r.top() + r.height() * 0.2);
            p.drawPath(tick);
        } else {
            p.drawEllipse(r);
            p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.45),
                QPointF(r.center().x(), r.top() + r.height() * 0.78));
            // The brush is set only now, so the ring above stays hollow while the dot of the "i"
            // is filled.
            p.setBrush(colour);
            p.drawEllipse(QPointF(r.center().x(), r.top() + r.height() * 0.27), 1.5, 1.5);
        }
    }
};

class Overlay : public QWidget {
public:
    explicit Overlay(QWidget *window)
        : QWidget(window)
        , style_(styleDefault)
        , mask_(maskDefault)
        , box_(new QWidget(this))
        , spinner_(new ActivityIndicatorView(
              style_ == Style::Light ? ActivityIndicatorView::Style::Gray : ActivityIndicatorView::Style::WhiteLarge,
              box_))
        , mark_(new MarkView(box_))
        , status_(new QLabel(box_))
    {
        setObjectName(QStringLiteral("ProgressOverlay"));
        setProperty("wqCoversWindow", true);
        spinner_->setObjectName(QStringLiteral("ProgressSpinner"));
        mark_->setObjectName(QStringLiteral("ProgressMark"));
        status_->setObjectName(QStringLiteral("ProgressStatus"));
        status_->setAlignment(Qt::AlignCenter);
        status_->setWordWrap(true);
        QFont f = status_->font();
        f.setPixelSize(15);
        status_->setFont(f);
        const QColor fg = style_ == Style::Light ? QColor(0, 0, 0, 220) : QColor(255, 255, 255);
        // The HexArgb form carries the alpha into the style sheet: black with alpha 220 becomes
        // #dc000000.
        status_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(fg.name(QColor::HexArgb)));
        mark_->colour = fg;
        // Clicks stop here unless there is no mask at all.
        setAttribute(Qt::WA_TransparentForMouseEvents, mask_ == MaskType::None);
        dismissTimer_.setSingleShot(true);
        QObject::connect(&dismissTimer_, &QTimer::timeout, this, [this] { finish(); });
    }

    // Resets everything an earlier message may have left, since the same overlay is reused. The
    // label's visibility must be set before layoutBox(), which sizes the box by it.
    void showKind(Kind kind, const QString &status)
    {
        // Without this, a delay started for the previous message would take the new one down.
        dismissTimer_.stop();
        pendingCompletion_ = {};
        kind_ = kind;
        status_->setText(status);
        status_->setVisible(!status.isEmpty());
        spinner_->setVisible(kind == Kind::Busy);
        if (kind == Kind::Busy)
            spinner_->startAnimating();
        else
            spinner_->stopAnimating();
        mark_->kind = kind;
        mark_->setVisible(kind != Kind::Busy);
        mark_->setProperty("wqMark", kind == Kind::Success ? "success" : kind == Kind::Info ? "info" : "");
        setGeometry(parentWidget()->rect());
        // Called directly because an unchanged overlay size brings no resize event, though the
        // text may differ.
        layoutBox();
        QWidget::show();
        raise();
        if (kind != Kind::Busy)
            dismissAfter(minimumDismiss, {});
    }

    // A second call replaces the first one's completion and restarts the countdown. 0.5 becomes
    // 500 ms and a negative delay becomes 0; even then finish() runs from the event loop, not
    // inside this call.
    void dismissAfter(double seconds, std::function<void()> completion)
    {
        pendingCompletion_ = std::move(completion);
        dismissTimer_.start(std::max(0, int(seconds * 1000)));
    }

    void finish()
    {
        // The completion is moved out first and called last, so it runs once, with the overlay
        // already hidden. Deletion is deferred because this runs from the overlay's own timer.
        std::function<void()> completion = std::move(pendingCompletion_);
        pendingCompletion_ = {};
        spinner_->stopAnimating();
        hide();
        deleteLater();
        if (completion)
            completion();
    }

protected:
    void resizeEvent(QResizeEvent *) override { layoutBox(); }

    // The overlay paints the box's background itself; box_ only holds the parts and gives the
    // geometry. The Clear mask paints nothing here yet still stops clicks, while Black dims the
    // window by 102/255, or 40 percent.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (mask_ == MaskType::Black)
            p.fillRect(rect(), QColor(0, 0, 0, 102));
        p.setPen(Qt::NoPen);
        p.setBrush(style_ == Style::Light ? QColor(255, 255, 255, 240) : QColor(0, 0, 0, 204));
        p.drawRoundedRect(QRectF(box_->geometry()), 14, 14);
    }

private:
    // Without text the box is 100 by 100 and the 37-high mark row starts at (100 - 37) / 2 = 31.
    // With text 18 high it is 184 wide and 100 + 22 - 20 = 102 high, the row starts at 18 and the
    // label at 18 + 37 + 8 = 63, leaving 21 below it.
    void layoutBox()
    {
        // isVisibleTo() is used because the overlay itself may not be shown yet, when isVisible()
        // would be false even for a label with text.
        const int textWidth = status_->isVisibleTo(box_) ? 160 : 0;
        const int w = std::max(100, textWidth ? textWidth + 24 : 100);
        const int textHeight = textWidth ? status_->heightForWidth(textWidth) : 0;
        const int h = 100 + (textHeight ? textHeight + 4 : 0) - (textHeight ? 20 : 0);
        box_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
        const QSize s = ActivityIndicatorView::sizeForStyle(spinner_->style());
        const int top = textHeight ? 18 : (h - 37) / 2;
        spinner_->setGeometry((w - s.width()) / 2, top + (37 - s.height()) / 2, s.width(), s.height());
        mark_->setGeometry((w - 37) / 2, top, 37, 37);
        status_->setGeometry(12, top + 37 + 8, w - 24, textHeight);
    }

public:
    // Members are initialised in the order they are declared, and the spinner's construction reads
    // style_ and box_, so both must stay ahead of spinner_.
    const Style style_; // the defaults when it was made
    const MaskType mask_;

private:
    QWidget *box_;
    ActivityIndicatorView *spinner_;
    MarkView *mark_;
    QLabel *status_;
    Kind kind_ = Kind::Busy;
    QTimer dismissTimer_;
    std::function<void()> pendingCompletion_;
};

// Turns null by itself once the overlay is deleted, whether by finish() or along with its window.
QPointer<Overlay> current;

void showKind(Kind kind, const QString &status)
{
    MainWindow *window = MainWindow::instance();
    if (!window)
        return;
    // An overlay's style and mask are fixed when it is made, so a changed default takes effect at
    // the next show by replacing it.
    if (!current || current->parentWidget() != window || current->style_ != styleDefault
        || current->mask_ != maskDefault) {
        // The old overlay goes without finish(), so a completion still pending on it is dropped,
        // just as it is when an overlay is reused.
        if (current)
            current->deleteLater();
        current = new Overlay(window);
    }
    current->showKind(kind, status);
}

} // namespace

void setDefaultStyle(Style s)
{
    styleDefault = s;
}
void setDefaultMaskType(MaskType m)
{
    maskDefault = m;
}
void setDefaultAnimationType(AnimationType a)
{
    animationDefault = a;
}
Style defaultStyle()
{
    return styleDefault;
}
MaskType defaultMaskType()
{
    return maskDefault;
}
AnimationType defaultAnimationType()
{
    return animationDefault;
}

void show()
{
    showKind(Kind::Busy, {});
}
void showWithStatus(const QString &status)
{
    showKind(Kind::Busy, status);
}
void showSuccessWithStatus(const QString &status)
{
    showKind(Kind::Success, status);
}
void showInfoWithStatus(const QString &status)
{
    showKind(Kind::Info, status);
}

void dismiss(std::function<void()> completion)
{
    dismissWithDelay(0, std::move(completion));
}

void dismissWithDelay(double seconds, std::function<void()> completion)
{
    // With no overlay there is nothing to wait for, so the completion runs before the call
    // returns, whatever the delay.
    if (!current) {
        if (completion)
            completion();
        return;
    }
    current->dismissAfter(seconds, std::move(completion));
}

bool isVisible()
{
    // After finish() the pointer stays set until the deferred deletion happens, so visibility has
    // to be checked as well.
    return current && current->isVisible();
}

QWidget *view()
{
    return current && current->isVisible() ? current.data() : nullptr;
}

double minimumDismissTime()
{
    return minimumDismiss;
}

void setMinimumDismissTime(double seconds)
{
    // Applies from the next success or information message; a countdown already running keeps its
    // time.
    minimumDismiss = seconds;
}

} // namespace ProgressOverlay
