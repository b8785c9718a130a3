// The cloud shop: the shop server's pages in the shared web page view, with a
// script bridge on which a shop page asks for the payment of an order by
// posting a "PayMe" message. The screen reads the order from the message
// (PayMeMessage.h), builds and signs the payment request and hands it to the
// payment app (platform/PaymentApp); the payment app's answer comes back as
// "ORDER_PAY_NOTIFICATION" and the shop's start page loads again. Closing
// tells the delegate first.
//
// The bridge: a page posts window.postMessage({name: "PayMe", body: TEXT},
// "*") in its main frame. A script of the screen's own, in a script world the
// pages cannot reach and in the main frame only, passes the message with the
// origin the browser gives it to the screen over a QWebChannel. The screen
// takes it only when that origin and the main frame's address are both the
// shop's origin (scheme, host and port of the start page setting): a page
// of another site, in the main frame or in a frame inside the shop, cannot
// start a payment.
//
// A message that gives no order, a payment app that is missing, and a failed
// payment each end in the start page loading again; the last two also tell
// the user (an alert, a notice). A refused message logs one line naming why,
// never its content. appId, mchId and spKey are settings (ShellConfig); spKey
// enters only the sign and is never logged or shown.
//
// Presented modally (Presenter) by the cloud service screen for buying and
// renewing. Main thread only.
#pragma once

#include "app/cloud/PayMeMessage.h"
#include "platform/NotificationCenter.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <string>

class QWebChannel;
class UIButton;
class WebPageView;

// The opener of the shop, told when the user closes it. The shop holds it
// weakly: once the delegate is destroyed it is no longer called.
class CloudShopViewDelegate {
public:
    virtual ~CloudShopViewDelegate() = default;
    virtual void cloudShopViewWillClose() = 0;

    std::weak_ptr<void> delegateLifetime() const { return alive_; }

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class CloudShopViewController : public QWidget {
    Q_OBJECT

public:
    // The name of the script message a shop page posts.
    static constexpr const char *kPayMe = "PayMe";

    // A new screen loading the address (which carries the account's access
    // token), with the delegate.
    static CloudShopViewController *cloudShopViewControllerWithURL(
        const QString &url, CloudShopViewDelegate *delegate);
    explicit CloudShopViewController(QWidget *parent = nullptr);
    ~CloudShopViewController() override;

    void setDelegate(CloudShopViewDelegate *delegate);
    // The delegate while it lives; null after it has gone.
    CloudShopViewDelegate *delegate() const;

    // A script message from the bridge: its name, the origin of the page that
    // posted it and its body.
    void userContentController(const QString &name, const QString &origin, const QString &body);
    // Builds, signs and hands over the request of the order.
    void easyPayWithdicJSON(const payme::Order &order);
    std::string signSet(const platform::PayReq &request) const;
    // The payment app's answer: "success", anything else a failure.
    void getOrderPayResult(const std::string &result);
    // One step back in the page history, when there is one.
    void goback();
    // Tells the delegate, then goes.
    void backButtonPressed();

    // Scheme, host and port of the start page setting ("http://host:port").
    static QString shopOrigin();
    static QString shopStartPage();

    WebPageView *webView() const { return webView_; }
    UIButton *backButton() const { return backButton_; }
    const QString &TimeStamp() const { return timeStamp_; }
    const std::string &appId() const { return appId_; }
    const std::string &mchId() const { return mchId_; }

signals:
    // A message was taken and its request handed over (or the payment app
    // was missing); a message was refused. For the tests and the log.
    void paymentRequested(const platform::PayReq &request, bool handedOver);
    void messageRefused(payme::Refusal reason);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadStartPage();
    void stopObserving();

    WebPageView *webView_ = nullptr; // owned (child)
    UIButton *backButton_ = nullptr; // owned (child), over the page
    QWebChannel *channel_ = nullptr; // owned (child QObject)
    CloudShopViewDelegate *delegate_ = nullptr;
    std::weak_ptr<void> delegateAlive_;
    std::string appId_;
    std::string mchId_;
    std::string spKey_; // secret; only inside signSet
    QString timeStamp_;
    platform::NotificationCenter::Token payResult_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
