// Pop-up menu entry; see UIWQMenuItem.h.
#include "app/widgets/UIWQMenuItem.h"

#include "WQSDK/connect/WQDevice.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <chrono>

namespace {

// How long a call from another thread waits for the main thread to start
// the action.
constexpr std::chrono::milliseconds kMainWait { 2000 };

} // namespace

// The shorter factories fill the gaps with empty titles, null images, no badge and no list, then
// pass on to the longest one, the single place where the fields are set.
std::shared_ptr<UIWQMenuItem> UIWQMenuItem::menuItem(
    const QString &title, const QImage &image, QObject *target, int64_t tag, Action action)
{
    return menuItem(title, QString(), QString(), image, QImage(), QImage(), target, tag, std::move(action), false,
        nullptr);
}

std::shared_ptr<UIWQMenuItem> UIWQMenuItem::menuItem(const QString &title, const QImage &image, QObject *target,
    int64_t tag, Action action, bool showBedge, DeviceList serverlist)
{
    return menuItem(title, QString(), QString(), image, QImage(), QImage(), target, tag, std::move(action),
        showBedge, std::move(serverlist));
}

std::shared_ptr<UIWQMenuItem> UIWQMenuItem::menuItem(const QString &title, const QImage &image,
    const QImage &image2, QObject *target, int64_t tag, Action action, bool showBedge, DeviceList serverlist)
{
    return menuItem(title, QString(), QString(), image, image2, QImage(), target, tag, std::move(action),
        showBedge, std::move(serverlist));
}

std::shared_ptr<UIWQMenuItem> UIWQMenuItem::menuItem(const QString &title, const QString &title2,
    const QString &title3, const QImage &image, const QImage &image2, const QImage &image3, QObject *target,
    int64_t tag, Action action, bool showBedge, DeviceList serverlist)
{
    // make_shared is what lets weak_from_this() find an owner later, which performAction() needs
    // when called off the main thread.
    auto item = std::make_shared<UIWQMenuItem>();
    item->title = title;
    item->title2 = title2;
    item->title3 = title3;
    item->image = image;
    item->image2 = image2;
    item->image3 = image3;
    item->target = target;
    item->nTag = tag;
    item->action = std::move(action);
    item->showBedge = showBedge;
    item->serverlist = std::move(serverlist);
    return item;
}

// Reads a QPointer that the main thread may clear when the target dies, so performAction() asks
// this only on the main thread.
bool UIWQMenuItem::enabled() const
{
    return !target.isNull() && bool(action);
}

void UIWQMenuItem::performAction()
{
    if (platform::Dispatch::isMainThread()) {
        if (enabled())
            action(*this);
        return;
    }
    // A blocking call into the main thread could wait forever on a busy
    // main thread: the wait is bounded and gives up unstarted.
    auto self = weak_from_this().lock();
    if (!self) {
        platform::log::warning("widgets", "menu: an entry not made by its factory cannot run off the main thread");
        return;
    }
    const bool ran = platform::Dispatch::syncMain(
        [self] {
            // Checked at the moment of running, since the target may have gone while the call
            // waited. The captured self keeps the entry alive until then.
            if (self->enabled())
                self->action(*self);
        },
        kMainWait);
    if (!ran)
        platform::log::warning("widgets", "menu: the main thread did not take the entry's action in time");
}

QString UIWQMenuItem::description() const
{
    // Both values go into one arg() call, so a title that itself contains "%1" is not substituted
    // again.
    return QStringLiteral("<UIWQMenuItem #%1 %2>")
        .arg(QString::number(quintptr(this), 16), title);
}

// The tag is looked up in the live list at each call, so after the caller reorders the list the
// same entry can give another device. With three devices the tags 0 to 2 are in range; 3 or -1 is
// logged and gives null.
std::shared_ptr<WQDevice> UIWQMenuItem::device() const
{
    if (!serverlist)
        return nullptr;
    if (nTag < 0 || uint64_t(nTag) >= serverlist->size()) {
        platform::log::warning("widgets",
            "menu: entry tag " + std::to_string(nTag) + " lies outside its device list of "
                + std::to_string(serverlist->size()));
        return nullptr;
    }
    return (*serverlist)[size_t(nTag)];
}

bool UIWQMenuItem::isDeviceArmed() const
{
    const auto d = device();
    // The null test also covers an empty slot in the list, which device() returns without logging.
    return d && (d->isAlarmOn == 2 || d->isAlarmOn == 20);
}
