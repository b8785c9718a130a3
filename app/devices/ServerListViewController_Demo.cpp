// The demo device list: public demonstration devices from the preview
// server (the alarm server when the preview server is silent), fetched in the
// background when the list comes on screen without a copy younger than
// 300 s and on the refresh button, shown in a page of their own two a row;
// a tap opens the device through its own relay server.
#include "app/devices/DeviceDemoView.h"
#include "app/devices/PullToSearch.h"
#include "app/devices/ServerListViewController.h"

#include "app/screenkit/PlayDelegate.h"
#include "app/widgets/ActivityIndicatorView.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UILabel.h"

#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"

#include <QPointer>

#include <cmath>

namespace {

constexpr int32_t kTabFlag = 1001;
// Seconds from 1970 to 1 January 2001, where the absolute time counts from.
constexpr double kAbsoluteTimeBase = 978307200.0;

} // namespace

int64_t ServerListViewController::absoluteTimeNow()
{
    return static_cast<int64_t>(std::floor(platform::Clock::now() - kAbsoluteTimeBase));
}

bool ServerListViewController::demoListIsStale() const
{
    return serverDemoList_.empty() || absoluteTimeNow() - llDemoGetTime_ > kDemoListMaxAge;
}

void ServerListViewController::buildDemoPage()
{
    vDeviceDemoView_ = new DeviceDemoView(this);
    vDeviceDemoView_->hide();
    connect(vDeviceDemoView_->btnDemoBack(), &QAbstractButton::clicked, this, [this] { onDemoBackClick(); });
    connect(vDeviceDemoView_->btnDemoFresh(), &QAbstractButton::clicked, this, [this] { onDemoFreshClick(); });
    vDeviceDemoView_->onItem = [this](DeviceDemoItem *item) { deviceDemoItemPressed(item); };
    connect(btnDemoList_, &QAbstractButton::clicked, this, [this] { onShowDemoClick(btnDemoList_); });
}

void ServerListViewController::getDemoList()
{
    if (listMode_ != Demo)
        vDeviceDemoView_->avFreshDemo()->hide();
    else
        vDeviceDemoView_->avFreshDemo()->show();
    vDeviceDemoView_->avFreshDemo()->startAnimating();
    vDeviceDemoView_->btnDemoFresh()->hide();
    const int32_t g = ++model_->nDemoListGetterThreadID;
    const bool chinese = L("lanName") == QLatin1String("cn");
    std::weak_ptr<ServerListModel> weak = model_;
    QPointer<ServerListViewController> self(this);
    platform::Dispatch::globalAsync(platform::Dispatch::Priority::High, [weak, self, g, chinese] {
        auto current = [weak, g] {
            auto model = weak.lock();
            return model && model->nDemoListGetterThreadID.load() == g;
        };
        const std::string body = DemoList::fetchDemoReply();
        if (!current())
            return;
        std::optional<DemoList::Devices> list = DemoList::demoDevicesFromReply(body, chinese, current);
        if (!current())
            return;
        platform::Dispatch::mainAsync([self, g, list = std::move(list)] {
            // Only the newest fetch delivers.
            if (self && self->model_->nDemoListGetterThreadID.load() == g)
                self->getDemoListResult(list);
        });
    });
}

void ServerListViewController::getDemoListResult(const std::optional<DemoList::Devices> &list)
{
    if (list && !list->empty()) {
        serverDemoList_ = *list;
        llDemoGetTime_ = absoluteTimeNow();
    }
    if (list && listMode_ == Demo)
        vDeviceDemoView_->reloadData(serverDemoList_);
    vDeviceDemoView_->avFreshDemo()->stopAnimating();
    vDeviceDemoView_->avFreshDemo()->hide();
    vDeviceDemoView_->btnDemoFresh()->show();
}

void ServerListViewController::onShowDemoClick(QAbstractButton *sender)
{
    if (sender)
        sender->setEnabled(false);
    ShowDemoListView();
    if (sender)
        sender->setEnabled(true);
}

void ServerListViewController::ShowDemoListView()
{
    stopSearch();
    DeviceDemoView *page = vDeviceDemoView_;
    page->lblDeviceDemoTitle()->setText(L("lblDemoList"));
    page->btnDemoFresh()->setTitle(L("btnDemoFresh"));
    if (playDelegate_)
        playDelegate_->hideTabView(kTabFlag);
    page->btnDemoBack()->show();
    page->btnDemoFresh()->show();
    page->avFreshDemo()->stopAnimating();
    page->avFreshDemo()->hide();
    page->setGeometry(0, 0, width(), height());
    listMode_ = Demo;
    // The page is added once and brought to the front on every showing;
    // the flag only remembers which showing this was.
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setBool("firstclick", !defaults.boolForKey("firstclick"));
    page->show();
    page->raise();
    page->reloadData(serverDemoList_);
}

void ServerListViewController::onDemoBackClick()
{
    ShowNormalListView();
    if (playDelegate_)
        playDelegate_->ShowTabView(kTabFlag);
}

void ServerListViewController::onDemoFreshClick()
{
    getDemoList();
}

void ServerListViewController::deviceDemoItemPressed(DeviceDemoItem *item)
{
    if (item && item->device())
        loginServer(item->device());
}
