// Web page view; see WebPageView.h.
#include "app/widgets/WebPageView.h"

#include "app/widgets/ActivityIndicatorView.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewLayout.h"
#include "platform/PlatformInfo.h"

#include <QApplication>
#include <QPainter>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cmath>

namespace {

constexpr int kTitleBarHeight = 44; // points
constexpr int kToastMs = 1000;
const QColor kAccent(0, 129, 226);

// Read once per setUrl(), when the timer starts, so a new value leaves a load already under way on
// its old limit.
int gLoadTimeoutMs = 6000; // main thread only

// The page of the web view: tells the view of every navigation before it
// starts and always lets it go ahead.
class NavigationPage : public QWebEnginePage {
public:
    NavigationPage(std::function<void(const QUrl &)> observer, QObject *parent)
        : QWebEnginePage(parent)
        , observer_(std::move(observer))
    {
    }

protected:
    // Sub-frames are let through without being reported. Otherwise an embedded frame's address
    // would replace strUrl_, which btnback() reads to choose its path.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame && observer_)
            observer_(url);
        return true;
    }

private:
    std::function<void(const QUrl &)> observer_;
};

// The title bar: a plain view in the accent colour.
class AccentBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kAccent);
    }
};

} // namespace

int WebPageView::loadTimeoutMs()
{
    return gLoadTimeoutMs;
}

void WebPageView::setLoadTimeoutMs(int ms)
{
    // Held at 1 or more, so setLoadTimeoutMs(0) stores 1.
    gLoadTimeoutMs = std::max(1, ms);
}

WebPageView *WebPageView::webPageView()
{
    auto *view = new WebPageView;
    view->setGeometry(0, 0, int(std::lround(ViewLayout::screenwidth())),
        int(std::lround(ViewLayout::screenheight())));
    view->setDelegate();
    return view;
}

WebPageView::WebPageView(QWidget *parent)
    : QWidget(parent)
    , titleView_(new AccentBar(this))
    , backBtn_(new UIButton(titleView_))
    , webView_(new QWebEngineView(this))
    , actView_(new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, this))
    , lblTitle_(new UILabel(titleView_))
{
    setWhiteBackArrow(backBtn_); // named: Escape finds the arrow
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(20);
    lblTitle_->setFont(font);
    lblTitle_->setTextColor(Qt::white);
    lblTitle_->setTextAlignment(Qt::AlignCenter);
    // The page must be installed before setDelegate() runs, because that connects to whatever
    // webView_->page() returns then. The observer reads delegateSet_ at each navigation, so it can
    // be set up here and stay quiet until the delegate is on.
    webView_->setPage(new NavigationPage(
        [this](const QUrl &url) {
            if (delegateSet_)
                shouldStartLoadWithRequest(url);
        },
        webView_));
    actView_->raise();
    connect(backBtn_, &QAbstractButton::clicked, this, &WebPageView::btnback);
    loadTimer_.setSingleShot(true);
    loadTimer_.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    // stop() reaches the page handler as a stopped load, which only halts the spinner, so the
    // failure has to be reported from here.
    connect(&loadTimer_, &QTimer::timeout, this, [this] {
        // No answer in time: the request is given up as a failed load.
        webView_->stop();
        if (delegateSet_)
            didFailLoadWithError();
    });
    layoutSubviews();
}

WebPageView::~WebPageView() = default;

void WebPageView::setDelegate()
{
    // A second connection would run the handlers twice for each page signal.
    if (delegateSet_)
        return;
    delegateSet_ = true;
    connect(webView_->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            webViewDidStartLoad();
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            webViewDidFinishLoad();
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            didFailLoadWithError();
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            // Stopped by a newer navigation (going back twice) or by the load
            // limit, which reports on its own: not a failure of the page.
            actView_->stopAnimating();
            break;
        }
    });
}

void WebPageView::setTitle(const QString &title)
{
    title_ = title;
    lblTitle_->setText(title);
}

void WebPageView::setUrl(const QString &url)
{
    url_ = url;
    // Re-arms the failure notice, so a view that closed on a failed load can report again when
    // reused with a new address.
    failureReported_ = false;
    // The pages in the user's language, as the phone's web view asks for.
    if (const std::string languages = platform::PlatformInfo::acceptLanguage(); !languages.empty())
        webView_->page()->profile()->setHttpAcceptLanguage(QString::fromStdString(languages));
    QWebEngineHttpRequest request { QUrl(url) };
    // Reload from the origin, ignoring anything cached.
    request.setHeader("Cache-Control", "no-cache");
    request.setHeader("Pragma", "no-cache");
    // Starting a running timer restarts it, so a second setUrl() gets the full limit, not what was
    // left of the first.
    loadTimer_.start(gLoadTimeoutMs);
    webView_->load(request);
}

void WebPageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void WebPageView::layoutSubviews()
{
    const int w = width();
    const int h = height();
    titleView_->setGeometry(0, 0, w, kTitleBarHeight);
    backBtn_->setGeometry(0, 0, kTitleBarHeight, kTitleBarHeight);
    // The title takes the middle half of the bar: at a width of 375 it starts at 94 (93.75
    // rounded) and is 188 wide (187.5 rounded).
    lblTitle_->setGeometry(int(std::lround(w / 4.0)), 0, int(std::lround(w / 2.0)), kTitleBarHeight);
    // A view shorter than the bar gives the page height 0; at 30 points the difference would be
    // -14.
    webView_->setGeometry(0, kTitleBarHeight, w, std::max(0, h - kTitleBarHeight));
    // Centred in the view itself; whether it shows is up to the page's
    // loading, not to layout passes.
    const QSize s = ActivityIndicatorView::sizeForStyle(ActivityIndicatorView::Style::Gray);
    actView_->setGeometry((w - s.width()) / 2, (h - s.height()) / 2, s.width(), s.height());
}

bool WebPageView::shouldStartLoadWithRequest(const QUrl &url)
{
    // This only records the address; the navigation goes ahead because NavigationPage returns
    // true, whatever is returned here.
    strUrl_ = url.toString(QUrl::FullyEncoded);
    return true;
}

void WebPageView::webViewDidStartLoad()
{
    // Also reached for links followed inside the page. The load limit is not started here, only in
    // setUrl().
    actView_->startAnimating();
}

void WebPageView::webViewDidFinishLoad()
{
    loadTimer_.stop();
    actView_->stopAnimating();
    emit loadSucceeded();
}

void WebPageView::didFailLoadWithError()
{
    loadTimer_.stop();
    actView_->stopAnimating();
    // The time limit and the page can both report the same load. The first report shows the
    // notice, emits loadFailed() and closes the view; later ones only stop the timer and spinner
    // again, until setUrl() clears the flag.
    if (failureReported_)
        return;
    failureReported_ = true;
    // The view hides itself below, so a notice placed inside it would vanish too. The host is
    // therefore the enclosing window, or the active window when the view has no parent, but not
    // the view itself.
    QWidget *host = parentWidget() ? window() : QApplication::activeWindow();
    if (host == this)
        host = nullptr;
    ToastView::showToast(host, L("toastNetWorkDisable"), ToastView::Center, kToastMs);
    emit loadFailed();
    removeFromSuperview();
}

// Chooses by strUrl_, the address last announced by the page. Without setDelegate() that stays
// empty, so the plain path at the end runs: one step back, or close when the history has none.
void WebPageView::btnback()
{
    QWebEngineHistory *history = webView_->history();
    if (strUrl_.contains(QLatin1String("top"))) {
        webView_->back();
        webView_->back();
        if (history->canGoBack())
            webView_->back();
        else
            removeFromSuperview();
        return;
    }
    if (history->canGoBack())
        webView_->back();
    else
        removeFromSuperview();
}

void WebPageView::addToWindow(QWidget *window)
{
    if (!window)
        return;
    // Reparenting hides a widget, so show() must come after it. A view already in this window
    // skips the step and is only resized, shown and raised.
    if (parentWidget() != window)
        setParent(window);
    setGeometry(0, 0, window->width(), window->height());
    show();
    raise();
}

void WebPageView::removeFromSuperview()
{
    // isHidden() tests the view's own state, not whether it can be seen: inside a hidden window a
    // shown view still closes and emits removed(). A repeated call returns here, so removed()
    // comes once per closing.
    if (isHidden())
        return;
    hide();
    emit removed();
}
