// The about page: the application's logo, name and version ("Ver: x") and a
// button that opens the application's page in the store (the link is the
// setting "appStoreUrl"). Added over the whole window, it removes itself
// when the user goes back. Opening a link goes through a replaceable opener,
// so tests record the address instead of starting a browser. Main thread
// only.
#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <functional>

class UIButton;
class UIImageView;
class UILabel;

class AboutVersionView : public QWidget {
    Q_OBJECT

public:
    using UrlOpener = std::function<void(const QUrl &)>;

    // The page over the whole of the window (the parent).
    explicit AboutVersionView(QWidget *window);
    // The More tab's entry point: a new page over the window, shown.
    static AboutVersionView *showOver(QWidget *window);

    // The build's short version string.
    static QString shortVersionString();
    // An empty opener restores the system's (QDesktopServices).
    static void setUrlOpener(UrlOpener opener);

    void btnbackClick();
    void btnUpdateClick();
    void upDateButton1BackGroundHighlighted();
    void upDateButtonBackGroundOutSideTouchUp();
    // Replaces the logo's picture.
    void setAppVersionIcon(const QImage &icon);

    QWidget *TtitleView() const { return TtitleView_; }
    UIButton *btnBack() const { return btnBack_; }
    UILabel *lblVersionTitle() const { return lblVersionTitle_; }
    UIImageView *imgIcon() const { return imgIcon_; }
    UILabel *lblAppName() const { return lblAppName_; }
    UILabel *lblAppVerNum() const { return lblAppVerNum_; }
    UIButton *btnUpdate() const { return btnUpdate_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpdateColours(bool pressed);

    QWidget *TtitleView_;
    UIButton *btnBack_;
    UILabel *lblVersionTitle_;
    UIImageView *imgIcon_;
    UILabel *lblAppName_;
    UILabel *lblAppVerNum_;
    UIButton *btnUpdate_;
};
