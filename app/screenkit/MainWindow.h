// The application's one window: 320 x 568 points in portrait (568 x 320 in
// landscape), holding the root QStackedWidget whose current page is the root
// screen (the login screen or the main tab screen). Modal screens (Presenter)
// and overlays (lock screen, progress overlay, alerts) are children laid over
// the stack. Every resize tells the shared views the phone's size
// (ViewLayout::setScreenSize) and, when the size really changed, posts the
// orientation-change notice first, so that open pop-up menus close.
//
// The window keeps the phone's size: its size is fixed to the phone surface
// (setPhoneSize, which turning uses), so a window manager cannot stretch the
// screens, which lay out for the phone's two sizes only. Should one force
// another size all the same, the phone surface stays at its size, centred on
// black, and never shows a hidden page beside it. docs/screens-shell.md.
//
// Keys: Ctrl+R turns the window, Ctrl+Q ends the program (AppExit), Escape
// leaves full screen (a turned window turns back upright, as far as the
// screen allows it then) and otherwise is the back arrow on top wherever one
// shows (a visible button showing the back arrow "btnBackNormal", not
// covered), one level at a time, unless an alert is up, which takes its own
// keys. A layer whose way back is not an arrow (a chooser closed by a tap
// beside it, a player's Done button, a screen whose bars hid themselves)
// names it with setBackAction, and Escape takes it while that layer is on
// top. This one rule serves every screen; none handles Escape itself.
//
// The window keeps its native window (on X its window id, and with it the
// keyboard focus) whatever screen opens: where GL views can be made, it is
// made for GL composition from the start, so a first GL view (a fisheye
// view) does not make Qt create it again.
//
// One instance at a time, made by the application delegate (or a test);
// main thread only.
#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>

class QAbstractButton;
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

    // The phone's size now (kPortrait or kLandscape); the window is fixed to
    // it.
    QSize phoneSize() const { return phoneSize_; }
    void setPhoneSize(QSize size);
    // Where the phone surface lies in the window: all of it, unless a window
    // manager forced another size.
    QRect surfaceRect() const;

    QStackedWidget *rootStack() const { return stack_; }
    // The root screen (the stack's current page), or null.
    QWidget *rootViewController() const;
    // Makes screen the root: the stack takes it and shows it; the previous
    // root leaves the stack and is deleted later (as a replaced root is
    // released). Null removes the root.
    void setRootViewController(QWidget *screen);

    // The back arrow a user sees on top, wherever it shows (a presented
    // screen, a panel or page laid over a screen, an overlay): a visible
    // button showing "btnBackNormal" (or the titled "btnBack" of a screen
    // without the arrow), that a click at its middle reaches (nothing lies
    // over it); of several, the one drawn over the others. Null when none
    // shows or that one is disabled.
    static QAbstractButton *backButtonOnTop();
    // The way back of a layer that shows no back arrow for it (or hides its
    // bars, arrow included): Escape runs `back` while the layer is the one
    // on top (shown, clicks across its middle reach it or a widget of its
    // own, and no arrow is drawn over it). It ends with the layer; a later
    // call replaces it.
    static void setBackAction(QWidget *layer, std::function<void()> back);
    // What Escape does with no alert up: clicks backButtonOnTop(), or runs
    // the back action of the layer on top when that lies over every arrow,
    // so one level goes at a time; false when there is neither.
    static bool goBack();
    // What Escape does with no alert up: in landscape (the live views' full
    // screen, whose bars and back button are hidden) it turns the window
    // upright, as a desktop's full-screen view leaves full screen; upright,
    // or where the screen may not turn now, goBack(). True when it did
    // either.
    static bool escape();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStackedWidget *stack_;
    QSize phoneSize_ = kPortrait;
};
