// What the More tab tests share: the application started without an account
// and the More screen over its window (or the real tab screen after "try
// out"), clicks on the list's items, the last toast's text, pictures.
#pragma once

#include "app/account/LoginController.h"
#include "app/more/HelpViewController.h"
#include "app/more/UIHelpItemView.h"
#include "app/playback/album/GxPhotoBrowser.h"
#include "app/screenkit/MainWindow.h"
#include "app/settings/AppVersion.h"
#include "app/shell/MainTabViewController.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "platform/Dispatch.h"
#include "platform/PhotoAlbum.h"
#include "tests/app/shell/ShellFixture.h"

#include <QDir>
#include <QPointer>
#include <QTest>

namespace moretest {

// The album browser the More tab's album page opened (the page holds it as a
// plain widget: it opens it through the album hand-off).
inline GxPhotoBrowser *albumBrowser(const HelpViewController *more)
{
    return more ? qobject_cast<GxPhotoBrowser *>(more->browser()) : nullptr;
}

class MoreTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(DataBaseManager().CleanLoginInfo());
        QDir(platform::PhotoAlbum::folder()).removeRecursively();
    }
    void TearDown() override
    {
        delete more_.data();
        ShellTest::TearDown();
        MainTabViewController::attemptDealloc();
        QDir(platform::PhotoAlbum::folder()).removeRecursively();
    }

    // The application without an account, the More screen over its window.
    HelpViewController *openMore()
    {
        launch();
        MainWindow *window = delegate->window();
        more_ = new HelpViewController(window);
        more_->setGeometry(window->rect());
        more_->show();
        more_->raise();
        EXPECT_TRUE(widgetstest::waitForExposed(window));
        return more_;
    }

    // The application without an account, then "try out": the tab screen,
    // once it has chosen its first tab.
    MainTabViewController *tryOut()
    {
        MainTabViewController *tabs = launchAndTryOut();
        EXPECT_TRUE(wqtest::waitUntil([&] { return tabs && tabs->nItemIndex() != 0; }));
        return tabs;
    }

    static void click(UIHelpItemView *row) { QTest::mouseClick(row->btnAction(), Qt::LeftButton); }

    // The text of the newest toast on the window, empty when none is up.
    QString lastToast() const
    {
        const QList<ToastView *> toasts = delegate->window()->findChildren<ToastView *>();
        return toasts.isEmpty() ? QString() : toasts.last()->text();
    }

    void saveScreen(const std::string &name) { wqtest::saveScreenPicture(delegate->window(), name); }

    // The browser's Delete, then the album's question answered (look sees
    // it first, once it is in); returns once the answer has been acted on.
    void pressAlbumDelete(GxPhotoBrowser *browser, bool yes, const std::function<void(TwoButtonAlertView *)> &look = {})
    {
        const auto card = [this] {
            return delegate->window()->findChild<TwoButtonAlertView *>(QStringLiteral("AlbumDeleteAlertView"));
        };
        ASSERT_TRUE(browser->btnDelete()->isEnabled());
        QTest::mouseClick(browser->btnDelete(), Qt::LeftButton);
        TwoButtonAlertView *alert = nullptr;
        ASSERT_TRUE(wqtest::waitUntil([&] { return (alert = card()) != nullptr && alert->animation() == nullptr; }));
        if (look)
            look(alert);
        QTest::mouseClick(yes ? alert->leftBtn() : alert->rightBtn(), Qt::LeftButton);
        ASSERT_TRUE(wqtest::waitUntil([&] { return card() == nullptr; }));
        bool ran = false;
        platform::Dispatch::mainAsync([&ran] { ran = true; });
        ASSERT_TRUE(wqtest::waitUntil([&] { return ran; }));
    }

    QPointer<HelpViewController> more_;
};

} // namespace moretest
