// The cloud service screen (see CloudServiceViewController.h).
#include "app/account/CloudServiceViewController.h"

#include "app/account/LoginAlertController.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/cloud/CLDNetworkOperation.h"
#include "app/cloud/CloudExchanges.h"
#include "app/cloud/WQDeviceCloud.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/shell/AppDelegate.h"
#include "app/widgets/Localization.h"
#include "app/widgets/NSStringFormatter.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "WQSDK/connect/NSDateFormatter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QUrl>

#include <cstdlib>
#include <mutex>

using Type = NetworkOperationResultCodeType;

namespace {

// Guards the three values below. Readers copy what they need under the lock and use the copy after
// releasing it.
std::mutex g_hooksLock;
CloudServiceViewController::ShopOpener g_shopOpener;
CloudServiceViewController::SearchOpener g_searchOpener;
QString g_shopBase; // empty: the shop setting's origin

// A table row: white, 50 high, its separator inset 15 on both sides.
class TableCell : public QWidget {
public:
    TableCell(const char *identifier, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QString::fromLatin1(identifier));
        fillBackground(this, Qt::white);
    }
    bool separator = true;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!separator)
            return;
        QPainter p(this);
        p.setPen(QColor(200, 199, 204));
        // Pixel columns count from 0, so width - 16 leaves 15 free on the right: in a cell 320
        // wide the line runs from 15 to 304.
        p.drawLine(15, height() - 1, width() - 16, height() - 1);
    }
};

UILabel *cellLabel(QWidget *cell, const QString &text, Qt::Alignment align, const QColor &colour)
{
    auto *label = new UILabel(cell);
    label->setText(text);
    label->setFont(systemFontOfSize(17));
    label->setTextColor(colour);
    label->setTextAlignment(align | Qt::AlignVCenter);
    label->setAdjustsFontSizeToFitWidth(true);
    // Lets presses through to the cell, since it is the cell that the screen's event filter
    // watches.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

CLDUser storedUser()
{
    return CLDDatabaseManager::defaultManager().userInfo();
}

// The separately stored token wins. The user record's token is used just when there is none, not
// when the stored one is an empty text.
std::string storedToken()
{
    CLDDatabaseManager &store = CLDDatabaseManager::defaultManager();
    const std::optional<std::string> token = store.accessToken();
    return token ? *token : store.userInfo().accessToken;
}

// The end time is read as Beijing time. A service whose end cannot be read, or falls exactly on
// now, counts as ended.
bool isRunning(const CLDService &service, double now)
{
    const std::optional<double> end = NSDateFormatter::dateFromBeijingTimeString(service.endTime);
    return end && *end > now;
}

// A notice in the progress overlay, now or 0.5 s later, closed after 1 s.
void infoNotice(const QString &text, bool later)
{
    // Holds its own copy of the text, because it runs after this function has returned.
    auto show = [text] {
        ProgressOverlay::showInfoWithStatus(text);
        ProgressOverlay::dismissWithDelay(1.0);
    };
    if (later)
        platform::Dispatch::after(500, show);
    else
        platform::Dispatch::mainAsync(show);
}

void flagDeviceListReload()
{
    if (AppDelegate *app = AppDelegate::shared()) {
        app->_isListModify = true;
        app->_isToLoadDeviceList = true;
    }
}

} // namespace

// --- hooks and pure rules ---

void CloudServiceViewController::setShopOpener(ShopOpener opener)
{
    std::lock_guard<std::mutex> lock(g_hooksLock);
    g_shopOpener = std::move(opener);
}

void CloudServiceViewController::setSearchOpener(SearchOpener opener)
{
    std::lock_guard<std::mutex> lock(g_hooksLock);
    g_searchOpener = std::move(opener);
}

void CloudServiceViewController::setShopBase(const QString &base)
{
    std::lock_guard<std::mutex> lock(g_hooksLock);
    // Drops one trailing slash, since the paths appended later begin with one: "shop/" becomes
    // "shop". An empty base removes the override, and shopBase() falls back to the shop setting.
    g_shopBase = base.endsWith(u'/') ? base.chopped(1) : base;
}

QString CloudServiceViewController::shopBase()
{
    {
        // The inner block releases the lock before shopOrigin() is called, so that call never runs
        // under it.
        std::lock_guard<std::mutex> lock(g_hooksLock);
        if (!g_shopBase.isEmpty())
            return g_shopBase;
    }
    return CloudShopViewController::shopOrigin();
}

// Keeps the list's order and skips entries that are not objects, so one bad entry does not lose
// the rest. Anything but an array gives an empty result. One value of now judges all entries
// alike.
std::vector<CLDService> CloudServiceViewController::bindableServices(const nlohmann::json &list, double now)
{
    std::vector<CLDService> bindable;
    if (!list.is_array())
        return bindable;
    for (const nlohmann::json &dict : list) {
        if (!dict.is_object())
            continue;
        CLDService service = CLDService::serviceWithInfoDict(dict);
        if (service.bindStatus != kBoundStatus && isRunning(service, now))
            bindable.push_back(std::move(service));
    }
    return bindable;
}

QString CloudServiceViewController::shopAddress(
    const QString &base, int row, const std::string &accessToken, int payVersion)
{
    // The token goes into a query: "+", "/" and "=" of a Base64 token must
    // arrive as they are.
    const QString token = QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(accessToken)));
    // Row 0 is the buy row, any other the renewal. With token "a+b=" and version 1, row 0 gives
    // the base followed by "/site/login?access_token=a%2Bb%3D&ver=1".
    const QString path = row == 0 ? QStringLiteral("/site/login") : QStringLiteral("/user/service-list");
    // Joined, not through arg(): the encoded token's "%2B" would be taken
    // for a place marker.
    return base + path + QStringLiteral("?access_token=") + token + QStringLiteral("&ver=") + QString::number(payVersion);
}

// --- the screen ---

CloudServiceViewController *CloudServiceViewController::cloudServiceViewControllerWithDevice(
    const std::shared_ptr<WQDevice> &device, const std::vector<CLDService> &services)
{
    return new CloudServiceViewController(device, services);
}

CloudServiceViewController::CloudServiceViewController(
    const std::shared_ptr<WQDevice> &device, const std::vector<CLDService> &services, QWidget *parent)
    : QWidget(parent), device_(device), services_(services)
{
    // Any ID but 0 counts as bound, also a negative one, which marks a service that has ended. A
    // null device or a missing ID means no service.
    hasService_ = device_ && WQDeviceCloud::serviceID(*device_).value_or(0) != 0;
    setObjectName(QStringLiteral("CloudServiceViewController"));
    fillAccountBackground(this);
    resize(MainWindow::kPortrait);
    bar_ = makeAccountBar(this, L("cloudServiceViewControllerTitle"));
    connect(bar_.back, &QAbstractButton::clicked, this, [this] { backItemPressed(); });

    hintLabel_ = new UILabel(this);
    hintLabel_->setObjectName(QStringLiteral("hintLabel"));
    hintLabel_->setFont(systemFontOfSize(15));
    hintLabel_->setTextAlignment(Qt::AlignCenter);
    hintLabel_->setAdjustsFontSizeToFitWidth(true);
    hintLabel_->setAutoFillBackground(true);

    ViewFactory *factory = ViewFactory::mainFactory();
    const QRectF frame(0, 0, 100, 50);
    searchButton_ = factory->solidButtonWithFrame(frame, L("cloudServiceViewControllerSearchButtonTitle"), this);
    searchButton_->setObjectName(QStringLiteral("searchButton"));
    unbindButton_ = factory->hollowButtonWithFrame(frame, L("cloudServiceViewControllerUnbindButtonTitle"), this);
    unbindButton_->setObjectName(QStringLiteral("unbindButton"));
    connect(searchButton_, &QAbstractButton::clicked, this, [this] { searchButtonPressed(); });
    connect(unbindButton_, &QAbstractButton::clicked, this, [this] { unbindButtonPressed(); });

    serviceTableView_ = new QScrollArea(this);
    serviceTableView_->setObjectName(QStringLiteral("serviceTableView"));
    serviceTableView_->setFrameShape(QFrame::NoFrame);
    serviceTableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because the scroll area takes ownership in setWidget() below.
    serviceRows_ = new QWidget;
    fillBackground(serviceRows_, Qt::white);
    serviceTableView_->setWidget(serviceRows_);

    serviceOpTableView_ = new QWidget(this);
    serviceOpTableView_->setObjectName(QStringLiteral("serviceOpTableView"));
    fillBackground(serviceOpTableView_, Qt::white);
    // The order matters: the index becomes the row number, and shopAddress() picks the page by it.
    const char *operationKeys[2] = { "cloudServiceViewControllerCellBuy", "cloudServiceViewControllerRenew" };
    for (int row = 0; row < 2; ++row) {
        auto *cell = new TableCell("CloudServiceOpTableViewCell", serviceOpTableView_);
        cell->separator = row == 0;
        cellLabel(cell, L(operationKeys[row]), Qt::AlignLeft, Qt::black)->setGeometry(15, 0, 280, kRowHeight);
        // The cells have no click signal of their own; their mouse events are handled in this
        // screen's eventFilter().
        cell->installEventFilter(this);
        operationCells_[row] = cell;
    }
    // Comes last because it lays out the screen and touches the widgets made above.
    reloadServiceRows();
}

CloudServiceViewController::~CloudServiceViewController() = default;

// Gives null for a row outside the list. The pointer is good until the next reloadServiceRows(),
// which deletes the cells.
QWidget *CloudServiceViewController::serviceCell(int row) const
{
    return row >= 0 && row < int(serviceCells_.size()) ? serviceCells_[size_t(row)] : nullptr;
}

QWidget *CloudServiceViewController::operationCell(int row) const
{
    return row == 0 || row == 1 ? operationCells_[row] : nullptr;
}

// Builds the rows anew from services_ and then lays out the whole screen, so code that changes
// services_ or hasService_ calls this one method to show the new state.
void CloudServiceViewController::reloadServiceRows()
{
    for (QWidget *cell : serviceCells_)
        delete cell;
    serviceCells_.clear();
    // With a bound service the list holds that one service, which is not
    // offered: the table is hidden then.
    const int width = std::max(this->width(), 1);
    for (size_t i = 0; i < services_.size(); ++i) {
        auto *cell = new TableCell("CloudServiceTableViewCell", serviceRows_);
        cell->separator = i + 1 < services_.size();
        cell->setGeometry(0, int(i) * kRowHeight, width, kRowHeight);
        // At width 320 the introduction takes 15 to 215 and the bind label the 90 points from
        // there to 305, so the two meet without overlapping.
        cellLabel(cell, QString::fromStdString(services_[i].introduction), Qt::AlignLeft, Qt::black)
            ->setGeometry(15, 0, width - 30 - 90, kRowHeight);
        cellLabel(cell, L("cloudServiceViewControllerCellBind"), Qt::AlignRight, ViewFactory::accentColor())
            ->setGeometry(width - 15 - 90, 0, 90, kRowHeight);
        cell->installEventFilter(this);
        // A child added to a parent that is already visible stays hidden until it is shown itself.
        cell->show();
        serviceCells_.push_back(cell);
    }
    // The scroll area does not size its content, so the height set here is what it scrolls over.
    serviceRows_->resize(width, int(services_.size()) * kRowHeight);
    layoutForState();
}

void CloudServiceViewController::resizeEvent(QResizeEvent *)
{
    // The cell and label widths are fixed when the rows are built, so a new width means building
    // them again.
    reloadServiceRows();
}

// Arranges one of two faces. Without a service: hint, list of services to bind, shop rows. With
// one: hint, search and unbind buttons, shop rows. It changes no data and can be repeated freely.
void CloudServiceViewController::layoutForState()
{
    const int w = width();
    layoutAccountBar(bar_, w);
    const int hintBottom = 44 + 50;
    hintLabel_->setGeometry(0, 44, w, 50);
    // The sign carries the state: positive for a running service, negative for one that has ended.
    const int64_t number = device_ ? WQDeviceCloud::serviceID(*device_).value_or(0) : 0;
    QPalette palette = hintLabel_->palette();
    if (!hasService_) {
        hintLabel_->setText(L("cloudServiceViewControllerHintNoService"));
        palette.setColor(QPalette::Window, Qt::transparent);
        hintLabel_->setPalette(palette);
        searchButton_->hide();
        unbindButton_->hide();
        const int count = int(services_.size());
        // The list gets what the hint, a 15-point gap and 100 points for the shop rows leave. At
        // height 568 that is 359, so with 50-point rows three services take 150, while ten need
        // 500 and must scroll. The outer max keeps a very low window from giving a negative
        // height.
        const int tableHeight = std::max(0, std::min(height() - hintBottom - 15 - 100, count * kRowHeight));
        serviceTableView_->setGeometry(0, hintBottom, w, tableHeight);
        serviceTableView_->setVerticalScrollBarPolicy(
            tableHeight != count * kRowHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        serviceTableView_->setVisible(true);
        // The gap is left out when the list takes no height, so the shop rows follow the hint
        // directly. With three 50-point rows they start at 94 + 150 + 15 = 259.
        const int opTop = hintBottom + tableHeight + (tableHeight > 0 ? 15 : 0);
        serviceOpTableView_->setGeometry(0, opTop, w, kOperationHeight);
    } else {
        QString hint;
        if (number > 0) {
            hint = L("cloudServiceViewControllerHintHasService");
            // The introduction is added just for a record that names this device; without one the
            // hint shows its general text alone.
            for (const CLDService &s : services_)
                if (device_ && s.deviceID == device_->NDevID()) {
                    hint += QString::fromStdString(s.introduction);
                    break;
                }
        } else {
            hint = L("cloudServiceViewControllerHintServiceExpired");
        }
        hintLabel_->setText(hint);
        palette.setColor(QPalette::Window, Qt::white);
        hintLabel_->setPalette(palette);
        searchButton_->setGeometry(20, hintBottom + 30, w - 40, 50);
        // QRect::bottom() is the last row inside the button, hence the + 1. The search button
        // covers 124 to 173, so the unbind button starts at 189, 15 points below it.
        unbindButton_->setGeometry(20, searchButton_->geometry().bottom() + 1 + 15, w - 40, 50);
        searchButton_->show();
        unbindButton_->show();
        serviceTableView_->hide();
        serviceOpTableView_->setGeometry(0, unbindButton_->geometry().bottom() + 1 + 30, w, kOperationHeight);
    }
    for (int row = 0; row < 2; ++row)
        operationCells_[row]->setGeometry(0, row * kRowHeight, w, kRowHeight);
}

void CloudServiceViewController::mousePressEvent(QMouseEvent *event)
{
    // A press on the screen takes the input focus away from a widget inside it; focus elsewhere is
    // left alone.
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    QWidget::mousePressEvent(event);
}

bool CloudServiceViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto *cell = qobject_cast<QWidget *>(watched);
    // The press is swallowed and the row is chosen on release, as with a button.
    if (!cell || event->type() == QEvent::MouseButtonPress)
        return cell != nullptr;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // Letting go outside the cell cancels the choice. The position is relative to the cell, so its
    // own rectangle is the right one to test.
    if (mouse->button() != Qt::LeftButton || !cell->rect().contains(mouse->position().toPoint()))
        return true;
    for (int row = 0; row < 2; ++row)
        if (cell == operationCells_[row]) {
            didSelectOperationRow(row);
            return true;
        }
    for (size_t i = 0; i < serviceCells_.size(); ++i)
        if (cell == serviceCells_[i]) {
            didSelectServiceRow(int(i));
            return true;
        }
    return true;
}

void CloudServiceViewController::backItemPressed()
{
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    // Does nothing when the screen is not, or no longer, presented, as after a second press on the
    // button.
    if (Presenter::isPresented(this))
        Presenter::dismiss(this, true);
}

// Covers the screen and its direct children, the bar with the back button included. Each call with
// false needs one with true on every way a binding can end, or the screen stays dead to the mouse.
void CloudServiceViewController::takeTouches(bool on)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, !on);
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setAttribute(Qt::WA_TransparentForMouseEvents, !on);
}

// Passes the expired code itself, so callers need not hand on the answer that brought them here.
void CloudServiceViewController::showRenewal()
{
    LoginAlertController::showIfLoginExpired(Type::LoginExpired, this);
}

// --- binding ---

void CloudServiceViewController::didSelectServiceRow(int row)
{
    // Ignores a tap while a service is bound or a binding is under way. The row is just remembered
    // here; nothing is sent until the alert is confirmed.
    if (hasService_ || row < 0 || row >= int(services_.size()) || binding_.load())
        return;
    selectedIndex_ = row;
    auto *alert = new TwoButtonAlertView(L("cloudServiceViewControllerBindAlertTitle"),
        L("cloudServiceViewControllerBindAlertMessage"), L("cloudServiceViewControllerBindAlertConfirm"),
        L("cloudServiceViewControllerBindAlertCancel"));
    alert->setObjectName(QStringLiteral("CloudServiceBindAlert"));
    // The alert may outlive the screen. The guarded pointer turns null then, and the confirmation
    // does nothing.
    QPointer<CloudServiceViewController> self(this);
    alert->setLeftBlock([self] {
        if (self)
            self->confirmButtonPressed();
    });
    alert->show(this);
}

void CloudServiceViewController::confirmButtonPressed()
{
    // The index is checked again because a refresh may have changed the list while the alert was
    // open. exchange() stands last, so the flag is not set for a bad index, and a second
    // confirmation finds it already true and stops.
    if (selectedIndex_ < 0 || selectedIndex_ >= int64_t(services_.size()) || binding_.exchange(true))
        return;
    takeTouches(false);
    ProgressOverlay::showWithStatus(L("cloudServiceViewControllerHudDeviceConnecting"));
    const CLDService service = services_[size_t(selectedIndex_)];
    // True when an earlier try bound this same service on the web but the camera did not confirm.
    // The worker then repeats just the camera's part; choosing another service runs the full
    // sequence.
    const bool activationOnly = bindAwaitingActivation_ && *bindAwaitingActivation_ == service.serviceID;
    bindOnWorker(service, activationOnly);
}

void CloudServiceViewController::failBinding(const QString &text, bool later)
{
    // Ends a failed binding: the notice is queued, and the flag and the touches are given back in
    // a main-thread task, which does nothing if the screen has gone.
    infoNotice(text, later);
    QPointer<CloudServiceViewController> self(this);
    platform::Dispatch::mainAsync([self] {
        if (!self)
            return;
        self->binding_ = false;
        self->takeTouches(true);
    });
}

// Binding takes three steps: get a token from the camera, bind the service on the web with it,
// then tell the camera. The screen's state changes in tasks on the main thread. device_ must not
// be null.
void CloudServiceViewController::bindOnWorker(const CLDService &service, bool activationOnly)
{
    QPointer<CloudServiceViewController> self(this);
    // The worker works on a copy of the record; the screen's own one
    // changes on the main thread once the camera has confirmed.
    const WQDevice device = *device_;
    // User and token are read once before the worker starts, so all steps use the same account
    // even if the login changes meanwhile.
    const CLDUser user = storedUser();
    const std::string accessToken = storedToken();
    // The last step, shared by the full sequence and by a retry that needs nothing else. It holds
    // copies, as it may run long after this method has returned.
    auto activate = [self, device, service, user] {
        CLDNetworkOperation::shareOperation().informDevice(
            device, service, user, [self](int32_t code, std::optional<int64_t> timestamp) {
                platform::Dispatch::mainAsync([self, code, timestamp] {
                    if (!self)
                        return;
                    // The selected service is looked up anew on the main thread, with the range
                    // checked, because services_ belongs to that thread. An index out of range
                    // gives an empty record.
                    const CLDService bound = self->services_.empty() || self->selectedIndex_ < 0
                            || self->selectedIndex_ >= int64_t(self->services_.size())
                        ? CLDService()
                        : self->services_[size_t(self->selectedIndex_)];
                    if (code != DeviceCommandResult::Success) {
                        // The web bind stands; the next try only activates.
                        self->bindAwaitingActivation_ = bound.serviceID;
                        self->failBinding(L("cloudServiceViewControllerHudTryAgainLater"), true);
                        return;
                    }
                    self->finishBinding(bound, timestamp.value_or(0));
                });
            });
    };
    platform::Dispatch::globalAsync([self, device, service, user, accessToken, activationOnly, activate] {
        if (activationOnly) {
            platform::Dispatch::mainAsync(
                [] { ProgressOverlay::showWithStatus(L("cloudServiceViewControllerHudServerConnection")); });
            activate();
            return;
        }
        std::string deviceToken;
        // The callback writes to a local variable by reference, and the result is tested right
        // after the call. This relies on the callback having run before the call returns; one that
        // came later would write to a dead variable.
        CLDNetworkOperation::shareOperation().deviceTokenWithDevice(
            device, service, user, [self, &deviceToken](int32_t code, const std::string &token) {
                switch (code) {
                case DeviceCommandResult::Success:
                    deviceToken = token;
                    platform::Dispatch::mainAsync(
                        [] { ProgressOverlay::showWithStatus(L("cloudServiceViewControllerHudServerConnection")); });
                    break;
                case -100:
                    infoNotice(L("cloudServiceViewControllerHudDeviceNotSupported"), false);
                    break;
                case DeviceCommandResult::Failure:
                    infoNotice(L("cloudServiceViewControllerHudDeviceBinding"), false);
                    break;
                case DeviceCommandResult::BadUser:
                case DeviceCommandResult::BadPassword:
                    infoNotice(L("noticeMsgUsernameOrPwdMismacth"), false);
                    break;
                default:
                    infoNotice(L("cloudServiceViewControllerHudTryAgainLater"), true);
                    break;
                }
            });
        // The token itself is the sign of success, so a success answer with an empty token is also
        // treated as a failure.
        if (deviceToken.empty()) {
            // Every answer but the token ends here, with no web request.
            platform::Dispatch::mainAsync([self] {
                if (self)
                    self->failBinding(L("cloudServiceViewControllerHudTryAgainLater"), true);
            });
            return;
        }
        // The camera is told just after the web has accepted, so it is not activated for a service
        // that the account did not get.
        CLDNetworkOperation::shareOperation().bindService(int32_t(service.serviceID), device.NDevID(), accessToken,
            deviceToken, [self, activate](Type type, const QString &text, const nlohmann::json &) {
                if (type == Type::Success) {
                    activate();
                    return;
                }
                platform::Dispatch::mainAsync([self, type, text] {
                    if (!self)
                        return;
                    if (type == Type::LoginExpired) {
                        // The renewal prompt takes the place of a notice, so the flag and the
                        // touches are given back here instead of through failBinding().
                        self->showRenewal();
                        self->binding_ = false;
                        self->takeTouches(true);
                        return;
                    }
                    self->failBinding(text, true);
                });
            });
    });
}

// Runs on the main thread after the camera has confirmed, and brings the device record, the
// database and the screen to the bound state together.
void CloudServiceViewController::finishBinding(const CLDService &bound, int64_t timestamp)
{
    flagDeviceListReload();
    CLDService service = bound;
    const bool running = isRunning(service, platform::Clock::now());
    // The time is checked again, as the service may have ended during the binding. Service 812 is
    // stored as 812 while it runs and as -812 once ended; layoutForState() chooses its hint by
    // that sign.
    WQDeviceCloud::setServiceID(device_, running ? service.serviceID : -service.serviceID);
    // Without this the layout would not recognise the service as this device's and would leave its
    // introduction out of the hint.
    service.deviceID = device_->NDevID();
    CLDDatabaseManager &store = CLDDatabaseManager::defaultManager();
    // Follows setServiceID(), so that the saved record carries the new ID.
    store.updateDeviceInfo(*device_);
    store.updateTimestamp(timestamp);
    bindAwaitingActivation_.reset();
    hasService_ = true;
    // The list now holds the bound service alone, which refreshServices() and the search button
    // count on. It and hasService_ must be set before the rows are rebuilt.
    services_ = { service };
    reloadServiceRows();
    ProgressOverlay::showSuccessWithStatus(L("cloudServiceViewControllerHudSuccess"));
    ProgressOverlay::dismissWithDelay(1.0);
    binding_ = false;
    takeTouches(true);
}

// --- unbinding ---

void CloudServiceViewController::unbindButtonPressed()
{
    auto *alert = new TwoButtonAlertView(L("cloudServiceViewControllerUnbindAlertTitle"),
        L("cloudServiceViewControllerUnindAlertMessage"), L("cloudServiceViewControllerUnbindAlertConfirm"),
        L("cloudServiceViewControllerUnbindAlertCancel"));
    alert->setObjectName(QStringLiteral("CloudServiceUnbindAlert"));
    QPointer<CloudServiceViewController> self(this);
    alert->setLeftBlock([self] {
        if (self)
            self->unbindConfirmed();
    });
    alert->show(this);
}

void CloudServiceViewController::unbindConfirmed()
{
    const CLDUser user = storedUser();
    const QString username = QString::fromStdString(user.username);
    // An account named by a mobile number unbinds on a screen of its own, which reports back
    // through didUnbindServiceOfDevice(). Other accounts send the request from here and confirm by
    // mail.
    if (NSStringFormatter::isMobileString(username)) {
        Presenter::present(UnbindServiceViewController::unbindServiceViewControllerWithDevice(device_, this), true);
        return;
    }
    ProgressOverlay::show();
    QPointer<CloudServiceViewController> self(this);
    CLDNetworkOperation::shareOperation().unbindServiceOfDevice(device_->NDevID(), storedToken(), std::string(),
        [self, username](Type type, const QString &text, const nlohmann::json &) {
            // The answer is shown even when this screen has been closed, since the texts were
            // copied; just the renewal prompt needs the screen itself.
            platform::Dispatch::mainAsync([self, type, text, username] {
                if (type == Type::Success) {
                    // A mail asks the owner to confirm; nothing changes yet.
                    ProgressOverlay::showSuccessWithStatus(L("cloudServiceViewControllerHudSendEmailSuccess") + username);
                    ProgressOverlay::dismissWithDelay(2.0);
                    return;
                }
                if (type == Type::LoginExpired) {
                    if (self)
                        self->showRenewal();
                    return;
                }
                infoNotice(text, true);
            });
        });
}

void CloudServiceViewController::didUnbindServiceOfDevice(const std::shared_ptr<WQDevice> &device)
{
    // On the main thread, while this screen exists (the unbinding screen
    // makes sure of both).
    hasService_ = false;
    device_ = device;
    flagDeviceListReload();
    // hasService_ is already false, so this asks for the list of services to bind. The rows and
    // the layout change when the answer arrives.
    refreshServices();
}

// --- the shop and the search ---

void CloudServiceViewController::didSelectOperationRow(int row)
{
    if (row != 0 && row != 1)
        return;
    AppDelegate *app = AppDelegate::shared();
    // Built at each tap, so the address carries the token stored at that moment. Without an
    // AppDelegate the version is 1.
    const QString url = shopAddress(shopBase(), row, storedToken(), app ? app->payVersion : 1);
    ShopOpener opener;
    {
        std::lock_guard<std::mutex> lock(g_hooksLock);
        // Copied under the lock and called outside it, so an opener may itself set the hooks
        // without blocking on the same mutex.
        opener = g_shopOpener;
    }
    if (opener)
        opener(this, url);
    else
        Presenter::present(CloudShopViewController::cloudShopViewControllerWithURL(url, this), true);
}

void CloudServiceViewController::cloudShopViewWillClose()
{
    // The shop may have sold or renewed a service, so the data is asked for again whenever it
    // closes.
    refreshServices();
}

// Asks for one of two things by hasService_: the account's services that can be bound, or the
// record of the bound one. The answers are applied on the main thread, after checking that the
// screen exists and its state still fits.
void CloudServiceViewController::refreshServices()
{
    QPointer<CloudServiceViewController> self(this);
    const std::string token = storedToken();
    if (!hasService_) {
        CLDNetworkOperation::shareOperation().serviceListWithAccessToken(
            token, [self](Type type, const QString &, const nlohmann::json &data) {
                if (type != Type::Success && type != Type::LoginExpired)
                    return; // the screen stays as it was
                // Parsing and filtering are done in the callback, so the main thread receives a
                // finished list. An expired login has no data and gets an empty one, which is not
                // shown.
                const std::vector<CLDService> list
                    = type == Type::Success ? bindableServices(data, platform::Clock::now()) : std::vector<CLDService>();
                platform::Dispatch::mainAsync([self, type, list] {
                    if (!self)
                        return;
                    if (type == Type::LoginExpired) {
                        self->showRenewal();
                        return;
                    }
                    if (self->hasService_)
                        return; // bound meanwhile
                    self->services_ = list;
                    self->reloadServiceRows();
                });
            });
        return;
    }
    // The service is asked for by its own (positive) ID, also while ended.
    const int64_t number = WQDeviceCloud::serviceID(*device_).value_or(0);
    CLDNetworkOperation::shareOperation().service(int32_t(std::llabs(number)), token,
        [self](Type type, const QString &, const nlohmann::json &data) {
            if (type != Type::Success && type != Type::LoginExpired)
                return;
            const CLDService service = type == Type::Success ? CLDService::serviceWithInfoDict(data) : CLDService();
            platform::Dispatch::mainAsync([self, type, service] {
                if (!self)
                    return;
                if (type == Type::LoginExpired) {
                    self->showRenewal();
                    return;
                }
                // Unbound while the request was under way: the answer describes a service that
                // this device no longer has.
                if (!self->hasService_)
                    return;
                const int64_t current = WQDeviceCloud::serviceID(*self->device_).value_or(0);
                // A negative ID with an end time in the future means a renewal: -812 becomes 812
                // and is saved, and the device list is marked for reloading. A positive ID is left
                // as it is.
                if (current < 0 && isRunning(service, platform::Clock::now())) {
                    // Renewed: the service runs again.
                    WQDeviceCloud::setServiceID(self->device_, service.serviceID);
                    CLDDatabaseManager::defaultManager().updateDeviceInfo(*self->device_);
                    flagDeviceListReload();
                }
                // Replaced in either case, so the hint uses the introduction from the latest
                // answer.
                self->services_ = { service };
                self->reloadServiceRows();
            });
        });
}

void CloudServiceViewController::searchButtonPressed()
{
    // front() below needs at least one entry; without one the tap does nothing.
    if (services_.empty())
        return;
    SearchOpener opener;
    {
        std::lock_guard<std::mutex> lock(g_hooksLock);
        opener = g_searchOpener;
    }
    // There is no built-in search screen to fall back on, unlike the shop: until an opener is set,
    // the button has no effect.
    if (opener)
        opener(this, device_, services_.front());
}
