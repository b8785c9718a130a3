// The modal layers (the alert's dimming view, the pop-up menu's overlay, the
// bottom selector's backdrop) hold back the keyboard as well as the mouse:
// a focused button under them takes neither Space nor Enter, the layer's
// own widgets still take input, and the button answers again once the
// layer has gone.
#include "app/widgets/BottomPopSelectView.h"
#include "app/widgets/InputGuard.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIWQMenu.h"
#include "app/widgets/ViewLayout.h"

#include "InputEvents.h"
#include "WidgetTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QAbstractAnimation>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

#include <functional>

namespace {

void finish(QAbstractAnimation *animation)
{
    if (animation)
        animation->setCurrentTime(animation->totalDuration());
}

} // namespace

TEST(ModalLayers, KeepTheKeyboardFromTheViewsBelow)
{
    struct Case {
        const char *what;
        // Opens the layer over the window; returns a widget of the layer
        // that must still take input.
        std::function<QWidget *(QWidget *window)> open;
        std::function<void(QWidget *window)> close;
    };
    QPointer<TwoButtonAlertView> alert;
    QObject target;
    const Case cases[] = {
        { "alert",
            [&](QWidget *window) -> QWidget * {
                alert = new TwoButtonAlertView(QStringLiteral("Delete"), QStringLiteral("Delete the device?"),
                    QStringLiteral("No"), QStringLiteral("Yes"));
                alert->show(window);
                finish(alert->animation());
                return alert->rightBtn();
            },
            [&](QWidget *) {
                alert->dismissAlert();
                finish(alert->animation());
            } },
        { "menu",
            [&](QWidget *window) -> QWidget * {
                UIWQMenu::showMenuInView(window, QRectF(90, 300, 20, 30),
                    { UIWQMenuItem::menuItem(QStringLiteral("Edit"), QImage(), &target, 0, [](UIWQMenuItem &) {}) },
                    0);
                UIWQMenuView *view = UIWQMenu::sharedMenu()->menuView();
                finish(view->animation());
                return view->contentView()->entries.at(0)->button;
            },
            [](QWidget *) { UIWQMenu::dismissMenu(); } },
        { "bottom selector",
            [](QWidget *window) -> QWidget * {
                BottomPoper::showPopWithButtonTitles(
                    window, { QStringLiteral("Take"), QStringLiteral("Cancel") }, {}, [](int32_t) {});
                finish(BottomPoper::runningAnimation());
                return BottomPopSelectView::share();
            },
            [](QWidget *window) {
                BottomPoper::disMissPopSelectView(window);
                finish(BottomPoper::runningAnimation());
            } },
    };
    ViewLayout::setScreenSize(QSizeF(widgetstest::kPhoneWidth, widgetstest::kPhoneHeight));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto window = widgetstest::phoneWindow();
        auto *behind = new QPushButton(QStringLiteral("Behind"), window.get());
        behind->setGeometry(20, 20, 120, 40);
        behind->setAutoDefault(true); // Enter presses it too
        behind->show();
        int presses = 0;
        QObject::connect(behind, &QPushButton::clicked, [&presses] { ++presses; });
        window->activateWindow();
        ASSERT_TRUE(widgetstest::waitForExposed(window.get()));
        // Other test programs share the display and may take the activation;
        // ask for it back while waiting for the focus.
        ASSERT_TRUE(wqtest::waitUntil([&] {
            if (!window->isActiveWindow())
                window->activateWindow();
            behind->setFocus();
            return behind->hasFocus();
        }));
        QTest::keyClick(behind, Qt::Key_Space);
        ASSERT_EQ(presses, 1); // it does take keys without a layer

        QWidget *own = c.open(window.get());
        ASSERT_NE(own, nullptr);
        // The layer takes no focus from it (unless another program took the
        // window's activation meanwhile), yet it takes nothing.
        for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter })
            QTest::keyClick(behind, key);
        QTest::mouseClick(behind, Qt::LeftButton);
        EXPECT_EQ(presses, 1);
        EXPECT_TRUE(InputGuard::blocks(behind));
        EXPECT_FALSE(InputGuard::blocks(own));

        c.close(window.get());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::keyClick(behind, Qt::Key_Space);
        EXPECT_EQ(presses, 2);
    }
    ViewLayout::setScreenSize(QSizeF());
}
