// The application's one window: 320 x 568 points in portrait (568 x 320 in
// landscape), holding the root QStackedWidget whose current page is the root
// screen (the login screen or the main tab screen). Modal screens (Presenter)
// and overlays (lock screen, progress overlay) are children laid over the
// stack. Every resize tells the shared views the window's size
// (ViewLayout::setScreenSize) and, when the size really changed, posts the
// orientation-change notice first, so that open pop-up menus close.
//
// One instance at a time, made by the application delegate (or a test);
// main thread only.
#pragma once

#include <QSize>
#include <QWidget>

class QStackedWidget;

class MainWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kPortrait { 320, 568 };
    static constexpr QSize kLandscape { 568, 320 };

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The live window, or null.
    static MainWindow *instance();

    QStackedWidget *rootStack() const { return stack_; }
    // The root screen (the stack's current page), or null.
    QWidget *rootViewController() const;
    // Makes screen the root: the stack takes it and shows it; the previous
    // root leaves the stack and is deleted later (as a replaced root is
    // released). Null removes the root.
    void setRootViewController(QWidget *screen);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QStackedWidget *stack_;
};
