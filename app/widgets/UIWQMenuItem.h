// One entry of a pop-up menu: titles, images, a tag, and an action sent to
// a target that the entry holds weakly (a gone target disables the entry).
// Entries of the device menu also carry the caller's live device list and,
// in nTag, their device's index in it; the styled menu layout picks the
// title and image that fit that device's alarm state. A plain value object
// made per showing of a menu and shared through std::shared_ptr.
// Main thread only, except that performAction() may be called from any
// thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct WQDevice;

class UIWQMenuItem : public std::enable_shared_from_this<UIWQMenuItem> {
public:
    // The action, run with the entry that was pressed.
    using Action = std::function<void(UIWQMenuItem &item)>;
    // The caller's live device list.
    using DeviceList = std::shared_ptr<std::vector<std::shared_ptr<WQDevice>>>;

    static std::shared_ptr<UIWQMenuItem> menuItem(
        const QString &title, const QImage &image, QObject *target, int64_t tag, Action action);
    static std::shared_ptr<UIWQMenuItem> menuItem(const QString &title, const QImage &image, QObject *target,
        int64_t tag, Action action, bool showBedge, DeviceList serverlist);
    static std::shared_ptr<UIWQMenuItem> menuItem(const QString &title, const QImage &image,
        const QImage &image2, QObject *target, int64_t tag, Action action, bool showBedge, DeviceList serverlist);
    static std::shared_ptr<UIWQMenuItem> menuItem(const QString &title, const QString &title2,
        const QString &title3, const QImage &image, const QImage &image2, const QImage &image3, QObject *target,
        int64_t tag, Action action, bool showBedge, DeviceList serverlist);

    // The target still exists and an action is set. Only enabled entries
    // get a button.
    bool enabled() const;
    // Runs the action with this entry when the target still exists: inline
    // on the main thread; from another thread it is run on the main thread
    // and waited for a bounded time (never a deadlock).
    void performAction();
    // "<UIWQMenuItem #address title>", for debugging.
    QString description() const;
    // The device nTag points at in serverlist; null without a list or when
    // nTag lies outside it (logged).
    std::shared_ptr<WQDevice> device() const;
    // Whether the device's alarm is armed (alarm state 2 or 20); false
    // without a device.
    bool isDeviceArmed() const;
    // Nothing; kept for callers that close the menu through an entry.
    static void dismissMenu(QObject *) {}

    bool showBedge = false; // the styled layout may show the badge dot
    QImage image; // first image; shown while the device's alarm is armed
    QString title; // first title; shown while the device's alarm is armed
    QString title2; // shown in the styled layout while the alarm is not armed
    QString title3; // stored, shown by neither layout
    QPointer<QObject> target; // receiver of the action, held weakly
    Action action; // run with the entry
    QColor foreColor; // title colour; black when invalid
    int64_t alignment = 0; // title alignment: 0 left, 1 centre, 2 right
    int64_t nTag = 0; // the entry's tag; device index in serverlist
    DeviceList serverlist; // the caller's device list (styled layout)
    QImage image2; // shown in the styled layout while the alarm is not armed
    QImage image3; // stored, shown by neither layout
};
