// Shared pop-up menu; see UIWQMenu.h.
#include "app/widgets/UIWQMenu.h"

#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {

// Atomic because sharedMenu() may be called from any thread; it stays null until the instance is
// ready for use.
std::atomic<UIWQMenu *> sharedInstance { nullptr };

// The process-wide look, set only by callers that want it; main thread.
std::optional<QColor> &tintColorValue()
{
    static std::optional<QColor> value;
    return value;
}

std::optional<QFont> &titleFontValue()
{
    static std::optional<QFont> value;
    return value;
}

} // namespace

// call_once lets one thread build the instance while other callers wait, so they all get the same
// pointer.
UIWQMenu *UIWQMenu::sharedMenu()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto *menu = new UIWQMenu(); // lives for the whole run
        // An object can be moved only from the thread it lives in, so this happens here, in the
        // thread that made it. The pointer is stored after the move, so hasSharedMenu() and
        // dismissMenu(QObject *) cannot see an instance that still belongs to another thread.
        if (QCoreApplication *app = QCoreApplication::instance(); app && menu->thread() != app->thread())
            menu->moveToThread(app->thread());
        sharedInstance.store(menu);
    });
    return sharedInstance.load();
}

bool UIWQMenu::hasSharedMenu()
{
    return sharedInstance.load() != nullptr;
}

void UIWQMenu::showMenuInView(QWidget *host, const QRectF &fromRect, UIWQMenuView::Items menuItems, int style)
{
    sharedMenu()->presentMenuInView(host, fromRect, std::move(menuItems), style);
}

void UIWQMenu::showStyledMenuInView(
    QWidget *host, const QRectF &fromRect, UIWQMenuView::Items menuItems, int style)
{
    sharedMenu()->presentStyledMenuInView(host, fromRect, std::move(menuItems), style);
}

void UIWQMenu::dismissMenu()
{
    sharedMenu()->closeMenu();
}

void UIWQMenu::dismissMenu(QObject *)
{
    if (UIWQMenu *menu = sharedInstance.load())
        menu->closeMenu();
}

std::optional<QColor> UIWQMenu::tintColor()
{
    return tintColorValue();
}

void UIWQMenu::setTintColor(std::optional<QColor> color)
{
    tintColorValue() = std::move(color);
}

std::optional<QFont> UIWQMenu::titleFont()
{
    return titleFontValue();
}

void UIWQMenu::setTitleFont(std::optional<QFont> font)
{
    titleFontValue() = std::move(font);
}

UIWQMenu::UIWQMenu() = default;

UIWQMenu::~UIWQMenu()
{
    orientationToken_.remove();
}

void UIWQMenu::presentMenuInView(
    QWidget *host, const QRectF &fromRect, UIWQMenuView::Items menuItems, int style)
{
    present(host, fromRect, std::move(menuItems), style, false);
}

void UIWQMenu::presentStyledMenuInView(
    QWidget *host, const QRectF &fromRect, UIWQMenuView::Items menuItems, int style)
{
    present(host, fromRect, std::move(menuItems), style, true);
}

// Both show operations end here and differ only in the styled flag. The old bubble goes without
// animation, so two are never held at once.
void UIWQMenu::present(
    QWidget *host, const QRectF &fromRect, UIWQMenuView::Items menuItems, int style, bool styled)
{
    if (menuView_) {
        menuView_->dismissMenu(false);
        menuView_.clear();
    }
    // One registration serves many showings. A bubble closed by a tap leaves it in place, and the
    // next showing reuses it; closeMenu() ends it.
    if (!observing_) {
        // Delivered on the posting thread; the menu is closed on the main one.
        orientationToken_ = platform::NotificationCenter::defaultCenter().addObserver(
            kStatusBarOrientationWillChange, [this](const platform::Notification &) {
                if (platform::Dispatch::isMainThread())
                    orientationWillChange();
                else
                    platform::Dispatch::mainAsync([this] { orientationWillChange(); });
            });
        observing_ = true;
    }
    auto *view = new UIWQMenuView();
    // The new view has no parent yet. Showing it puts it under an overlay that owns it, or,
    // without a host, it schedules its own deletion; the QPointer turns null in either case once
    // the view is deleted.
    menuView_ = view;
    if (styled)
        view->showStyledMenuInView(host, fromRect, std::move(menuItems), style);
    else
        view->showMenuInView(host, fromRect, std::move(menuItems), style);
}

// May be called with no menu open or no watch running, as each half checks its own state. After
// it, the next present() registers the observer again.
void UIWQMenu::closeMenu()
{
    if (menuView_) {
        menuView_->dismissMenu(false);
        menuView_.clear();
    }
    if (observing_) {
        orientationToken_.remove();
        observing_ = false;
    }
}

void UIWQMenu::orientationWillChange()
{
    closeMenu();
}
