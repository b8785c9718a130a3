// Window HUD; see ToastHUD.h.
#include "app/widgets/ToastHUD.h"

#include "app/widgets/FittedText.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/InputGuard.h"
#include "app/widgets/UILabel.h"

#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Position and size are rounded separately, halves away from zero: x 32.5 with width 35 becomes 33
// and 35. The width therefore does not flicker by a pixel as a fractional position moves.
QRect rounded(const QRectF &r)
{
    return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
        int(std::lround(r.height())));
}

// Both pointers clear themselves when their object is deleted. An empty window makes the next
// showHUD() place the views again.
struct HudState {
    QPointer<QWidget> window; // where the shared views were put
    QPointer<QAbstractAnimation> running; // the step under way
};

HudState &hud()
{
    static HudState state;
    return state;
}

// One animated property change of a step.
struct Target {
    QObject *object;
    // Must name a property declared on the object, here "alpha" or "boundsSize", with a value of
    // its type (double or QSizeF). setProperty() would accept a misspelt name as a new dynamic
    // property and change nothing on screen.
    const char *property;
    QVariant value;
};

int ms(double seconds)
{
    // 0.15 s gives 150; a negative time gives 0, as an animation's duration must not be negative.
    return std::max(0, int(std::lround(seconds * 1000)));
}

// For bounds of 100 x 100 the picture is 35 x 35 when shown and 70 x 70 when gone: it zooms from
// twice its size, while the panel zooms from 1.5 times.
QSizeF shownImageSize(const QRectF &b)
{
    return QSizeF(b.width() / 2.5 - 5, b.height() / 2.5 - 5);
}

QSizeF goneImageSize(const QRectF &b)
{
    return QSizeF(2 * (b.width() / 2.5 - 5), 2 * (b.height() / 2.5 - 5));
}

std::vector<Target> comeBoundsTargets(const QRectF &b)
{
    return { { HUDBackgroundView::shareHUDView(), "boundsSize", QSizeF(b.width(), b.height()) },
        { HUDImageView::shareHUDView(), "boundsSize", shownImageSize(b) } };
}

std::vector<Target> goBoundsTargets(const QRectF &b)
{
    return { { HUDBackgroundView::shareHUDView(), "boundsSize", QSizeF(1.5 * b.width(), 1.5 * b.height()) },
        { HUDImageView::shareHUDView(), "boundsSize", goneImageSize(b) } };
}

// Without the image its alpha is left as it is, so a caller that wants no picture has to clear it
// first, as showLoadingWithText() does.
std::vector<Target> comeAlphaTargets(double alpha, bool withImage)
{
    std::vector<Target> t { { HUDBackgroundView::shareHUDView(), "alpha", alpha },
        { HUDLabel::shareHUDView(), "alpha", 1.0 } };
    if (withImage)
        t.push_back({ HUDImageView::shareHUDView(), "alpha", 1.0 });
    return t;
}

std::vector<Target> stayAlphaTargets(double alpha)
{
    return { { HUDBackgroundView::shareHUDView(), "alpha", alpha - 0.01 } };
}

std::vector<Target> goInitTargets()
{
    return { { HUDBackgroundView::shareHUDView(), "alpha", 0.0 }, { HUDImageView::shareHUDView(), "alpha", 0.0 },
        { HUDLabel::shareHUDView(), "alpha", 0.0 } };
}

std::vector<Target> operator+(std::vector<Target> a, const std::vector<Target> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Sets at once what animate() would reach at its end, from the same target lists, so the two
// cannot drift apart.
void apply(const std::vector<Target> &targets)
{
    for (const auto &t : targets)
        t.object->setProperty(t.property, t.value);
}

void releaseInputWhenHidden()
{
    // Runs after each finished step and at the end of showHUD(). A loading notice that has zoomed
    // in still counts as busy, so its hold on the input stays.
    if (!ToastHUD::isBusy())
        InputGuard::holdWindow(nullptr);
}

// Stops the step under way without running what follows it: a new notice
// takes over the views.
void cancelRunning()
{
    if (QAbstractAnimation *step = hud().running) {
        // Cleared by hand because the stopped group is deleted later, not at once. A group stopped
        // before its end does not emit finished(), so its follow-up never runs, and the views keep
        // the values they had reached.
        hud().running = nullptr;
        step->stop();
    }
}

// Runs one step over the given seconds, then done.
void animate(double seconds, const std::vector<Target> &targets, std::function<void()> done)
{
    // The panel owns the group: when the window is destroyed with its views, the step under way
    // goes too.
    auto *group = new QParallelAnimationGroup(HUDBackgroundView::shareHUDView());
    for (const auto &t : targets) {
        auto *a = new QPropertyAnimation(t.object, t.property, group);
        a->setDuration(ms(seconds));
        // Only the end is given, so each property starts from its present value. That lets a new
        // notice take over in mid-zoom without a jump.
        a->setEndValue(t.value);
        group->addAnimation(a);
    }
    QObject::connect(group, &QAbstractAnimation::finished, group, [group, done = std::move(done)] {
        // Cleared before done() runs, because done() may start the next step and record it here.
        if (hud().running == group)
            hud().running = nullptr;
        if (done)
            done();
        // Comes after done(): a following step is then already recorded as running, so the input
        // is not released between two steps.
        releaseInputWhenHidden();
    });
    // Recorded before the start: a step of zero length can finish inside start(), and recording it
    // afterwards would overwrite the step that followed it.
    hud().running = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Success and failure differ only in their picture.
void showPhoto(QWidget *window, const ToastHUD::Request &r, const char *picture)
{
    if (!window)
        return;
    HUDIndicator *indicator = HUDIndicator::shareHUDView();
    if (indicator->isAnimating()) {
        // A loading notice is up: the picture zooms in over its panel.
        indicator->stopAnimating();
        HUDImageView::shareHUDView()->setBoundsSize(goneImageSize(r.bounds));
    } else if (HUDBackgroundView::shareHUDView()->alpha() != 0) {
        // The panel is visible and no wheel turns, so a picture notice or a dismissal is still on
        // its way; the new call is dropped.
        return; // a picture notice is up
    } else {
        // Nothing is up: start enlarged and transparent, so that the first step has something to
        // zoom and fade from.
        ToastHUD::goTimeBounds(r.bounds);
        ToastHUD::goTimeInit();
    }
    cancelRunning();
    HUDLabel::shareHUDView()->setText(r.text);
    HUDImageView::shareHUDView()->setImage(ImageLoader::imageNamed(QString::fromLatin1(picture)));
    // The later steps run after this call has returned, when the caller's request may be gone, so
    // they capture a copy.
    const ToastHUD::Request req = r;
    // Three chained steps: come, stay, go. With the default times they take 150, 1000 and 150 ms,
    // 1.3 s in all.
    animate(r.comeTime, comeBoundsTargets(r.bounds) + comeAlphaTargets(r.backgroundAlpha, true), [req] {
        animate(req.stayTime, stayAlphaTargets(req.backgroundAlpha), [req] {
            // A turning wheel counts as busy, so it must be still for the input to be released
            // after the last step.
            HUDIndicator::shareHUDView()->stopAnimating();
            animate(req.goTime, goBoundsTargets(req.bounds) + goInitTargets(), nullptr);
        });
    });
}

} // namespace

// --- the shared views -------------------------------------------------------

HUDPart::HUDPart(QWidget *parent)
    : QWidget(parent)
{
    // Clicks pass through to the widgets beneath, so a notice shown with enabled true does not get
    // in the way of the window.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HUDPart::setAlpha(double alpha)
{
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    update();
}

void HUDPart::setBoundsSize(QSizeF size)
{
    size_ = size;
    place();
}

void HUDPart::setCenter(QPointF center)
{
    center_ = center;
    place();
}

QRectF HUDPart::frame() const
{
    // With centre (160, 240) and size 150 x 150 the frame is (85, 165, 150, 150); at 100 x 100 it
    // is (110, 190, 100, 100), around the same point.
    return QRectF(center_.x() - size_.width() / 2, center_.y() - size_.height() / 2, size_.width(), size_.height());
}

void HUDPart::place()
{
    // Only the widget's geometry is rounded. The centre and size keep their fractions, so rounding
    // errors do not add up over an animation.
    setGeometry(rounded(frame()));
    update();
}

HUDBackgroundView *HUDBackgroundView::shareHUDView()
{
    // The parent window deletes the view with itself, which empties this pointer; the next call
    // makes a new view without a parent, and showHUD() places it. Alpha is set to 0 because a
    // HUDPart starts opaque and would make isBusy() report a notice.
    static QPointer<HUDBackgroundView> view;
    if (!view) {
        view = new HUDBackgroundView;
        view->setAlpha(0);
    }
    return view;
}

void HUDBackgroundView::paintEvent(QPaintEvent *)
{
    if (alpha() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplies the fill's own alpha of 217 out of 255: at alpha 1 the panel covers about 0.85 of
    // what is behind it, at 0.5 about 0.43.
    painter.setOpacity(alpha());
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), 5, 5);
    // The black translucent bar look.
    painter.fillPath(panel, QColor(0, 0, 0, 217));
}

HUDImageView *HUDImageView::shareHUDView()
{
    static QPointer<HUDImageView> view;
    if (!view) {
        view = new HUDImageView;
        view->setAlpha(0);
    }
    return view;
}

void HUDImageView::setImage(const QImage &image)
{
    image_ = image;
    update();
}

void HUDImageView::paintEvent(QPaintEvent *)
{
    if (alpha() <= 0 || image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(alpha());
    // The picture is stretched to the widget, so animating boundsSize is what zooms it.
    painter.drawImage(QRectF(rect()), image_);
}

HUDLabel::HUDLabel(QWidget *parent)
    : HUDPart(parent)
    , font_(systemFontOfSize(17))
{
}

HUDLabel *HUDLabel::shareHUDView()
{
    static QPointer<HUDLabel> view;
    if (!view) {
        view = new HUDLabel;
        view->setAlpha(0);
    }
    return view;
}

void HUDLabel::setText(const QString &text)
{
    text_ = text;
    update();
}

void HUDLabel::setFont(const QFont &font)
{
    font_ = font;
    update();
}

void HUDLabel::paintEvent(QPaintEvent *)
{
    if (alpha() <= 0 || text_.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(alpha());
    painter.setPen(Qt::white);
    // Whole lines only: a text too long for the label shrinks, then ends in
    // an ellipsis, instead of losing the top and bottom of its lines.
    const QRectF box(rect());
    drawFittedText(painter, box, fitText(text_, font_, box.size()), Qt::AlignCenter);
}

HUDIndicator::HUDIndicator(QWidget *parent)
    : ActivityIndicatorView(Style::WhiteLarge, parent)
{
}

HUDIndicator *HUDIndicator::shareHUDView()
{
    static QPointer<HUDIndicator> view;
    if (!view)
        view = new HUDIndicator;
    return view;
}

void HUDIndicator::setCenter(QPointF center)
{
    center_ = center;
    // Uses the wheel's size at the time of the call; a later resize does not centre it again.
    const QSize s = size();
    move(int(std::lround(center.x() - s.width() / 2.0)), int(std::lround(center.y() - s.height() / 2.0)));
}

// --- the window's operations ------------------------------------------------

namespace ToastHUD {

void showHUDWithText(QWidget *window, const QString &text, uint32_t type, bool enabled)
{
    if (!window)
        return;
    Request r;
    r.text = text;
    r.type = type;
    r.enabled = enabled;
    r.center = QPointF(window->width() / 2.0, window->height() / 2.0);
    showHUD(window, r);
}

void showHUDWithText(QWidget *window, const QString &text, uint32_t type, bool enabled, const QRectF &bounds,
    QPointF center, double backgroundAlpha, double comeTime, double stayTime, double goTime)
{
    showHUD(window, Request { text, type, enabled, bounds, center, backgroundAlpha, comeTime, stayTime, goTime });
}

void showHUD(QWidget *window, const Request &r)
{
    if (!window)
        return;
    HUDBackgroundView *panel = HUDBackgroundView::shareHUDView();
    HUDImageView *image = HUDImageView::shareHUDView();
    HUDLabel *label = HUDLabel::shareHUDView();
    HUDIndicator *indicator = HUDIndicator::shareHUDView();
    const double w = r.bounds.width();
    const double h = r.bounds.height();
    // True when the window has gone, or when the panel was made afresh and has no parent yet.
    if (!hud().window || panel->parentWidget() != hud().window) {
        // First notice (in this window's lifetime): put the views in, the
        // wheel on top, and start from the gone state.
        hud().window = window;
        for (QWidget *v : std::initializer_list<QWidget *> { panel, image, label, indicator }) {
            v->setParent(window);
            // Changing a widget's parent hides it, so each view has to be shown again.
            v->show();
        }
        // The loop showed the wheel as well; one that is not turning is hidden again.
        indicator->setVisible(indicator->isAnimating());
        const QPointF c = r.center;
        panel->setCenter(c);
        // For a height of 100 the label's centre is about 28.6 below the middle, the picture's and
        // the wheel's about 16.7 above it.
        label->setCenter(QPointF(c.x(), c.y() + h / 3.5));
        image->setCenter(QPointF(c.x(), c.y() - h / 6));
        indicator->setCenter(QPointF(c.x(), c.y() - h / 6));
        goTimeBounds(r.bounds);
    }
    // Repeated on each call, since widgets added to the window later would cover the views. The
    // order leaves the wheel on top.
    for (QWidget *v : std::initializer_list<QWidget *> { panel, image, label, indicator })
        v->raise();
    label->setBoundsSize(QSizeF(w, h / 2 - 10));
    // Estimates the text at 17 points a unit plus 10 of margin. In a width of 100, five units give
    // 95 and leave the font alone; six give 112 and bring the 15-point font.
    if (textLength(r.text) * 17 + 10 >= w)
        label->setFont(systemFontOfSize(15));
    // With enabled true this also lifts the hold of an earlier notice.
    InputGuard::holdWindow(r.enabled ? nullptr : window);
    switch (r.type) {
    case Loading:
        showLoadingWithText(window, r);
        break;
    case PhotoYes:
        showPhotoYesWithText(window, r);
        break;
    case PhotoNo:
        showPhotoNoWithText(window, r);
        break;
    case Dismiss:
        showDismissWithText(window, r);
        break;
    default:
        break;
    }
    // Nothing shown (an unknown type, or a notice that was ignored and has
    // ended): the window must not stay without input.
    releaseInputWhenHidden();
}

void showLoadingWithText(QWidget *window, const Request &r)
{
    // While any panel is visible, a loading call changes nothing.
    if (!window || HUDBackgroundView::shareHUDView()->alpha() != 0)
        return;
    HUDIndicator *indicator = HUDIndicator::shareHUDView();
    HUDLabel::shareHUDView()->setText(r.text);
    indicator->stopAnimating();
    HUDImageView::shareHUDView()->setAlpha(0);
    cancelRunning();
    indicator->startAnimating();
    // No step follows, so the panel and wheel stay until another call replaces them.
    animate(r.comeTime, comeBoundsTargets(r.bounds) + comeAlphaTargets(r.backgroundAlpha, false), nullptr);
}

void showPhotoYesWithText(QWidget *window, const Request &r)
{
    showPhoto(window, r, "HUD_YES");
}

void showPhotoNoWithText(QWidget *window, const Request &r)
{
    showPhoto(window, r, "HUD_NO");
}

void showDismissWithText(QWidget *window, const Request &r)
{
    if (!window)
        return;
    HUDIndicator::shareHUDView()->stopAnimating();
    HUDLabel::shareHUDView()->setText(QString());
    HUDImageView::shareHUDView()->setImage(QImage());
    cancelRunning();
    const Request req = r;
    // The picture is already empty, so this first step only keeps the bare panel up for goTime;
    // the second zooms and fades it away. With the default this takes 0.3 s in all.
    animate(r.goTime, { { HUDImageView::shareHUDView(), "boundsSize", goneImageSize(r.bounds) } }, [req] {
        animate(req.goTime, goBoundsTargets(req.bounds) + goInitTargets(), nullptr);
    });
}

void comeTimeBounds(const QRectF &bounds)
{
    apply(comeBoundsTargets(bounds));
}

void comeTimeAlpha(double alpha, bool withImage)
{
    apply(comeAlphaTargets(alpha, withImage));
}

void stayTimeAlpha(double alpha)
{
    apply(stayAlphaTargets(alpha));
}

void goTimeBounds(const QRectF &bounds)
{
    apply(goBoundsTargets(bounds));
}

void goTimeInit()
{
    apply(goInitTargets());
    // The wheel has no alpha among the targets, so it has to be stopped separately.
    HUDIndicator::shareHUDView()->stopAnimating();
}

int textLength(const QString &text)
{
    int halves = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Counts in halves to stay in whole numbers. From 0x800 on, UTF-8 takes three bytes;
        // surrogates are left out, so a pair counts one unit in all. Three Latin letters give 3
        // halves, rounded up to 2 units; an empty text gives 0.
        halves += (u >= 0x800 && !c.isSurrogate()) ? 2 : 1;
    }
    return (halves + 1) / 2;
}

QWidget *hudWindow()
{
    return hud().window;
}

bool isBusy()
{
    // Each test covers a moment the others miss: a step that has started while the panel is still
    // transparent, a loading notice at rest between steps, and a wheel turning over a panel of
    // alpha 0.
    return hud().running || HUDBackgroundView::shareHUDView()->alpha() > 0
        || HUDIndicator::shareHUDView()->isAnimating();
}

bool isInputBlocked(const QWidget *window)
{
    return InputGuard::holdsWindow(window);
}

} // namespace ToastHUD
