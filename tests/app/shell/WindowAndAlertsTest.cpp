// The window as a phone screen on a desktop: every alert, notice and question
// is drawn inside it over an opaque panel and a dimmed backdrop, takes all
// input until it closes, comes one at a time and answers Return and Escape;
// the window keeps the phone's size, turns only for a screen that turns,
// and no screen shows through another; Escape goes back, Ctrl+Q quits.
#include "WQSDK/connect/FunctionTools.h"
#include "app/account/LoginAlertController.h"
#include "app/devices/UIWQNoticeAlertView.h"
#include "app/screenkit/AppExit.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Orientation.h"
#include "app/screenkit/Presenter.h"
#include "app/shell/TextAlertView.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ModalGate.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "tests/app/widgets/InputEvents.h"
#include "WQSDK/player/YUVRenderer.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QKeySequence>
#include <QOpenGLWidget>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

const QColor kMagenta(255, 0, 255);

// Magenta or magenta under a dimming layer: the screen below showing.
bool showsMagenta(QRgb p)
{
    return qRed(p) > 40 && qBlue(p) > 40 && qGreen(p) < 20 && std::abs(qRed(p) - qBlue(p)) < 12;
}

void paint(QWidget *w, const QColor &colour)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}

class WindowAndAlerts : public ::testing::Test {
protected:
    void SetUp() override
    {
        Presenter::setAnimationsEnabled(false);
        AppExit::setHandler([this](int status) { exits.push_back(status); });
        // A screen that is all magenta, with a button that has the focus.
        root = new QWidget;
        paint(root, kMagenta);
        under = new QPushButton(QStringLiteral("under"), root);
        under->setGeometry(10, 10, 300, 548);
        paint(under, kMagenta);
        under->setFlat(true);
        QObject::connect(under, &QPushButton::clicked, [this] { ++underClicks; });
        window.setRootViewController(root);
        window.show();
        ASSERT_TRUE(widgetstest::waitForExposed(&window));
        under->setFocus();
    }

    void TearDown() override
    {
        AppExit::setHandler({});
        Localization::load(QStringLiteral("en"));
    }

    // The key goes where the window's keyboard focus is, as typing does.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = window.focusWidget() ? window.focusWidget() : &window;
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    bool alertUp() { return ModalGate::current() && ModalGate::current()->isVisible(); }

    MainWindow window;
    QWidget *root = nullptr;
    QPushButton *under = nullptr;
    int underClicks = 0;
    std::vector<int> exits;
};

TEST_F(WindowAndAlerts, EveryAlertIsInsideTheWindowModalAloneAndAnswersTheKeyboard)
{
    std::vector<std::string> answers;
    QPointer<UIWQNoticeAlertView> deviceNotice;
    struct Family {
        const char *what;
        // Asks for the alert with the given message.
        std::function<void(const QString &message)> ask;
        // Return confirms (false where confirming would go out to a server).
        bool tryReturn;
    };
    const Family families[] = {
        { "question",
            [&](const QString &message) {
                auto *alert
                    = new TwoButtonAlertView(QString(), message, L("NoticeConfirmDelete"), L("NoticeCancel"));
                alert->show();
                alert->setLeftBlock([&] { answers.push_back("left"); });
                alert->setRightBlock([&] { answers.push_back("right"); });
            },
            true },
        { "notice",
            [](const QString &message) { FunctionTools::showAlertTitle(L("noticeTitleLoginFail"), message); },
            true },
        { "text notice",
            [&](const QString &message) { TextAlertView::initWithTitle(L("lblSaveNotice"), message); },
            true },
        { "device notice",
            [&](const QString &message) {
                // The list keeps one and shows it again: a second one stands
                // for another owner's.
                auto *notice = new UIWQNoticeAlertView(root);
                notice->setTitle(L("lblSaveNotice"));
                notice->setContent(message);
                notice->setTextOK(L("btnYES"), L("btnNO"), L("noticeNONotice"));
                notice->setOkBlock([&] { answers.push_back("ok"); });
                notice->setCancelBlock([&] { answers.push_back("cancel"); });
                notice->show();
            },
            true },
        { "login renewal",
            [&](const QString &) {
                LoginAlertController::showIfLoginExpired(
                    NetworkOperationResultCodeType::LoginExpired, &window);
            },
            false },
    };
    for (const char *language : { "en", "cn" }) {
        Localization::load(QString::fromLatin1(language));
        for (const Family &f : families) {
            SCOPED_TRACE(std::string(f.what) + " " + language);
            answers.clear();
            underClicks = 0;
            const QString first = L("noticePWDNeedSet");
            const QString second = L("NoticeLblDelete");
            f.ask(first);
            ASSERT_TRUE(wqtest::waitUntil([&] { return alertUp(); }));
            QPointer<QWidget> alert = ModalGate::current();

            // A child of the main window, no window of its own; nothing else
            // on the screen.
            EXPECT_EQ(alert->window(), &window);
            EXPECT_FALSE(alert->isWindow());
            for (QWidget *top : QApplication::topLevelWidgets())
                EXPECT_TRUE(top == &window || !top->isVisible()) << top->metaObject()->className();
            // The keyboard is the alert's.
            ASSERT_NE(window.focusWidget(), nullptr);
            EXPECT_TRUE(alert->isAncestorOf(window.focusWidget()) || alert == window.focusWidget());

            // Over a dimmed backdrop, on an opaque panel: the screen shows
            // dimmed at the corner and nowhere around the window's middle.
            const QImage shot = window.grab().toImage();
            wqtest::saveImage(shot, std::string("alert-") + f.what + "-" + language);
            const QRgb corner = shot.pixel(2, 2);
            EXPECT_TRUE(showsMagenta(corner) && qRed(corner) < 200) << "dimmed, not hidden, not bare";
            int through = 0;
            for (int y = 264; y <= 304; y += 4)
                for (int x = 120; x <= 200; x += 4)
                    through += showsMagenta(shot.pixel(x, y)) ? 1 : 0;
            EXPECT_EQ(through, 0) << "the screen runs through the panel";

            // Modal: neither a click nor a key reaches the screen below.
            widgetstest::mouseClick(under, QPoint(150, 20));
            QTest::keyClick(under, Qt::Key_Space);
            EXPECT_EQ(underClicks, 0);

            // One at a time: the same request again is dropped, another waits.
            f.ask(first);
            EXPECT_EQ(ModalGate::waiting(), 0);
            EXPECT_EQ(ModalGate::current(), alert.data());
            if (std::string(f.what) != "login renewal") { // one prompt at all times
                f.ask(second);
                EXPECT_EQ(ModalGate::waiting(), 1);
            }
            EXPECT_EQ(ModalGate::current(), alert.data());

            // Escape answers no (or closes) and the waiting one comes up.
            press(Qt::Key_Escape);
            ASSERT_TRUE(wqtest::waitUntil([&] { return ModalGate::current() != alert.data(); }));
            if (std::string(f.what) != "login renewal") {
                ASSERT_TRUE(wqtest::waitUntil([&] { return alertUp(); }));
                QPointer<QWidget> next = ModalGate::current();
                press(f.tryReturn ? Qt::Key_Return : Qt::Key_Escape);
                ASSERT_TRUE(wqtest::waitUntil([&] { return ModalGate::current() != next.data(); }));
            }
            ASSERT_TRUE(wqtest::waitUntil([&] { return !alertUp() && ModalGate::waiting() == 0; }));
            if (std::string(f.what) == "question") {
                EXPECT_EQ(answers, (std::vector<std::string> { "right", "left" }));
            }
            if (std::string(f.what) == "device notice") {
                EXPECT_EQ(answers, (std::vector<std::string> { "cancel", "ok" }));
            }

            // The screen takes input again once the alerts have gone.
            ASSERT_TRUE(wqtest::waitUntil([&] {
                widgetstest::mouseClick(under, QPoint(150, 20));
                return underClicks > 0;
            }));
        }
    }
}

// A screen presented over the root, with a back button; it turns when asked.
class TurningScreen : public QWidget, public RotationPolicy {
public:
    TurningScreen()
    {
        paint(this, QColor(0, 128, 0));
        // Known by its back arrow, whatever its name.
        back = new UIButton(this);
        back->setObjectName(QStringLiteral("leave"));
        setImageNamed(back, QStringLiteral("btnBackNormal"));
        back->setGeometry(0, 0, 44, 44);
    }
    bool mayRotateTo(InterfaceOrientation) const override { return mayTurn; }
    UIButton *back;
    bool mayTurn = true;
};

TEST_F(WindowAndAlerts, TheWindowKeepsThePhonesSizeAndNoScreenShowsThroughAnother)
{
    // A window manager asking for a larger window gets the phone's size.
    window.resize(640, 900);
    EXPECT_TRUE(wqtest::waitUntil([&] { return window.size() == MainWindow::kPortrait; }));
    EXPECT_EQ(window.rootStack()->geometry(), window.rect());

    // A screen without a turning policy stays upright: Ctrl+R leaves it.
    EXPECT_FALSE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    EXPECT_EQ(window.size(), MainWindow::kPortrait);

    // One that turns covers the whole window after the turn.
    auto *screen = new TurningScreen;
    Presenter::present(screen);
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    ASSERT_TRUE(wqtest::waitUntil([&] { return window.size() == MainWindow::kLandscape; }));
    EXPECT_EQ(screen->geometry(), window.rect());
    QImage shot = window.grab().toImage();
    wqtest::saveImage(shot, "window-turned");
    int through = 0;
    for (int y = 0; y < shot.height(); y += 8)
        for (int x = 0; x < shot.width(); x += 8)
            through += showsMagenta(shot.pixel(x, y)) ? 1 : 0;
    EXPECT_EQ(through, 0) << "the root shows beside the turned screen";

    // Should a window manager force a size all the same, the phone surface
    // stays at its size in the middle, on black: nothing shows beside it.
    window.setMinimumSize(0, 0);
    window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window.resize(900, 640);
    ASSERT_TRUE(wqtest::waitUntil([&] { return window.size() == QSize(900, 640); }));
    const QRect surface((900 - 568) / 2, (640 - 320) / 2, 568, 320);
    EXPECT_EQ(window.surfaceRect(), surface);
    EXPECT_EQ(window.rootStack()->geometry(), surface);
    EXPECT_EQ(screen->geometry(), surface);
    shot = window.grab().toImage();
    wqtest::saveImage(shot, "window-forced-larger");
    int outside = 0;
    for (int y = 0; y < shot.height(); y += 8)
        for (int x = 0; x < shot.width(); x += 8)
            if (!surface.contains(x, y))
                outside += shot.pixel(x, y) == qRgb(0, 0, 0) ? 0 : 1;
    EXPECT_EQ(outside, 0) << "something is drawn beside the phone surface";
    window.setPhoneSize(MainWindow::kLandscape);
    EXPECT_EQ(window.size(), MainWindow::kLandscape);

    // Escape leaves full screen first: the turned window turns upright;
    // upright, it is the back button of the presented screen.
    int backs = 0;
    QObject::connect(screen->back, &QAbstractButton::clicked, [&] { ++backs; });
    screen->setFocus();
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_EQ(window.size(), MainWindow::kPortrait);
    EXPECT_EQ(backs, 0);
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_EQ(backs, 1);
    // A turned screen that may not turn back now (a live view recording)
    // keeps its back button on Escape.
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Landscape));
    screen->mayTurn = false;
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_EQ(window.size(), MainWindow::kLandscape);
    EXPECT_EQ(backs, 2);
    screen->mayTurn = true;
    // Not while an alert is up: Escape is the alert's then.
    auto *alert = new TwoButtonAlertView(QString(), L("noticeMsgStopAndback"), L("btnYES"), L("btnNO"));
    alert->show();
    ASSERT_TRUE(wqtest::waitUntil([&] { return alertUp(); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !ModalGate::current(); }));
    EXPECT_EQ(backs, 2);
    EXPECT_EQ(window.size(), MainWindow::kLandscape);
    Presenter::dismiss(screen);
    ASSERT_TRUE(Orientation::rotateTo(InterfaceOrientation::Portrait));
}

TEST_F(WindowAndAlerts, EscapeIsTheBackArrowOnTopOneLevelAtATime)
{
    // The root's own arrow; a panel laid over the root (not presented) with
    // its arrow; inside the panel a page below its bar, with an arrow of its
    // own, which leaves the panel's uncovered.
    std::vector<std::string> backs;
    const auto arrow = [&](QWidget *parent, const char *name, const char *image, QWidget *closes) {
        auto *b = new UIButton(parent);
        b->setObjectName(QLatin1String(name));
        if (image)
            setImageNamed(b, QLatin1String(image));
        b->setGeometry(0, 0, 44, 44);
        QObject::connect(b, &QAbstractButton::clicked, [&backs, name, closes] {
            backs.push_back(name);
            if (closes)
                closes->hide();
        });
        return b;
    };
    UIButton *rootBack = arrow(root, "btnBack", nullptr, nullptr);
    rootBack->show();
    auto *panel = new QWidget(root);
    panel->setGeometry(root->rect());
    paint(panel, Qt::white);
    UIButton *panelBack = arrow(panel, "btnPanelBack", "btnBackNormal", panel);
    auto *page = new QWidget(panel);
    page->setGeometry(0, 44, 320, 400);
    paint(page, Qt::gray);
    arrow(page, "leave", "btnBackNormal", page);
    // A tab of the panel whose name ends in "Back" is no back button.
    arrow(panel, "btnTabPlayBack", "tab_video_normal.png", nullptr)->move(0, 500);
    panel->show();
    page->show();
    under->setFocus();

    press(Qt::Key_Escape);
    EXPECT_EQ(backs, (std::vector<std::string> { "leave" }));
    EXPECT_FALSE(page->isVisible());
    EXPECT_TRUE(panel->isVisible());
    press(Qt::Key_Escape);
    EXPECT_EQ(backs, (std::vector<std::string> { "leave", "btnPanelBack" }));
    EXPECT_FALSE(panel->isVisible());
    press(Qt::Key_Escape);
    EXPECT_EQ(backs, (std::vector<std::string> { "leave", "btnPanelBack", "btnBack" }));

    // A greyed arrow on top (a panel busy) holds the levels below it.
    panel->show();
    panelBack->setEnabled(false);
    press(Qt::Key_Escape);
    EXPECT_EQ(backs.size(), 3u);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(underClicks, 0);
}

TEST_F(WindowAndAlerts, CtrlQEndsTheProgram)
{
    QShortcut *quit = nullptr;
    for (QShortcut *s : window.findChildren<QShortcut *>())
        if (s->key() == QKeySequence(QStringLiteral("Ctrl+Q")))
            quit = s;
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->context(), Qt::WindowShortcut);
    emit quit->activated();
    ASSERT_TRUE(wqtest::waitUntil([&] { return !exits.empty(); }));
    EXPECT_EQ(exits, (std::vector<int> { 0 }));
}

TEST_F(WindowAndAlerts, AFirstGLViewLeavesTheWindowItsNativeWindow)
{
    if (!es2ContextPossible())
        GTEST_SKIP() << "no GL context here: no GL view is ever made";
    const WId before = window.winId();
    auto *gl = new QOpenGLWidget(root);
    gl->setFormat(es2WidgetFormat());
    gl->setGeometry(0, 0, 100, 100);
    gl->show();
    ASSERT_TRUE(wqtest::waitUntil([&] { return gl->isValid(); }));
    EXPECT_EQ(window.winId(), before) << "the window was made again for its first GL view";
    delete gl;
}

TEST_F(WindowAndAlerts, TheExitHidesEveryPictureBeforeTheWindowShrinks)
{
    auto *picture = new YUVRenderer(root);
    picture->setGeometry(0, 100, 320, 180);
    picture->show();
    // Whether a picture still shows at the first step of the shrink.
    struct ShrinkWatch : QObject {
        QWidget *picture = nullptr;
        std::optional<bool> shownAtShrink;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Resize && !shownAtShrink
                && static_cast<QResizeEvent *>(e)->size().width() < MainWindow::kPortrait.width())
                shownAtShrink = picture->isVisible();
            return false;
        }
    } watch;
    watch.picture = picture;
    window.installEventFilter(&watch);
    Presenter::setAnimationsEnabled(true);
    AppExit::exitApplication(0);
    const bool ended = wqtest::waitUntil([&] { return !exits.empty(); });
    Presenter::setAnimationsEnabled(false);
    window.removeEventFilter(&watch);
    ASSERT_TRUE(ended);
    EXPECT_EQ(exits, (std::vector<int> { 0 }));
    ASSERT_TRUE(watch.shownAtShrink.has_value()) << "the window did not shrink";
    EXPECT_FALSE(*watch.shownAtShrink) << "a picture showed while the window shrank";
}

} // namespace
