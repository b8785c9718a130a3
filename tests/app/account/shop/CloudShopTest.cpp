// The cloud shop screen against the simulated shop server and payment app
// on loopback: the shop's pages behind the token, "PayMe" messages of both
// ciphers paid through the payment app and the answer reloading the start
// page, the missing payment app, messages from another origin (a page in
// the main frame, a frame inside the shop), malformed messages, the page
// history and the close button with a live and a departed delegate.
// Pictures of the shop page and the missing-app alert in English and
// Chinese.
#include "app/alarms/PushRegistration.h"
#include "app/account/CloudShopViewController.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/settings/ClientSettings.h"
#include "app/shell/AppDelegate.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/WebPageView.h"
#include "platform/NotificationCenter.h"
#include "platform/PaymentApp.h"
#include "sim/CloudApiServer.h"
#include "sim/HttpServer.h"
#include "sim/PaymentAppServer.h"
#include "sim/ShopServer.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr auto kLoadWait = 120s; // the first page also starts the web engine, slow on a loaded machine

class Opener : public CloudShopViewDelegate {
public:
    void cloudShopViewWillClose() override { ++closes; }
    int closes = 0;
};

class CloudShopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Localization::load(QStringLiteral("en"));
        Presenter::setAnimationsEnabled(false);
        saved = ShellConfig::current();
        shop = std::make_shared<sim::ShopServer>();
        shopHttp = std::make_unique<sim::HttpServer>(shop->handler(), "shop");
        ASSERT_TRUE(shopHttp->start({ "127.0.0.1", "127.0.0.2" }));
        payApp = std::make_shared<sim::PaymentAppServer>();
        payHttp = std::make_unique<sim::HttpServer>(payApp->handler(), "payapp");
        ASSERT_TRUE(payHttp->start({ "127.0.0.1" }));
        sim::CloudApiServer::Keys keys;
        keys.tokenKey = shop->settings().tokenKey;
        sim::CloudApiServer api(keys);
        token = api.issueToken(900001);

        configure(true);
        window = std::make_unique<MainWindow>();
        window->show();
        results = platform::NotificationCenter::defaultCenter().addObserver(PushRegistration::kOrderPay,
            [this](const platform::Notification &n) { payResults.push_back(std::any_cast<std::string>(n.object)); });
    }

    void TearDown() override
    {
        for (QWidget *screen : Presenter::presented())
            Presenter::dismiss(screen, false);
        window.reset();
        ShellConfig::set(saved);
        platform::PaymentAppSettings::reset();
        platform::PaymentApp::registerApp({});
        platform::PaymentApp::setResponseHandler({});
        Localization::load(QStringLiteral("en"));
    }

    // The settings pointing at the simulated shop and, when installed, the
    // payment app; the application registers with it as it does at start.
    void configure(bool installed)
    {
        ShellConfig c = saved;
        c.shopStartPage = url("/shop/home").toStdString();
        c.payAppEndpoint = installed ? "http://127.0.0.1:" + std::to_string(payHttp->port()) + "/pay" : "";
        c.payAppId = payApp->settings().appId;
        c.payMchId = payApp->settings().mchId;
        c.paySpKey = payApp->settings().spKey;
        ShellConfig::set(c);
        AppDelegate app;
        app.registerPaymentApp();
    }

    QString url(const QString &pathAndQuery, const char *host = "127.0.0.1") const
    {
        return QStringLiteral("http://%1:%2%3").arg(QLatin1String(host)).arg(shopHttp->port()).arg(pathAndQuery);
    }
    QString withToken(const QString &path) const { return url(path + QStringLiteral("?token=") + QString::fromStdString(token)); }

    QWebEngineView *web() const { return screen->webView()->webView(); }

    // Opens the shop as the cloud service screen does and waits for the page.
    void open(const QString &address, const QString &title)
    {
        screen = CloudShopViewController::cloudShopViewControllerWithURL(address, &opener);
        refused = std::make_unique<QSignalSpy>(screen.data(), &CloudShopViewController::messageRefused);
        requested = std::make_unique<QSignalSpy>(screen.data(), &CloudShopViewController::paymentRequested);
        loading = true;
        // Tied to the fixture: a screen outlives its test until it is deleted later.
        QObject::connect(web(), &QWebEngineView::loadStarted, &loadWatch, [this] { loading = true; });
        QObject::connect(web(), &QWebEngineView::loadFinished, &loadWatch, [this] { loading = false; });
        Presenter::present(screen, false);
        ASSERT_TRUE(waitForTitle(title));
    }

    bool waitForTitle(const QString &title)
    {
        // The whole page, not only its title: its links and buttons exist.
        const bool shown
            = wqtest::waitUntil([&] { return screen && web()->title() == title && !loading; }, kLoadWait);
        if (!shown && screen)
            ADD_FAILURE() << "the page shows \"" << web()->title().toStdString() << "\" at "
                          << web()->url().toString().toStdString();
        return shown;
    }

    // Runs a script in the page's own world, as a shop page's script runs.
    void page(const QString &script) { web()->page()->runJavaScript(script); }

    // A "PayMe" message posted by the page in the main frame.
    void post(const QString &name, const QString &body)
    {
        page(QStringLiteral("window.postMessage({name: %1, body: %2}, '*');")
                 .arg(QStringLiteral("\"%1\"").arg(name), QStringLiteral("\"%1\"").arg(body)));
    }

    std::vector<sim::PayAppRequest> waitForPayments(size_t count)
    {
        EXPECT_TRUE(wqtest::waitUntil([&] { return payApp->requests().size() >= count; }, kLoadWait));
        return payApp->requests();
    }

    ShellConfig saved;
    std::shared_ptr<sim::ShopServer> shop;
    std::unique_ptr<sim::HttpServer> shopHttp;
    std::shared_ptr<sim::PaymentAppServer> payApp;
    std::unique_ptr<sim::HttpServer> payHttp;
    std::string token;
    std::unique_ptr<MainWindow> window;
    platform::NotificationCenter::Token results;
    std::vector<std::string> payResults;
    Opener opener;
    QPointer<CloudShopViewController> screen;
    std::unique_ptr<QSignalSpy> refused;
    std::unique_ptr<QSignalSpy> requested;
    bool loading = false;
    QObject loadWatch;
};

// The order the shop handed out with this prepayment identifier.
std::optional<sim::ShopOrder> orderOf(const sim::ShopServer &shop, const std::string &prepayId)
{
    for (const sim::ShopOrder &o : shop.orders())
        if (o.prepayId == prepayId)
            return o;
    return std::nullopt;
}

} // namespace

TEST_F(CloudShopTest, BothCiphersArePaidAndTheAnswerReloadsTheStartPage)
{
    open(withToken(QStringLiteral("/shop/login")), QStringLiteral("Welcome"));
    screen->webView()->setUrl(withToken(QStringLiteral("/shop/service")));
    ASSERT_TRUE(waitForTitle(QStringLiteral("Cloud storage plans")));
    const size_t ordersBefore = shop->orders().size();
    ASSERT_GE(ordersBefore, 2u);
    const sim::ShopOrder aesOrder = shop->orders()[ordersBefore - 2];

    // AES: the stand-in checks the sign and pays.
    page(QStringLiteral("document.getElementById('payAes').click();"));
    auto seen = waitForPayments(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].signOk);
    EXPECT_EQ(seen[0].body.at("prepayid"), aesOrder.prepayId);
    EXPECT_EQ(seen[0].body.at("noncestr"), aesOrder.nonceStr);
    EXPECT_EQ(seen[0].body.at("package"), "Sign=AppPay");
    // One timestamp for the request and its sign.
    EXPECT_EQ(QString::number(seen[0].body.at("timestamp").get<uint64_t>()), screen->TimeStamp());
    ASSERT_TRUE(wqtest::waitUntil([&] { return payResults.size() == 1; }, kLoadWait));
    EXPECT_EQ(payResults[0], "success");
    ASSERT_TRUE(waitForTitle(QStringLiteral("Cloud shop")));
    EXPECT_EQ(web()->url().toString(), url(QStringLiteral("/shop/home")));
    EXPECT_TRUE(window->findChildren<ToastView *>().isEmpty()) << "a success shows no notice";

    // Back to the plans (the bar's button steps back), then triple-DES with a
    // stand-in that declines: a notice, then the start page again.
    QTest::mouseClick(screen->webView()->backBtn(), Qt::LeftButton);
    ASSERT_TRUE(waitForTitle(QStringLiteral("Cloud storage plans")));
    EXPECT_EQ(web()->url().path(), QStringLiteral("/shop/service"));
    // A fresh load of the plans, as the page restored from the history may
    // keep its old orders.
    const size_t ordersShown = shop->orders().size();
    screen->webView()->setUrl(withToken(QStringLiteral("/shop/service")));
    ASSERT_TRUE(wqtest::waitUntil([&] { return shop->orders().size() >= ordersShown + 2; }, kLoadWait));
    ASSERT_TRUE(waitForTitle(QStringLiteral("Cloud storage plans")));
    auto s = payApp->settings();
    s.pay = false;
    payApp->set(s);
    page(QStringLiteral("document.getElementById('payDes').click();"));
    seen = waitForPayments(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].signOk);
    const auto desOrder = orderOf(*shop, seen[1].body.at("prepayid").get<std::string>());
    ASSERT_TRUE(desOrder.has_value());
    EXPECT_EQ(seen[1].body.at("noncestr"), desOrder->nonceStr);
    EXPECT_NE(desOrder->prepayId, aesOrder.prepayId);
    ASSERT_TRUE(wqtest::waitUntil([&] { return payResults.size() == 2; }, kLoadWait));
    EXPECT_EQ(payResults[1], "fail");
    ASSERT_TRUE(wqtest::waitUntil([&] {
        for (ToastView *t : window->findChildren<ToastView *>())
            if (t->text() == L("cloudShopViewControllerPayFailed"))
                return true;
        return false;
    }));
    ASSERT_TRUE(waitForTitle(QStringLiteral("Cloud shop")));
    EXPECT_EQ(refused->count(), 0);
    EXPECT_EQ(requested->count(), 2);
}

TEST_F(CloudShopTest, ShopPagesNeedTheToken)
{
    open(url(QStringLiteral("/shop/service?token=tok-1-2-forged")), QStringLiteral("Please log in"));
    EXPECT_EQ(shop->orders().size(), 0u);
}

TEST_F(CloudShopTest, MissingPaymentAppAlertsAndReloads)
{
    for (const char *language : { "en", "cn" }) {
        SCOPED_TRACE(language);
        Localization::load(QString::fromLatin1(language));
        configure(false);
        open(withToken(QStringLiteral("/shop/service")), QStringLiteral("Cloud storage plans"));
        EXPECT_EQ(screen->backButton()->currentTitle(), L("cloudShopViewControllerBackButtonTitle"));
        // The page's own ground painted, not only loaded.
        EXPECT_TRUE(wqtest::waitUntil([&] {
            return window->grab().toImage().pixelColor(window->width() / 2, window->height() - 20) == QColor(0xee, 0xf6, 0xff);
        }, kLoadWait));
        EXPECT_FALSE(wqtest::saveScreenPicture(window.get(), std::string("cloud-shop-") + language).empty());
        // The bar's arrow is white on the blue bar, as on every bar: no
        // pixel where it lies is darker than the bar's blue.
        {
            UIButton *arrow = screen->webView()->backBtn();
            const QImage drawn
                = window->grab(QRect(arrow->mapTo(window.get(), QPoint(0, 0)), arrow->size())).toImage();
            int darkest = 255;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    darkest = std::min(darkest, qGray(drawn.pixel(x, y)));
            EXPECT_GE(darkest, 90) << "a dark arrow on the bar";
        }

        page(QStringLiteral("document.getElementById('payAes').click();"));
        ASSERT_TRUE(wqtest::waitUntil([&] { return requested->count() == 1; }, kLoadWait));
        EXPECT_FALSE(requested->at(0).at(1).toBool()) << "nothing handed over";
        TwoButtonAlertView *alert = nullptr;
        ASSERT_TRUE(wqtest::waitUntil([&] {
            alert = window->findChild<TwoButtonAlertView *>(QStringLiteral("noPayAppAlert"));
            return alert && alert->isVisible();
        }));
        QStringList texts;
        for (QLabel *l : alert->findChildren<QLabel *>())
            texts << l->text();
        for (UILabel *l : alert->findChildren<UILabel *>())
            texts << l->text();
        EXPECT_TRUE(texts.contains(L("cloudShopViewControllerNoPayAppTitle"))) << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains(L("cloudShopViewControllerNoPayAppMessage"))) << texts.join('|').toStdString();
        ASSERT_TRUE(waitForTitle(QStringLiteral("Cloud shop")));
        EXPECT_FALSE(wqtest::saveScreenPicture(window.get(), std::string("cloud-shop-no-pay-app-") + language).empty());
        EXPECT_TRUE(payApp->requests().empty());
        // The alert's one button closes it.
        UIButton *ok = nullptr;
        for (UIButton *b : alert->findChildren<UIButton *>())
            if (b->currentTitle() == L("cloudShopViewControllerNoPayAppOK"))
                ok = b;
        ASSERT_NE(ok, nullptr);
        QPointer<TwoButtonAlertView> gone(alert);
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_TRUE(wqtest::waitUntil([&] { return gone.isNull() || !gone->isVisible(); }));
        QTest::mouseClick(screen->backButton(), Qt::LeftButton);
        ASSERT_TRUE(wqtest::waitUntil([&] { return screen.isNull() || !Presenter::isPresented(screen); }));
    }
}

TEST_F(CloudShopTest, MessagesFromAnotherOriginAreIgnored)
{
    // A page of another site in the main frame posts at once.
    open(url(QStringLiteral("/other/pay"), "127.0.0.2"), QStringLiteral("Another site"));
    ASSERT_TRUE(wqtest::waitUntil([&] { return refused->count() == 1; }, kLoadWait));
    EXPECT_EQ(requested->count(), 0);

    // A frame of that site inside the shop posts to the shop page: the page
    // hears it, the bridge does not. The shop's own message after it is the
    // only payment.
    open(withToken(QStringLiteral("/shop/frame")), QStringLiteral("Cloud storage plans"));
    page(QStringLiteral("window.framePosts = 0; window.addEventListener('message', function (e) {"
                        " if (e.source !== window) document.title = 'Framed ' + (++window.framePosts); });"
                        "var f = document.getElementById('other'); f.src = f.src;"));
    ASSERT_TRUE(waitForTitle(QStringLiteral("Framed 1")));
    page(QStringLiteral("document.getElementById('payAes').click();"));
    const auto seen = waitForPayments(1);
    ASSERT_TRUE(wqtest::waitUntil([&] { return requested->count() == 1; }, kLoadWait));
    ASSERT_EQ(seen.size(), 1u);
    const auto order = orderOf(*shop, seen[0].body.at("prepayid").get<std::string>());
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(refused->count(), 0);
    EXPECT_EQ(payApp->requests().size(), 1u);
    // The one answer, before the next test's shop could hear it.
    ASSERT_TRUE(wqtest::waitUntil([&] { return payResults.size() == 1; }, kLoadWait));
}

TEST_F(CloudShopTest, MalformedMessagesSendNothing)
{
    open(withToken(QStringLiteral("/shop/service")), QStringLiteral("Cloud storage plans"));
    const std::string key = "shopaeskey2016";
    const auto aes = sim::ShopServer::aesHex(R"({"nonce_str":"n"})", key);
    ASSERT_TRUE(aes.has_value());
    const auto b64 = [](const std::string &text) { return QString::fromLatin1(QByteArray::fromStdString(text).toBase64()); };
    // Another name with a good body goes nowhere; the rest are refused.
    post(QStringLiteral("Other"), QString::fromStdString(shop->payMeBody("0")));
    const struct {
        QString body;
        payme::Refusal why;
    } cases[] = {
        { QStringLiteral("*&^%"), payme::Refusal::NotBase64 },
        { b64(R"({"type":"0"})"), payme::Refusal::NotThreeObjects },
        { b64(R"([{"type":"0"},{"key":"k"}])"), payme::Refusal::NotThreeObjects },
        { b64(R"([{"type":"0"},{"kee":"k"},{"str":"00"}])"), payme::Refusal::MissingKey },
        { b64(R"([{"type":"0"},{"key":"wrong-key"},{"str":")" + *aes + R"("}])"), payme::Refusal::Undecipherable },
        { b64(R"([{"type":"1"},{"key":"k"},{"str":"@@@"}])"), payme::Refusal::Undecipherable },
        { b64(R"([{"type":"0"},{"key":")" + key + R"("},{"str":")" + *aes + R"("}])"), payme::Refusal::OrderIncomplete },
    };
    for (const auto &c : cases)
        post(QStringLiteral("PayMe"), c.body);
    ASSERT_TRUE(wqtest::waitUntil([&] { return refused->count() == int(std::size(cases)); }, kLoadWait));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(refused->at(int(i)).at(0).value<payme::Refusal>(), cases[i].why) << i;
    EXPECT_EQ(requested->count(), 0);
    EXPECT_TRUE(payApp->requests().empty());
}

TEST_F(CloudShopTest, CloseTellsALiveDelegateOnly)
{
    open(withToken(QStringLiteral("/shop/service")), QStringLiteral("Cloud storage plans"));
    // The bar's button with no page behind stays on the shop.
    QTest::mouseClick(screen->webView()->backBtn(), Qt::LeftButton);
    EXPECT_TRUE(Presenter::isPresented(screen));
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    EXPECT_EQ(opener.closes, 1);
    EXPECT_TRUE(screen.isNull() || !Presenter::isPresented(screen));

    // An opener that went away before the close is not called.
    auto departed = std::make_unique<Opener>();
    auto *second = CloudShopViewController::cloudShopViewControllerWithURL(url(QStringLiteral("/shop/home")), departed.get());
    QPointer<CloudShopViewController> guard(second);
    Presenter::present(second, false);
    departed.reset();
    EXPECT_EQ(second->delegate(), nullptr);
    QTest::mouseClick(second->backButton(), Qt::LeftButton);
    EXPECT_TRUE(guard.isNull() || !Presenter::isPresented(guard));
    EXPECT_EQ(opener.closes, 1);
}
