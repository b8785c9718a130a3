/*
 * Builds the about page once in its constructor and places the parts by proportion in
 * resizeEvent(). The update button's pressed look is driven by hand: the event filter colours it
 * on a press and restores it on a release outside, while a release inside leads to clicked and so
 * to btnUpdateClick(), which restores the colours and opens the link. The link goes to the shared
 * opener when one is set, else to the desktop.
 */
#include "app/more/AboutVersionView.h"

#include "app/settings/AppVersion.h"
#include "app/settings/ClientSettings.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "platform/Log.h"

#include <QDesktopServices>
#include <QMouseEvent>

#include <algorithm>

namespace {

constexpr double kTitleBarHeight = 44;

// One opener for all pages, built empty on first use. Returning a reference lets setUrlOpener()
// replace it and btnUpdateClick() read it, without a global whose construction order would matter.
AboutVersionView::UrlOpener &opener()
{
    static AboutVersionView::UrlOpener open;
    return open;
}

} // namespace

AboutVersionView::AboutVersionView(QWidget *window) : QWidget(window)
{
    setObjectName(QStringLiteral("AboutVersionView"));
    setProperty("wqCoversWindow", true);
    fillBackground(this, Qt::white);
    const TitleBar bar = makeTitleBar(this);
    TtitleView_ = bar.bar;
    lblVersionTitle_ = bar.title;
    lblVersionTitle_->setFont(systemFontOfSize(20));
    lblVersionTitle_->setText(L("aboutApp"));
    imgIcon_ = new UIImageView(this);
    setImageNamed(imgIcon_, QStringLiteral("logo"));
    lblAppName_ = new UILabel(this);
    lblAppName_->setFont(systemFontOfSize(18));
    lblAppName_->setTextAlignment(Qt::AlignCenter);
    lblAppName_->setText(L("appName"));
    lblAppName_->setAdjustsFontSizeToFitWidth(true);
    lblAppVerNum_ = new UILabel(this);
    lblAppVerNum_->setObjectName(QStringLiteral("lblAppVerNum"));
    lblAppVerNum_->setTextAlignment(Qt::AlignCenter);
    lblAppVerNum_->setText(QStringLiteral("Ver: %1").arg(shortVersionString()));
    lblAppVerNum_->setAdjustsFontSizeToFitWidth(true);
    btnUpdate_ = new UIButton(this);
    btnUpdate_->setObjectName(QStringLiteral("btnUpdate"));
    btnUpdate_->setTitle(L("str_updateApp"));
    btnUpdate_->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    btnUpdate_->titleLabel()->setTextAlignment(Qt::AlignCenter);
    btnUpdate_->setCornerRadius(6);
    btnUpdate_->setBorder(1, Qt::gray);
    setUpdateColours(false);
    btnUpdate_->installEventFilter(this);
    btnBack_ = new UIButton(TtitleView_);
    btnBack_->setObjectName(QStringLiteral("btnBack"));
    setImageNamed(btnBack_, QStringLiteral("btnBackNormal"));
    setImageNamed(btnBack_, QStringLiteral("btnBackPressed"), UIButton::State::Highlighted);
    connect(btnBack_, &UIButton::clicked, this, [this] { btnbackClick(); });
    connect(btnUpdate_, &UIButton::clicked, this, [this] { btnUpdateClick(); });
    // Without a window the page keeps its default size, and the caller has to size it.
    if (window)
        setGeometry(window->rect());
}

AboutVersionView *AboutVersionView::showOver(QWidget *window)
{
    // The window owns the page as its parent, and the page deletes itself on the way back, so the
    // caller must not delete the returned pointer.
    auto *page = new AboutVersionView(window);
    page->show();
    page->raise();
    return page;
}

QString AboutVersionView::shortVersionString()
{
    return appShortVersionString();
}

void AboutVersionView::setUrlOpener(UrlOpener open)
{
    opener() = std::move(open);
}

void AboutVersionView::btnbackClick()
{
    hide();
    // The call comes from the clicked signal of the page's own back button, so the page has to
    // outlive the signal; hide() takes it off the screen meanwhile.
    deleteLater();
}

void AboutVersionView::btnUpdateClick()
{
    setUpdateColours(false);
    const QUrl url(QString::fromStdString(ShellConfig::current().appStoreUrl));
    platform::log::info("about", "opening the store page");
    if (opener())
        opener()(url);
    else
        QDesktopServices::openUrl(url);
}

void AboutVersionView::upDateButton1BackGroundHighlighted()
{
    setUpdateColours(true);
}

void AboutVersionView::upDateButtonBackGroundOutSideTouchUp()
{
    setUpdateColours(false);
}

void AboutVersionView::setAppVersionIcon(const QImage &icon)
{
    imgIcon_->setImage(icon);
}

void AboutVersionView::setUpdateColours(bool pressed)
{
    btnUpdate_->setTitleColor(pressed ? Qt::white : Qt::gray);
    // Both states get the same colour, so that the title follows the flag given here whichever
    // state the button is in.
    btnUpdate_->setTitleColor(pressed ? Qt::white : Qt::gray, UIButton::State::Highlighted);
    btnUpdate_->setBackgroundColor(pressed ? QColor(14, 106, 219) : QColor(Qt::white));
}

bool AboutVersionView::eventFilter(QObject *watched, QEvent *event)
{
    // The filter watches without consuming: the base class gets the event and the button still
    // handles it, which is what makes clicked arrive after a release inside.
    if (watched == btnUpdate_) {
        if (event->type() == QEvent::MouseButtonPress) {
            upDateButton1BackGroundHighlighted();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // A touch lifted outside the button opens nothing.
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // Qt sends the release to the widget that took the press even when the pointer has
            // left it, with the position in the button's own coordinates.
            if (!btnUpdate_->rect().contains(mouse->position().toPoint()))
                upDateButtonBackGroundOutSideTouchUp();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AboutVersionView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const double w = width();
    const double h = height();
    TtitleView_->setGeometry(0, 0, int(w), int(kTitleBarHeight));
    btnBack_->setGeometry(0, 0, int(kTitleBarHeight), int(kTitleBarHeight));
    lblVersionTitle_->setGeometry(int(w / 4), 0, int(w / 2), int(kTitleBarHeight));
    const double side = w / 4;
    // The logo's top is 0.4 of the height left over by the bar and the logo. On a page of 320 by
    // 568 the side is 80 and logoY is (568 - 44 - 80) * 0.4 = 177.6, so the name starts at 267,
    // the version at 307 and the button, 96 by 40, at 347.
    const double logoY = (h - kTitleBarHeight - side) * 0.4;
    imgIcon_->setGeometry(int((w - side) / 2), int(logoY), int(side), int(side));
    // The name and the version centred under the logo across the page: as
    // narrow as the logo, they shrank.
    lblAppName_->setGeometry(20, int(logoY + side + 10), int(std::max(0.0, w - 40)), 30);
    lblAppVerNum_->setGeometry(20, int(logoY + side + 50), int(std::max(0.0, w - 40)), 30);
    btnUpdate_->setGeometry(int((w - 0.3 * w) / 2), int(logoY + side + 90), int(0.3 * w), int(w / 8));
}
