// A web page shown full screen under a title bar: a 44-point bar in the
// accent colour with a back button at its left and a centred white title,
// the page below it, and a small grey spinner in the middle while a page
// loads. The back button walks back through the page history and closes
// the view when there is nothing left to go back to; a page that fails to
// load (no network, nothing listening, no answer within the load limit)
// closes it with the "toastNetWorkDisable" notice for one second. The help
// pages of the "More", configuration and recording search screens use it.
//
// Closing hides the view; its window keeps owning it, so a screen that
// holds it can give it a new address and show it again. The page runs in
// QtWebEngine: as root the process needs QTWEBENGINE_DISABLE_SANDBOX=1
// before the application object exists (the program's main sets it).
//
// Owned by its Qt parent; main thread only (QtWebEngine reports on it).
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class ActivityIndicatorView;
class QWebEngineView;
class UIButton;
class UILabel;

class WebPageView : public QWidget {
    Q_OBJECT

public:
    // The load limit for the address given to setUrl(), 6 s; one setting
    // for the whole process (tests shorten it).
    static int loadTimeoutMs();
    static void setLoadTimeoutMs(int ms);

    // A view of the main screen's size that reacts to its page: spinner,
    // address tracking, failures. Owned by the caller until it is added to
    // a window.
    static WebPageView *webPageView();
    // Builds the parts only: without webPageView() the view does not follow
    // its page (no spinner, failures close nothing).
    explicit WebPageView(QWidget *parent = nullptr);
    ~WebPageView() override;

    void setTitle(const QString &title);
    QString title() const { return title_; }
    // Stores the address and loads it, bypassing cached data.
    void setUrl(const QString &url);
    QString url() const { return url_; }
    // The address of the page being loaded, updated before each navigation.
    QString strUrl() const { return strUrl_; }

    // The back button's action.
    void btnback();
    // Into the window at the window's size, on top, shown.
    void addToWindow(QWidget *window);
    // Closes the view (hidden; its window keeps it).
    void removeFromSuperview();

    QWidget *titleView() const { return titleView_; }
    UIButton *backBtn() const { return backBtn_; }
    UILabel *lblTitle() const { return lblTitle_; }
    QWebEngineView *webView() const { return webView_; }
    ActivityIndicatorView *actView() const { return actView_; }
    bool hasDelegate() const { return delegateSet_; }

signals:
    void loadSucceeded();
    void loadFailed();
    void removed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutSubviews();
    void setDelegate();
    void webViewDidStartLoad();
    void webViewDidFinishLoad();
    bool shouldStartLoadWithRequest(const QUrl &url);
    void didFailLoadWithError();

    QString url_; // the address last given to setUrl()
    QString title_; // the title last given to setTitle()
    QWidget *titleView_; // owned (child), the title bar
    UIButton *backBtn_; // owned (child of the title bar)
    QWebEngineView *webView_; // owned (child), the page
    ActivityIndicatorView *actView_; // owned (child), grey spinner
    UILabel *lblTitle_; // owned (child of the title bar)
    QString strUrl_; // the address being loaded
    QTimer loadTimer_; // the load limit of the setUrl() request
    bool delegateSet_ = false;
    bool failureReported_ = false; // this load's failure has been handled
};
