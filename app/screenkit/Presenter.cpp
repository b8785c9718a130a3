/*
 * Keeps a stack of the screens laid over the main window, in the order they were presented, and
 * moves screens between their own parent and the window. present() records the former parent,
 * reparents the screen and slides it in; dismiss() cuts the stack at the given screen and releases
 * what it cut off. The entries hold guarded pointers, so a screen deleted elsewhere drops out at
 * the next call that reads the stack.
 */
#include "app/screenkit/Presenter.h"

#include "app/screenkit/MainWindow.h"

#include <QByteArray>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace Presenter {

namespace {

// formerParent turns null if that parent is deleted while the screen is up; release() then treats
// the screen as one that had no parent and deletes it.
struct Entry {
    QPointer<QWidget> screen;
    QPointer<QWidget> formerParent;
    bool hadParent = false;
};

std::vector<Entry> &stack()
{
    static std::vector<Entry> entries;
    return entries;
}

void dropDeleted()
{
    auto &s = stack();
    s.erase(std::remove_if(s.begin(), s.end(), [](const Entry &e) { return e.screen.isNull(); }), s.end());
}

bool animationsOn = true;

constexpr int kDurationMs = 300;

// Hands the screen back to its former parent, or deletes it later.
void release(const Entry &e)
{
    QWidget *screen = e.screen;
    if (!screen)
        return;
    screen->hide();
    screen->setProperty("wqCoversWindow", false);
    if (e.hadParent && e.formerParent)
        screen->setParent(e.formerParent);
    else {
        // Deletion is deferred because a screen may be dismissed from one of its own event
        // handlers.
        screen->setParent(nullptr);
        screen->deleteLater();
    }
}

} // namespace

void present(QWidget *screen, bool animated, std::function<void()> completion)
{
    MainWindow *window = MainWindow::instance();
    // A null screen, no main window or a screen already up ends the call without running the
    // completion.
    if (!screen || !window || isPresented(screen))
        return;
    dropDeleted();
    // The parent is recorded before setParent() below replaces it.
    stack().push_back({ screen, screen->parentWidget(), screen->parentWidget() != nullptr });
    screen->setParent(window);
    screen->setProperty("wqCoversWindow", true);
    screen->setGeometry(window->surfaceRect());
    // Reparenting hides a widget, so it has to be shown again.
    screen->show();
    screen->raise();
    if (!(animated && animationsEnabled())) {
        if (completion)
            completion();
        return;
    }
    // The animation is the screen's child, so deleting the screen in mid-slide ends it too.
    auto *slide = new QPropertyAnimation(screen, "pos", screen);
    slide->setDuration(kDurationMs);
    slide->setStartValue(QPoint(0, window->height()));
    slide->setEndValue(QPoint(0, 0));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(slide, &QPropertyAnimation::finished, screen, [completion] {
        if (completion)
            completion();
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void dismiss(QWidget *screen, bool animated, std::function<void()> completion)
{
    dropDeleted();
    auto &s = stack();
    const auto it = std::find_if(s.begin(), s.end(), [screen](const Entry &e) { return e.screen == screen; });
    // A screen that is not up counts as already dismissed, so its completion still runs.
    if (it == s.end()) {
        if (completion)
            completion();
        return;
    }
    // The screen and everything presented after it go, the top first.
    std::vector<Entry> leaving(it, s.end());
    // The entries leave the stack before anything is released, so topmost() and isPresented() no
    // longer count them even during the slide. With A, B and C up, dismissing B leaves A on the
    // stack and, once reversed, C then B in leaving.
    s.erase(it, s.end());
    std::reverse(leaving.begin(), leaving.end());
    MainWindow *window = MainWindow::instance();
    if (!(animated && animationsEnabled()) || !window) {
        for (const Entry &e : leaving)
            release(e);
        if (completion)
            completion();
        return;
    }
    // Only the screen that was asked for slides out; those above it go at once. For C then B, C is
    // released here and B is animated.
    for (size_t i = 0; i + 1 < leaving.size(); ++i)
        release(leaving[i]);
    const Entry last = leaving.back();
    auto *slide = new QPropertyAnimation(last.screen.data(), "pos");
    slide->setDuration(kDurationMs);
    slide->setStartValue(last.screen->pos());
    slide->setEndValue(QPoint(0, window->height()));
    slide->setEasingCurve(QEasingCurve::InCubic);
    QObject::connect(slide, &QPropertyAnimation::finished, [last, completion] {
        release(last);
        if (completion)
            completion();
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

QWidget *topmost()
{
    dropDeleted();
    if (!stack().empty())
        return stack().back().screen;
    MainWindow *window = MainWindow::instance();
    return window ? window->rootViewController() : nullptr;
}

std::vector<QWidget *> presented()
{
    dropDeleted();
    std::vector<QWidget *> out;
    for (const Entry &e : stack())
        out.push_back(e.screen);
    return out;
}

bool isPresented(const QWidget *screen)
{
    dropDeleted();
    return std::any_of(stack().begin(), stack().end(), [screen](const Entry &e) { return e.screen == screen; });
}

void setAnimationsEnabled(bool enabled)
{
    animationsOn = enabled;
}

bool animationsEnabled()
{
    // Both switches must allow it. The variable is read at each call, and only the exact value 0
    // turns animations off.
    return animationsOn && qgetenv("WQ_ANIMATIONS") != "0";
}

} // namespace Presenter
