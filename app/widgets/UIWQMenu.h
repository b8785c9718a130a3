// The shared pop-up menu: shows at most one menu bubble at a time, closing
// the previous one at once, and closes it when the status bar's orientation
// is about to change. The class operations work on the shared instance,
// made on first use and kept for the whole run. The process-wide tint
// colour (the bubble's top colour) and title font are unset unless a
// caller sets them. Main thread only, except that sharedMenu() may be
// called from any thread.
#pragma once

#include "app/widgets/UIWQMenuView.h"
#include "platform/NotificationCenter.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>

#include <optional>

class UIWQMenu : public QObject {
    Q_OBJECT

public:
    // Posted (platform notification centre) when the status bar's
    // orientation is about to change.
    static constexpr const char *kStatusBarOrientationWillChange
        = "UIApplicationWillChangeStatusBarOrientationNotification";

    static UIWQMenu *sharedMenu();
    // Whether the shared instance exists yet.
    static bool hasSharedMenu();

    static void showMenuInView(
        QWidget *host, const QRectF &fromRect, UIWQMenuView::Items menuItems, int style);
    static void showStyledMenuInView(
        QWidget *host, const QRectF &fromRect, UIWQMenuView::Items menuItems, int style);
    // Closes the shared instance's menu at once, making the instance first.
    static void dismissMenu();
    // Closes the shared instance's menu at once, only when it exists.
    static void dismissMenu(QObject *ignored);

    static std::optional<QColor> tintColor();
    static void setTintColor(std::optional<QColor> color);
    static std::optional<QFont> titleFont();
    static void setTitleFont(std::optional<QFont> font);

    UIWQMenu();
    ~UIWQMenu() override;

    // The instance's own operations behind the class operations above.
    void presentMenuInView(QWidget *host, const QRectF &fromRect, UIWQMenuView::Items menuItems, int style);
    void presentStyledMenuInView(
        QWidget *host, const QRectF &fromRect, UIWQMenuView::Items menuItems, int style);
    // Closes the held menu at once and drops it; ends the orientation watch.
    void closeMenu();
    void orientationWillChange();

    // The menu view shown last (null once it is gone).
    UIWQMenuView *menuView() const { return menuView_; }
    bool observing() const { return observing_; }

private:
    void present(QWidget *host, const QRectF &fromRect, UIWQMenuView::Items menuItems, int style, bool styled);

    QPointer<UIWQMenuView> menuView_; // owned by its overlay in the host view
    bool observing_ = false;
    platform::NotificationCenter::Token orientationToken_;
};
