// The web page view against a small HTTP server of the test's own on
// 127.0.0.1: a page that loads, a port where nothing listens, a server that
// accepts and never answers (the load limit, shortened here), the back
// button's walk through the history, and the layout.
#include "app/widgets/ActivityIndicatorView.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/WebPageView.h"

#include "tests/app/widgets/InputEvents.h"
#include "tests/app/widgets/WidgetTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;
constexpr auto kLoadWait = 60s; // the first page also starts the web engine

// The pages' background: unlike the web view's own white, it shows that the
// page itself has been painted.
const QByteArray kPageColour = "#d7ecff";

// Answers every GET with a small HTML page titled after its path, or, when
// silent, accepts connections and never answers.
class PageServer : public QObject {
public:
    explicit PageServer(bool silent = false)
        : silent_(silent)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                ++connections;
                if (silent_) {
                    held_.push_back(socket); // open, unanswered
                    continue;
                }
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool listening() const { return server_.isListening(); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }

    int connections = 0;
    QStringList requestHeads; // every request's head, in order

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &pending = buffers_[socket];
        pending += socket->readAll();
        if (pending.size() > 64 * 1024) {
            socket->abort();
            return;
        }
        const int end = pending.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = pending.left(end);
        buffers_.remove(socket);
        requestHeads << QString::fromLatin1(head);
        const QList<QByteArray> words = head.split(' ');
        const QByteArray path = words.size() > 1 ? words[1] : QByteArray("/");
        QByteArray status = "200 OK";
        QByteArray body;
        if (path.startsWith("/favicon")) {
            status = "404 Not Found";
        } else {
            body = "<html><head><title>Page " + path + "</title></head>"
                   "<body style=\"background:" + kPageColour + "\"><h1>Page " + path + "</h1></body></html>";
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    bool silent_;
    QTcpServer server_;
    std::vector<QPointer<QTcpSocket>> held_;
    QHash<QTcpSocket *, QByteArray> buffers_;
};

// A port on 127.0.0.1 where nothing listens (taken, then given back).
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

struct Shown {
    std::unique_ptr<QWidget> window = widgetstest::phoneWindow();
    WebPageView *view = nullptr; // owned by the window

    Shown()
    {
        view = WebPageView::webPageView();
        view->setTitle(QStringLiteral("Help"));
        view->addToWindow(window.get());
    }
    QString currentUrl() const { return view->webView()->url().toString(); }
};

ToastView *toastIn(QWidget *window)
{
    return window->findChild<ToastView *>();
}

struct LoadLimit {
    explicit LoadLimit(int ms) { WebPageView::setLoadTimeoutMs(ms); }
    ~LoadLimit() { WebPageView::setLoadTimeoutMs(6000); }
};

// The web engine's first start in a process, under the sanitizers, can take
// longer than the 6 s page limit: tests that expect pages to load allow more.
constexpr int kGenerousLimitMs = 60000;

} // namespace

TEST(WebPageView, LoadsAPageFromALocalServer)
{
    PageServer server;
    ASSERT_TRUE(server.listening());
    EXPECT_EQ(WebPageView::loadTimeoutMs(), 6000);
    LoadLimit limit(kGenerousLimitMs);
    Shown s;
    QSignalSpy succeeded(s.view, &WebPageView::loadSucceeded);
    s.view->setUrl(server.url("/help/en.html"));
    EXPECT_EQ(s.view->url(), server.url("/help/en.html"));
    ASSERT_TRUE(wqtest::waitUntil([&] { return succeeded.count() == 1; }, kLoadWait));
    EXPECT_TRUE(wqtest::waitUntil([&] { return s.view->webView()->title() == QStringLiteral("Page /help/en.html"); }));
    EXPECT_EQ(s.view->strUrl(), server.url("/help/en.html"));
    EXPECT_FALSE(s.view->actView()->isAnimating());
    EXPECT_FALSE(s.view->actView()->isVisible());
    EXPECT_TRUE(s.view->isVisible());
    EXPECT_EQ(toastIn(s.window.get()), nullptr);
    ASSERT_FALSE(server.requestHeads.isEmpty());
    EXPECT_TRUE(server.requestHeads.first().startsWith(QStringLiteral("GET /help/en.html ")));
    EXPECT_TRUE(server.requestHeads.first().contains(QStringLiteral("Cache-Control: no-cache"), Qt::CaseInsensitive));
    // The picture is kept once the page is on screen, not just loaded.
    const QColor page(QString::fromLatin1(kPageColour));
    EXPECT_TRUE(wqtest::waitUntil([&] {
        const QImage shot = s.window->grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() - 20) == page;
    }, 20s));
    wqtest::saveScreenPicture(s.window.get(), "WebPageView");
}

TEST(WebPageView, LayoutAndTitleBarAndNoSpinnerOnLaterLayoutPasses)
{
    PageServer server;
    LoadLimit limit(kGenerousLimitMs);
    Shown s;
    QSignalSpy succeeded(s.view, &WebPageView::loadSucceeded);
    s.view->setUrl(server.url("/a"));
    ASSERT_TRUE(wqtest::waitUntil([&] { return succeeded.count() == 1; }, kLoadWait));

    const struct {
        int w, h;
    } sizes[] = { { 375, 667 }, { 320, 480 } };
    for (const auto &size : sizes) {
        SCOPED_TRACE(size.w);
        s.view->setGeometry(0, 0, size.w, size.h);
        EXPECT_EQ(s.view->titleView()->geometry(), QRect(0, 0, size.w, 44));
        EXPECT_EQ(s.view->backBtn()->geometry(), QRect(0, 0, 44, 44));
        // Half the width, centred (to the nearest point at odd widths).
        const QRect title = s.view->lblTitle()->geometry();
        EXPECT_NEAR(title.x(), size.w / 4.0, 0.5);
        EXPECT_NEAR(title.width(), size.w / 2.0, 0.5);
        EXPECT_EQ(title.y(), 0);
        EXPECT_EQ(title.height(), 44);
        EXPECT_EQ(s.view->webView()->geometry(), QRect(0, 44, size.w, size.h - 44));
        const QRectF spinner = s.view->actView()->geometry();
        EXPECT_NEAR(spinner.center().x(), size.w / 2.0, 1.0);
        EXPECT_NEAR(spinner.center().y(), size.h / 2.0, 1.0);
        EXPECT_EQ(s.view->actView()->size(), QSize(20, 20));
        // A new frame after the page has loaded shows no spinner.
        EXPECT_FALSE(s.view->actView()->isAnimating());
    }
    EXPECT_EQ(s.view->lblTitle()->text(), QStringLiteral("Help"));
    EXPECT_EQ(s.view->lblTitle()->textColor(), QColor(Qt::white));
    EXPECT_EQ(s.view->lblTitle()->font().pixelSize(), 20);
    const QImage bar = s.view->titleView()->grab().toImage();
    EXPECT_EQ(bar.pixelColor(bar.width() - 5, 5), QColor(0, 129, 226));
}

TEST(WebPageView, PortWithNothingListeningClosesTheViewWithANotice)
{
    Shown s;
    QSignalSpy failed(s.view, &WebPageView::loadFailed);
    QSignalSpy removed(s.view, &WebPageView::removed);
    s.view->setUrl(QStringLiteral("http://127.0.0.1:%1/help.html").arg(closedPort()));
    ASSERT_TRUE(wqtest::waitUntil([&] { return removed.count() == 1; }, kLoadWait));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(s.view->isVisible());
    EXPECT_FALSE(s.view->actView()->isAnimating());
    QPointer<ToastView> toast = toastIn(s.window.get());
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->text(), L("toastNetWorkDisable"));
    EXPECT_EQ(toast->position(), int(ToastView::Center));
    EXPECT_EQ(toast->durationMs(), 1000);
    wqtest::saveScreenPicture(s.window.get(), "WebPageView-failed");
    EXPECT_TRUE(wqtest::waitUntil([&] { return toast.isNull(); }, 5s));
    // The address and title stay for the next showing.
    EXPECT_EQ(s.view->title(), QStringLiteral("Help"));
    EXPECT_TRUE(s.view->url().endsWith(QStringLiteral("/help.html")));
}

TEST(WebPageView, ServerThatNeverAnswersFailsAtTheLoadLimit)
{
    PageServer server;
    PageServer silent(true);
    ASSERT_TRUE(silent.listening());
    Shown s;
    QSignalSpy succeeded(s.view, &WebPageView::loadSucceeded);
    QSignalSpy removed(s.view, &WebPageView::removed);
    {
        // The engine up and running first, so the limit measures the page.
        LoadLimit warmUp(kGenerousLimitMs);
        s.view->setUrl(server.url("/warm-up"));
        ASSERT_TRUE(wqtest::waitUntil([&] { return succeeded.count() == 1; }, kLoadWait));
    }
    {
        LoadLimit limit(3000);
        QElapsedTimer clock;
        clock.start();
        s.view->setUrl(silent.url("/slow.html"));
        ASSERT_TRUE(wqtest::waitUntil([&] { return silent.connections > 0; }, kLoadWait));
        // While the page loads, the spinner turns.
        EXPECT_TRUE(wqtest::waitUntil([&] { return s.view->actView()->isAnimating(); }, 5s));
        EXPECT_TRUE(s.view->actView()->isVisible());
        ASSERT_TRUE(wqtest::waitUntil([&] { return removed.count() == 1; }, 30s));
        EXPECT_GE(clock.elapsed(), 3000);
        EXPECT_FALSE(s.view->actView()->isAnimating());
        QPointer<ToastView> toast = toastIn(s.window.get());
        ASSERT_TRUE(toast);
        EXPECT_EQ(toast->text(), L("toastNetWorkDisable"));
    }
    // Given a new address, the same view shows again.
    LoadLimit limit(kGenerousLimitMs);
    s.view->setUrl(server.url("/again"));
    s.view->addToWindow(s.window.get());
    ASSERT_TRUE(wqtest::waitUntil([&] { return succeeded.count() == 2; }, kLoadWait));
    EXPECT_TRUE(s.view->isVisible());
}

TEST(WebPageView, BackWalksTheHistoryThenCloses)
{
    PageServer server;
    LoadLimit limit(kGenerousLimitMs);
    Shown s;
    QSignalSpy succeeded(s.view, &WebPageView::loadSucceeded);
    QSignalSpy removed(s.view, &WebPageView::removed);
    s.view->setUrl(server.url("/first"));
    ASSERT_TRUE(wqtest::waitUntil([&] { return succeeded.count() == 1; }, kLoadWait));
    s.view->setUrl(server.url("/second"));
    ASSERT_TRUE(wqtest::waitUntil([&] { return succeeded.count() == 2; }, kLoadWait));
    EXPECT_EQ(s.view->strUrl(), server.url("/second"));

    widgetstest::mouseClick(s.view->backBtn());
    ASSERT_TRUE(wqtest::waitUntil([&] { return s.currentUrl() == server.url("/first"); }, kLoadWait));
    EXPECT_TRUE(wqtest::waitUntil([&] { return !s.view->webView()->history()->canGoBack(); }));
    EXPECT_EQ(removed.count(), 0);
    EXPECT_TRUE(s.view->isVisible());

    // The first page of the history: back closes the view.
    widgetstest::mouseClick(s.view->backBtn());
    EXPECT_EQ(removed.count(), 1);
    EXPECT_FALSE(s.view->isVisible());
}

TEST(WebPageView, BackFromATopPageGoesBackTwiceFirst)
{
    PageServer server;
    LoadLimit limit(kGenerousLimitMs);
    Shown s;
    QSignalSpy succeeded(s.view, &WebPageView::loadSucceeded);
    QSignalSpy removed(s.view, &WebPageView::removed);
    const QStringList pages { "/one", "/two", "/three", "/top/index.html" };
    for (const QString &page : pages) {
        const qsizetype before = succeeded.count();
        s.view->setUrl(server.url(page));
        ASSERT_TRUE(wqtest::waitUntil([&] { return succeeded.count() == before + 1; }, kLoadWait));
    }
    EXPECT_TRUE(s.view->strUrl().contains(QStringLiteral("top")));
    // Twice back to /two, which can still go back: once more, to /one.
    widgetstest::mouseClick(s.view->backBtn());
    ASSERT_TRUE(wqtest::waitUntil([&] { return s.currentUrl() == server.url("/one"); }, kLoadWait));
    EXPECT_EQ(removed.count(), 0);

    // From a "top" page with two pages or fewer behind it, it closes.
    s.view->setUrl(server.url("/top/again"));
    ASSERT_TRUE(wqtest::waitUntil([&] { return s.view->strUrl() == server.url("/top/again")
                                                && !s.view->actView()->isAnimating(); },
        kLoadWait));
    // History now: /one, /top/again (what followed /one was dropped).
    widgetstest::mouseClick(s.view->backBtn());
    EXPECT_EQ(removed.count(), 1);
}

TEST(WebPageView, ViewBuiltWithoutItsDelegateFollowsNothing)
{
    LoadLimit limit(kGenerousLimitMs); // the engine's own failure, not the limit
    auto window = widgetstest::phoneWindow();
    auto *view = new WebPageView(window.get());
    view->setGeometry(0, 0, widgetstest::kPhoneWidth, widgetstest::kPhoneHeight);
    view->show();
    EXPECT_FALSE(view->hasDelegate());
    QSignalSpy finished(view->webView(), &QWebEngineView::loadFinished);
    QSignalSpy removed(view, &WebPageView::removed);
    view->setUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()));
    ASSERT_TRUE(wqtest::waitUntil([&] { return finished.count() >= 1; }, kLoadWait));
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_EQ(removed.count(), 0);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(toastIn(window.get()), nullptr);
    EXPECT_TRUE(view->strUrl().isEmpty());
}
