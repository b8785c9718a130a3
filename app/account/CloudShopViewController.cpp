// The cloud shop screen (see CloudShopViewController.h).
#include "app/account/CloudShopViewController.h"

#include "app/alarms/PushRegistration.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/settings/ClientSettings.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/WebPageView.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QFile>
#include <QPainter>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWebEngineHistory>
#include <QPointer>


namespace {

const char *const kLog = "shop";
constexpr int kBarHeight = 44; // the web page view's title bar
constexpr int kNoticeMs = 1000;

// The object the bridge script calls: the origin the browser gave the
// message event, and the message's body.
class PayMeBridge : public QObject {
    Q_OBJECT

public:
    using Receiver = std::function<void(const QString &origin, const QString &body)>;
    // The parent owns the bridge. The screen passes its channel as the parent, so the bridge lives
    // exactly as long as the channel it is registered on.
    PayMeBridge(Receiver receiver, QObject *parent)
        : QObject(parent)
        , receiver_(std::move(receiver))
    {
    }

public slots:
    // A public slot, because the web channel lets scripts call only what the meta-object exposes.
    // Nothing is checked here: origin and body go on as received, and userContentController()
    // decides whether they count.
    void postMessage(const QString &origin, const QString &body)
    {
        if (receiver_)
            receiver_(origin, body);
    }

private:
    Receiver receiver_;
};

// Runs in the screen's own script world of the main frame only: page
// scripts cannot reach the channel, and a frame inside the page is not
// listened to (its messages come from another window).
const char *const kBridgeScript = R"JS(
(function () {
    var bridge = null;
    var waiting = [];
    new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects.PayMe;
        waiting.forEach(function (m) { bridge.postMessage(m.origin, m.body); });
        waiting = [];
    });
    window.addEventListener("message", function (event) {
        if (event.source !== window)
            return;
        var data = event.data;
        if (!data || typeof data !== "object" || data.name !== "PayMe" || typeof data.body !== "string")
            return;
        if (bridge)
            bridge.postMessage(event.origin, data.body);
        else
            waiting.push({ origin: event.origin, body: data.body });
    });
})();
)JS";

// Reduces an address to scheme, host and port so that two can be compared as text. The port is
// always written out: an https address without a port and the same one with 443 both end in
// ":443". An address without a host gives an empty string, and since two empty results are equal,
// callers must rule out empty before comparing.
QString originOf(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':')
        + QString::number(url.port(defaultPort));
}

// The channel library comes first because the bridge script uses QWebChannel as soon as it runs.
// If the resource cannot be opened the result is empty and the constructor installs no script:
// pages still load, but no payment message arrives.
QString bridgeScriptSource()
{
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!channelScript.open(QIODevice::ReadOnly)) {
        platform::log::warning(kLog, "no web channel script: the shop cannot take payments");
        return {};
    }
    return QString::fromUtf8(channelScript.readAll()) + QString::fromUtf8(kBridgeScript);
}

} // namespace

CloudShopViewController *CloudShopViewController::cloudShopViewControllerWithURL(
    const QString &url, CloudShopViewDelegate *delegate)
{
    auto *screen = new CloudShopViewController;
    // The constructor has already set up the channel and the script, so the first page loaded here
    // gets them too.
    screen->webView_->setUrl(url);
    screen->setDelegate(delegate);
    return screen;
}

CloudShopViewController::CloudShopViewController(QWidget *parent)
    : QWidget(parent)
    , webView_(new WebPageView(this))
    , backButton_(new UIButton(this))
{
    setObjectName(QStringLiteral("CloudShopViewController"));
    resize(MainWindow::kPortrait);
    const ShellConfig config = ShellConfig::current();
    // The payment values are read once per screen, unlike the shop's start page, which
    // shopStartPage() reads from the settings at each call.
    appId_ = config.payAppId;
    mchId_ = config.payMchId;
    spKey_ = config.paySpKey;

    webView_->setObjectName(QStringLiteral("webView"));
    webView_->setTitle(L("cloudShopViewControllerTitle"));
    // The bar's button steps back through the shop's pages; only the close
    // button leaves the shop.
    webView_->backBtn()->disconnect(webView_);
    webView_->backBtn()->setToolTip(L("cloudShopViewControllerGoBack"));
    webView_->backBtn()->setAccessibleName(L("cloudShopViewControllerGoBack"));
    connect(webView_->backBtn(), &QAbstractButton::clicked, this, [this] { goback(); });

    QWebEnginePage *page = webView_->webView()->page();
    QWebEngineSettings *settings = page->settings();
    settings->setFontSize(QWebEngineSettings::MinimumFontSize, 10);
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);

    // Child of the screen, and the bridge is a child of the channel, so both are freed with the
    // screen.
    channel_ = new QWebChannel(this);
    QPointer<CloudShopViewController> self(this);
    channel_->registerObject(QString::fromLatin1(kPayMe),
        new PayMeBridge(
            [self](const QString &origin, const QString &body) {
                if (self)
                    self->userContentController(QString::fromLatin1(kPayMe), origin, body);
            },
            channel_));
    // Must be the same world as the script's below; in another world the script would find no
    // qt.webChannelTransport.
    page->setWebChannel(channel_, QWebEngineScript::ApplicationWorld);
    if (const QString source = bridgeScriptSource(); !source.isEmpty()) {
        QWebEngineScript script;
        script.setName(QStringLiteral("PayMeBridge"));
        script.setSourceCode(source);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        // The listener is in place before the page's own scripts run. Messages posted before the
        // channel is ready wait in the script's list and are delivered in order.
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setRunsOnSubFrames(false);
        page->scripts().insert(script);
    }

    // The QPointer only tells whether the widget exists. This token also expires in
    // stopObserving(), so a result already queued for the main thread is dropped once the shop was
    // closed, even while the widget is still being dismissed.
    std::weak_ptr<bool> alive = alive_;
    payResult_ = platform::NotificationCenter::defaultCenter().addObserver(
        PushRegistration::kOrderPay, [self, alive](const platform::Notification &n) {
            // A notification carrying anything but a std::string gives an empty result, which
            // getOrderPayResult() treats as a failed payment.
            const std::string *text = std::any_cast<std::string>(&n.object);
            std::string result = text ? *text : std::string();
            platform::Dispatch::mainAsync([self, alive, result] {
                if (!alive.expired() && self)
                    self->getOrderPayResult(result);
            });
        });

    backButton_->setObjectName(QStringLiteral("backButton"));
    backButton_->setBackgroundColor(QColor(0, 0, 0, 102));
    // Half of the 44-point side set in resizeEvent(), which makes the button a circle; change both
    // together.
    backButton_->setCornerRadius(22);
    backButton_->setTitle(L("cloudShopViewControllerBackButtonTitle"));
    backButton_->setTitleColor(Qt::white);
    // Small enough that the word stays whole inside the round 44-point button
    // in either language.
    backButton_->titleLabel()->setFont(systemFontOfSize(12));
    backButton_->titleLabel()->setTextAlignment(Qt::AlignCenter);
    backButton_->raise();
    connect(backButton_, &QAbstractButton::clicked, this, [this] { backButtonPressed(); });
    timeStamp_.clear();
}

CloudShopViewController::~CloudShopViewController()
{
    // Covers a screen destroyed without its close button. After backButtonPressed() this is the
    // second call, so stopObserving() has to stay repeatable.
    stopObserving();
}

void CloudShopViewController::stopObserving()
{
    payResult_.remove();
    alive_.reset();
    // The page's "PayMe" handler ends with the screen's life as a shop.
    if (channel_) {
        // registeredObjects() returns a copy, so removing entries does not disturb the loop. The
        // bridges are only deregistered here; the channel still owns them.
        for (QObject *bridge : channel_->registeredObjects().values())
            channel_->deregisterObject(bridge);
    }
}

void CloudShopViewController::resizeEvent(QResizeEvent *)
{
    webView_->setGeometry(rect());
    // Leaves a 44-point margin on the right: at a width of 320 the button spans 232 to 276,
    // starting 5 points below the title bar.
    backButton_->setGeometry(width() - 88, kBarHeight + 5, 44, 44);
    backButton_->raise();
}

void CloudShopViewController::setDelegate(CloudShopViewDelegate *delegate)
{
    delegate_ = delegate;
    // The delegate is held as a raw pointer beside a weak handle on its lifetime. Read it through
    // delegate(), which gives null once that lifetime has ended; delegate_ itself may dangle by
    // then.
    delegateAlive_ = delegate ? delegate->delegateLifetime() : std::weak_ptr<void>();
}

CloudShopViewDelegate *CloudShopViewController::delegate() const
{
    return delegateAlive_.expired() ? nullptr : delegate_;
}

QString CloudShopViewController::shopStartPage()
{
    return QString::fromStdString(ShellConfig::current().shopStartPage);
}

QString CloudShopViewController::shopOrigin()
{
    return originOf(QUrl(shopStartPage()));
}

// Entry point of a payment: checks the handler name, then the origins, then the body, and only
// then calls easyPayWithdicJSON(). The body is not parsed until the origins match.
void CloudShopViewController::userContentController(const QString &name, const QString &origin, const QString &body)
{
    if (name != QLatin1String(kPayMe))
        return;
    // Only the shop's own pages, in the main frame, may ask for a payment:
    // the origin the browser gave the message and the page's address must
    // both be the shop's.
    const QString shop = shopOrigin();
    const QString pageOrigin = originOf(webView_->webView()->page()->url());
    // The empty test is needed because an unset start page and an unreadable origin both reduce to
    // an empty string and would otherwise match.
    if (shop.isEmpty() || originOf(QUrl(origin)) != shop || pageOrigin != shop) {
        platform::log::warning(kLog, "PayMe message from outside the shop ignored");
        // No body was read at this point, so a wrong origin is reported with None as the reason.
        emit messageRefused(payme::Refusal::None);
        return;
    }
    payme::Refusal why = payme::Refusal::None;
    const auto order = payme::readMessage(body.toStdString(), &why);
    if (!order) {
        platform::log::warning(kLog, std::string("PayMe message refused: ") + payme::refusalName(why));
        emit messageRefused(why);
        return;
    }
    easyPayWithdicJSON(*order);
}

void CloudShopViewController::easyPayWithdicJSON(const payme::Order &order)
{
    // One reading of the clock for the request and its sign.
    // Whole seconds, the fraction dropped, as an unsigned 32-bit number.
    const double now = platform::Clock::now();
    // A clock at or before zero gives 0. Going through 64 bits keeps the conversion defined for
    // large values, which then wrap: 4294967301.5 becomes 5.
    const auto timeStamp = now <= 0 ? uint32_t(0) : uint32_t(uint64_t(now));
    platform::PayReq request = payme::paymentRequest(order, mchId_, timeStamp);
    // Must be set before signSet(), which signs with this member and not with the request's own
    // time.
    timeStamp_ = QString::number(timeStamp);
    request.sign = signSet(request);
    if (!platform::PaymentApp::isInstalled()) {
        auto *alert = new TwoButtonAlertView(L("cloudShopViewControllerNoPayAppTitle"),
            L("cloudShopViewControllerNoPayAppMessage"), QString(), L("cloudShopViewControllerNoPayAppOK"));
        alert->setObjectName(QStringLiteral("noPayAppAlert"));
        alert->show(this);
        // No request went out, so no payment result will come to bring the shop back to its start
        // page; it is done here instead.
        loadStartPage();
        emit paymentRequested(request, false);
        return;
    }
    const bool accepted = platform::PaymentApp::sendReq(request);
    if (!accepted)
        platform::log::warning(kLog, "the payment app did not take the request");
    // The page is left as it is; getOrderPayResult() reloads the start page when the result
    // notification arrives.
    emit paymentRequested(request, accepted);
}

std::string CloudShopViewController::signSet(const platform::PayReq &request) const
{
    return payme::signSet(request, appId_, timeStamp_.toStdString(), spKey_);
}

// Only the exact text "success" passes silently. Any other text, the empty one included, shows the
// failure notice for a second, and both ways end at the start page.
void CloudShopViewController::getOrderPayResult(const std::string &result)
{
    if (result != "success")
        ToastView::showToast(this, L("cloudShopViewControllerPayFailed"), ToastView::Center, kNoticeMs);
    loadStartPage();
}

void CloudShopViewController::loadStartPage()
{
    webView_->setUrl(shopStartPage());
}

// On the first page of the history this does nothing, so it never closes the screen.
void CloudShopViewController::goback()
{
    QWebEngineView *view = webView_->webView();
    if (view->history()->canGoBack())
        view->back();
}

// The delegate is told first, while the screen is still complete. After stopObserving() the screen
// takes no more payment messages or results, so it cannot serve as a shop again. If it was not
// shown through Presenter, removing it is left to whoever shows it.
void CloudShopViewController::backButtonPressed()
{
    if (CloudShopViewDelegate *d = delegate())
        d->cloudShopViewWillClose();
    stopObserving();
    if (Presenter::isPresented(this))
        Presenter::dismiss(this, true);
}

#include "CloudShopViewController.moc"
