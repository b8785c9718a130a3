// The cloud-storage screen of one device, opened by the device list's
// cloud-service button with the device and the services to show. The
// device's service ID holds its state: 0 no service (the account's free,
// running services are offered for binding), positive a running service,
// negative minus the ID of an ended one (search, unbind, and the shop's buy
// and renew rows in both).
//
// Binding runs on a worker: the device's token (command 145), the web bind
// with it, then the activation (command 146); the device and the cloud store
// change only once the camera confirmed the activation. When the web bind
// was taken but the activation failed, the next bind of that service asks
// the camera for the activation alone, so the server's binding and the
// camera's service do not stay apart. Unbinding: a mobile-number account
// through UnbindServiceViewController (a code), an e-mail account by one
// request whose success only says that a mail went out.
//
// The cloud recording search is another room's screen: the program installs
// how to open it (setSearchOpener); the shop is CloudShopViewController. The
// shop's address carries the access token percent-encoded; nothing logs it.
// Web replies and the device commands report on workers; everything the
// screen shows changes on the main thread, and nothing once it is gone.
// Presented without a parent, so it is deleted once dismissed.
#pragma once

#include "app/account/AccountForm.h"
#include "app/account/CloudShopViewController.h"
#include "app/account/UnbindServiceViewController.h"
#include "app/cloud/CLDService.h"
#include "WQSDK/connect/WQDevice.h"

#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class UIButton;
class UILabel;

class CloudServiceViewController : public QWidget, public UnbindServiceViewDelegate, public CloudShopViewDelegate {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 50;
    static constexpr int kOperationHeight = 100;
    static constexpr int kBoundStatus = 20; // a service's bind status when it is bound already

    static CloudServiceViewController *cloudServiceViewControllerWithDevice(
        const std::shared_ptr<WQDevice> &device, const std::vector<CLDService> &services);
    CloudServiceViewController(const std::shared_ptr<WQDevice> &device, const std::vector<CLDService> &services,
        QWidget *parent = nullptr);
    ~CloudServiceViewController() override;

    // The services of a service-list reply that can be bound: in reply order,
    // not bound (status 20) and running (end time, Asia/Shanghai, later than
    // `now`, seconds since 1970; an unreadable end time counts as ended).
    static std::vector<CLDService> bindableServices(const nlohmann::json &list, double now);
    // The shop's address for buying (row 0) or renewing (row 1).
    static QString shopAddress(const QString &base, int row, const std::string &accessToken, int payVersion);

    // How the program opens the shop (with the address; the screen's
    // cloudShopViewWillClose() must be called when the shop goes) and the
    // cloud recording search (device and service). Without a shop opener
    // the screen presents CloudShopViewController itself; without a search
    // opener the button does nothing.
    using ShopOpener = std::function<void(CloudServiceViewController *from, const QString &url)>;
    using SearchOpener = std::function<void(
        CloudServiceViewController *from, const std::shared_ptr<WQDevice> &device, const CLDService &service)>;
    static void setShopOpener(ShopOpener opener);
    static void setSearchOpener(SearchOpener opener);
    // The shop's base address (scheme and host, no trailing slash); unset,
    // the origin of the shop's start page setting.
    static void setShopBase(const QString &base);
    static QString shopBase();

    void backItemPressed();
    void searchButtonPressed();
    void unbindButtonPressed();
    // Row taps: a service row asks to bind it; operation row 0 buys, 1 renews.
    void didSelectServiceRow(int row);
    void didSelectOperationRow(int row);
    // The bind question answered yes.
    void confirmButtonPressed();
    // The unbind question answered yes.
    void unbindConfirmed();
    // The shop is about to close: the services are fetched again.
    void cloudShopViewWillClose() override;
    void didUnbindServiceOfDevice(const std::shared_ptr<WQDevice> &device) override;

    const std::shared_ptr<WQDevice> &device() const { return device_; }
    bool hasService() const { return hasService_; }
    const std::vector<CLDService> &services() const { return services_; }
    UILabel *hintLabel() const { return hintLabel_; }
    UIButton *searchButton() const { return searchButton_; }
    UIButton *unbindButton() const { return unbindButton_; }
    QScrollArea *serviceTableView() const { return serviceTableView_; }
    QWidget *serviceOpTableView() const { return serviceOpTableView_; }
    UIButton *backItem() const { return bar_.back; }
    // The widget of a service row, or null.
    QWidget *serviceCell(int row) const;
    QWidget *operationCell(int row) const;
    bool isBinding() const { return binding_.load(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutForState();
    void reloadServiceRows();
    void bindOnWorker(const CLDService &service, bool activationOnly);
    void finishBinding(const CLDService &service, int64_t timestamp);
    void failBinding(const QString &text, bool later);
    void takeTouches(bool on);
    void showRenewal();
    void refreshServices();

    std::shared_ptr<WQDevice> device_;
    bool hasService_ = false;
    std::vector<CLDService> services_;
    int64_t selectedIndex_ = -1;
    std::atomic<bool> binding_ { false };
    // The service whose web bind was taken while the camera's activation
    // failed: the next bind of it only activates.
    std::optional<int64_t> bindAwaitingActivation_;

    AccountBar bar_;
    UILabel *hintLabel_ = nullptr;
    UIButton *searchButton_ = nullptr;
    UIButton *unbindButton_ = nullptr;
    QScrollArea *serviceTableView_ = nullptr;
    QWidget *serviceRows_ = nullptr; // the scroll area's content
    std::vector<QWidget *> serviceCells_;
    QWidget *serviceOpTableView_ = nullptr;
    QWidget *operationCells_[2] = {};
};
