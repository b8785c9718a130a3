// Bottom pop-up selector; see BottomPopSelectView.h.
#include "app/widgets/BottomPopSelectView.h"

#include "app/widgets/AppColor.h"
#include "app/widgets/ButtonLooks.h"
#include "app/widgets/DivLayoutView.h"
#include "app/widgets/InputGuard.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/ViewLayout.h"
#include "app/widgets/ViewStyle.h"

#include <QEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <cmath>

namespace {

// Runs a choice list out of two shared widgets, a button column and a backdrop, which are moved
// into the window for each show. A show sets the receiver, builds the buttons and starts the slide
// in. A button click or a tap on the backdrop ends in choose(), which reports the index and starts
// the slide out. Both directions share one animation slot, and a new slide first stops the one in
// it.
constexpr int kButtonHeight = 45; // points
constexpr int kMargin = 20; // points round the column and between buttons
const char *const kTagProperty = "tag";

// The QPointer turns null when a parent window deletes the pop-up, so the code here can test it
// instead of keeping a dangling pointer.
QPointer<BottomPopSelectView> &sharedPopup()
{
    static QPointer<BottomPopSelectView> popup;
    return popup;
}

QPointer<DarkGlassView> &sharedGlass()
{
    static QPointer<DarkGlassView> glass;
    return glass;
}

// The slide under way. Its group deletes itself after stopping, which also empties this pointer
// when a slide in ends, since that one has no finished handler.
QPointer<QAbstractAnimation> &slide()
{
    static QPointer<QAbstractAnimation> running;
    return running;
}

int screenWidth()
{
    return int(std::floor(ViewLayout::screenwidth()));
}

void stopSlide()
{
    if (QAbstractAnimation *a = slide()) {
        // The slot is emptied first, so nothing that runs during stop() still sees this slide as
        // current. An animation stopped before its end does not emit finished(), so an interrupted
        // slide out leaves both widgets in the window.
        slide() = nullptr;
        a->stop();
    }
}

} // namespace

// The pop-up keeps a plain pointer, so it must be cleared here before it dangles. Another delegate
// that has since taken the place is left alone.
BottomPopSelectDelegate::~BottomPopSelectDelegate()
{
    BottomPopSelectView::forgetDelegate(this);
}

// --- BottomPopSelectView ----------------------------------------------------

BottomPopSelectView *BottomPopSelectView::share()
{
    if (!sharedPopup())
        sharedPopup() = new BottomPopSelectView;
    return sharedPopup();
}

BottomPopSelectView::BottomPopSelectView()
    : QWidget(nullptr)
{
    setUp();
}

void BottomPopSelectView::setUp()
{
    mainDivView_ = new DivLayoutView(this);
    mainDivView_->setGeometry(kMargin, kMargin, screenWidth() - 2 * kMargin, 0);
    QPalette p = mainDivView_->palette();
    p.setColor(QPalette::Window, AppColor::MainViewbackGroundColor());
    mainDivView_->setPalette(p);
}

void BottomPopSelectView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppColor::MainViewbackGroundColor());
}

void BottomPopSelectView::forgetDelegate(BottomPopSelectDelegate *delegate)
{
    if (sharedPopup() && sharedPopup()->deldge_ == delegate)
        sharedPopup()->deldge_ = nullptr;
}

// Gives -1 for a null or untagged button; whenButtonTouch() turns that into -1995, which choose()
// ignores.
int32_t BottomPopSelectView::tagOf(const QWidget *button)
{
    const QVariant tag = button ? button->property(kTagProperty) : QVariant();
    return tag.isValid() ? tag.toInt() : -1;
}

QList<UIButton *> BottomPopSelectView::buttons() const
{
    QList<UIButton *> list;
    for (const auto &v : mainDivView_->viewsArray())
        if (auto *b = qobject_cast<UIButton *>(v.data()))
            list.append(b);
    return list;
}

// The comparison is exact, capitals included: "dangerStyle" would match nothing and leave the
// button as it is.
void BottomPopSelectView::setButtonStyle(UIButton *button, const QString &style)
{
    if (style == QLatin1String("defaultStyle"))
        ButtonLooks::apply(button, ButtonLooks::Look::Default);
    else if (style == QLatin1String("successStyle"))
        ButtonLooks::apply(button, ButtonLooks::Look::Success);
    else if (style == QLatin1String("cancelStyle"))
        ButtonLooks::apply(button, ButtonLooks::Look::Cancel);
    else if (style == QLatin1String("DangerStyle"))
        ButtonLooks::apply(button, ButtonLooks::Look::Danger);
}

void BottomPopSelectView::setAutoSizeWithButtonTitles(const QStringList &titles, const QStringList &styles)
{
    const int w = screenWidth();
    titles_ = titles;
    titles_.append(L("btnCancel"));
    const int n = int(titles_.size());
    // 65 is one button plus one margin. Two titles and cancel make n = 3 and a height of 215: 20
    // above, three buttons of 45, two gaps of 20 and 20 below.
    setGeometry(0, 0, w, 65 * n + kMargin);
    // The column follows the screen's width of now, not of when the shared
    // pop-up was made.
    mainDivView_->setGeometry(kMargin, kMargin, w - 2 * kMargin, mainDivView_->height());

    QList<QWidget *> views;
    for (int i = 0; i < n; ++i) {
        auto *button = new UIButton(nullptr, UIButton::ButtonType::Custom);
        button->setGeometry(0, 0, w - 2 * kMargin, kButtonHeight);
        button->setTitle(titles_[i]);
        button->setProperty(kTagProperty, kTagBase + i);
        // Tested before the styles, so a style passed at the cancel button's index has no effect.
        if (i == n - 1)
            ButtonLooks::apply(button, ButtonLooks::Look::Cancel);
        else if (i < styles.size()) // a missing style leaves the plain look
            setButtonStyle(button, styles[i]);
        connect(button, &QAbstractButton::clicked, this, [this, button] { whenButtonTouch(button); });
        views.append(button);
    }
    mainDivView_->setViews(views, 0, kMargin, 0);
}

void BottomPopSelectView::whenButtonTouch(UIButton *button)
{
    choose(tagOf(button) - kTagBase);
}

void BottomPopSelectView::choose(int32_t index)
{
    if (index < 0 || index >= titles_.size())
        return;
    // Either callback may show another list or drop this one: keep what is
    // needed before calling out.
    QPointer<BottomPopSelectView> self(this);
    QPointer<QWidget> window = parentWidget();
    if (deldge_)
        deldge_->whenSelectViewTouchUpInside(index);
    // The delegate may have deleted the pop-up, so self is tested before a member is read.
    if (self && whenSelectViewTouchUpInside_) {
        // Called through a copy, because the callback may show another list and so replace the
        // member while it is still running.
        const SelectCallback callback = whenSelectViewTouchUpInside_;
        callback(index);
    }
    if (window)
        BottomPoper::disMissPopSelectView(window);
}

// --- DarkGlassView ----------------------------------------------------------

DarkGlassView *DarkGlassView::share()
{
    if (!sharedGlass())
        sharedGlass() = new DarkGlassView;
    return sharedGlass();
}

DarkGlassView::DarkGlassView()
    : QWidget(nullptr)
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    setGeometry(0, 0, int(std::lround(ViewLayout::screenwidth())), int(std::lround(ViewLayout::screenheight())));
}

// Also the setter behind the "alpha" property, so each step of the fade passes through here and
// repaints.
void DarkGlassView::setAlpha(double alpha)
{
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    update();
}

void DarkGlassView::paintEvent(QPaintEvent *)
{
    if (alpha_ <= 0)
        return;
    QPainter painter(this);
    QColor black(Qt::black);
    black.setAlphaF(alpha_);
    painter.fillRect(rect(), black);
}

void DarkGlassView::mousePressEvent(QMouseEvent *)
{
    touchesBegan();
}

bool DarkGlassView::event(QEvent *event)
{
    if (event->type() == QEvent::TouchBegin) {
        // An accepted touch is not turned into a mouse press by Qt, so one tap does not cancel
        // twice.
        event->accept();
        touchesBegan();
        return true;
    }
    return QWidget::event(event);
}

void DarkGlassView::touchesBegan()
{
    BottomPopSelectView *popup = sharedPopup();
    if (!popup)
        return;
    // The last title is cancel: with three titles this reports index 2. An empty list gives -1,
    // which choose() ignores.
    popup->choose(int32_t(popup->titles().size()) - 1);
}

// --- the window's operations ------------------------------------------------

namespace BottomPoper {

void showPopWithButtonTitles(QWidget *window, const QStringList &titles, const QStringList &styles,
    BottomPopSelectView::SelectCallback callback)
{
    if (!window)
        return;
    BottomPopSelectView *popup = BottomPopSelectView::share();
    popup->setWhenSelectViewTouchUpInside(std::move(callback));
    popup->setDeldge(nullptr);
    // A slide out still running would, on finishing, hide both widgets and take them out of the
    // window they are now being shown in.
    stopSlide();
    DarkGlassView *glass = DarkGlassView::share();
    glass->setParent(window);
    // setParent() hides a widget, so the backdrop must be shown again after each move into a
    // window.
    glass->show();
    glass->raise();
    popup->setParent(nullptr);
    popup->setAutoSizeWithButtonTitles(titles, styles);
    popSelectView(window, popup);
}

void showPopWithButtonTitles(
    QWidget *window, const QStringList &titles, const QStringList &styles, BottomPopSelectDelegate *delegate)
{
    if (!window)
        return;
    BottomPopSelectView *popup = BottomPopSelectView::share();
    popup->setDeldge(delegate);
    popup->setWhenSelectViewTouchUpInside(nullptr);
    stopSlide();
    DarkGlassView *glass = DarkGlassView::share();
    glass->setParent(window);
    glass->show();
    glass->raise();
    popup->setAutoSizeWithButtonTitles(titles, styles);
    popSelectView(window, popup);
}

void popSelectView(QWidget *window, BottomPopSelectView *popup)
{
    if (!window || !popup)
        return;
    stopSlide();
    const int hs = int(std::lround(ViewLayout::screenheight()));
    popup->setParent(window);
    popup->move(0, hs);
    popup->show();
    // Raised after the backdrop, so that the buttons lie above it and get their own taps.
    popup->raise();
    DarkGlassView *glass = DarkGlassView::share();
    // While the backdrop is up, only the pop-up takes keys as well as taps.
    InputGuard::addLayer(glass, { popup });
    // As a child of the pop-up, the group is deleted with it if the window goes during the slide.
    auto *group = new QParallelAnimationGroup(popup);
    // No start value is set, so the fade begins at the backdrop's present alpha and takes over
    // smoothly from an interrupted slide.
    auto *fade = new QPropertyAnimation(glass, "alpha", group);
    fade->setDuration(kSlideMs);
    fade->setEndValue(0.3);
    auto *move = new QPropertyAnimation(popup, "pos", group);
    move->setDuration(kSlideMs);
    // On a screen 667 high, a pop-up of 215 comes to rest at y = 452, its lower edge on the
    // screen's.
    move->setEndValue(QPoint(0, hs - popup->height()));
    group->addAnimation(fade);
    group->addAnimation(move);
    slide() = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void disMissPopSelectView(QWidget *window)
{
    // Reads the slot rather than calling share(), so hiding a list that was never shown does not
    // create a pop-up.
    BottomPopSelectView *popup = sharedPopup();
    if (!window || !popup)
        return;
    stopSlide();
    const int hs = int(std::lround(ViewLayout::screenheight()));
    DarkGlassView *glass = DarkGlassView::share();
    auto *group = new QParallelAnimationGroup(popup);
    auto *fade = new QPropertyAnimation(glass, "alpha", group);
    fade->setDuration(kSlideMs);
    fade->setEndValue(0.0);
    // Starts from wherever the pop-up is now, so a choice made during the slide in turns it round
    // without a jump.
    auto *move = new QPropertyAnimation(popup, "pos", group);
    move->setDuration(kSlideMs);
    move->setEndValue(QPoint(0, hs));
    group->addAnimation(fade);
    group->addAnimation(move);
    QObject::connect(group, &QAbstractAnimation::finished, group, [group] {
        // The slot is cleared only if it still holds this slide, so that a later one is not
        // forgotten.
        if (slide() == group)
            slide() = nullptr;
        // Out of the window, but alive: both serve the next pop-up.
        if (DarkGlassView *g = sharedGlass()) {
            g->hide();
            g->setParent(nullptr);
        }
        if (BottomPopSelectView *p = sharedPopup()) {
            p->hide();
            p->setParent(nullptr);
        }
    });
    slide() = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Null when no slide has run, or once the last one has been cleared or deleted.
QAbstractAnimation *runningAnimation()
{
    return slide();
}

} // namespace BottomPoper
