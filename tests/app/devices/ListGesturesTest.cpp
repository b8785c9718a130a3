// What the device list's gestures mean: a press held still for a second is
// a long press (the edit list), a press that moves is a drag (scrolling or
// the pull-to-search), never both; the release that ends a long press taps
// nothing; a tap on an edit-list row selects it; and the rows stay where the
// user left them when the list is shown again.
#include "app/devices/DeviceListWidgets.h"
#include "app/devices/PullToSearch.h"
#include "app/devices/ServerListEditView.h"
#include "app/devices/ServerListViewController.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "platform/Dispatch.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/app/widgets/InputEvents.h"

#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// A list of buttons in the pull area, as the device list's rows hold them.
struct ButtonList {
    ButtonList()
    {
        area.resize(320, 300);
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        for (int i = 0; i < 10; ++i) {
            auto *b = new QPushButton(QString::number(i));
            b->setFixedHeight(60);
            QObject::connect(b, &QPushButton::clicked, [this, i] { clicked.push_back(i); });
            layout->addWidget(b);
            buttons.push_back(b);
        }
        area.setWidgetResizable(true);
        area.setWidget(content);
        area.onLongPress = [this] { ++longPresses; };
        area.onWillBeginDragging = [this] { ++drags; };
        area.show();
    }
    PullScrollArea area;
    std::vector<QPushButton *> buttons;
    std::vector<int> clicked;
    int longPresses = 0;
    int drags = 0;
};

TEST(PullScrollAreaGestures, APressIsATapALongPressOrADragAndNeverTwoOfThem)
{
    struct Case {
        const char *what;
        QPoint move; // from the press, before the second passes
        bool stillPending;
        bool drag;
    } cases[] = {
        { "held still", { 0, 0 }, true, false },
        { "a tremor within the slop", { 2, -3 }, true, false },
        { "moved sideways", { 12, 0 }, false, false },
        { "moved down: a drag", { 0, 12 }, false, true },
        { "moved up: a drag", { 0, -12 }, false, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ButtonList list;
        QPushButton *b = list.buttons[1];
        const QPoint at = b->rect().center();
        widgetstest::mousePress(b, at);
        widgetstest::mouseMove(b, at + c.move);
        EXPECT_EQ(list.area.isLongPressPending(), c.stillPending);
        EXPECT_EQ(list.drags, c.drag ? 1 : 0);
        if (c.stillPending) {
            // The second passes: a long press, and its release clicks
            // nothing.
            ASSERT_TRUE(wqtest::waitUntil([&] { return list.longPresses == 1; }, 5s));
            widgetstest::mouseMove(b, at + QPoint(0, 30));
            EXPECT_EQ(list.drags, 0);
            widgetstest::mouseRelease(b, at);
            EXPECT_TRUE(list.clicked.empty());
            EXPECT_FALSE(b->isDown());
        } else {
            // No long press comes of it whatever the time it lasts.
            list.area.fireLongPress();
            EXPECT_EQ(list.longPresses, 0);
            widgetstest::mouseRelease(b, at + c.move);
            // Sideways is still a tap within the button; a drag is none.
            EXPECT_EQ(list.clicked.size(), c.drag ? 0u : 1u);
        }
        // The next plain tap is a tap.
        list.clicked.clear();
        widgetstest::mouseClick(list.buttons[2]);
        EXPECT_EQ(list.clicked, std::vector<int> { 2 });
        EXPECT_EQ(list.longPresses, c.stillPending ? 1 : 0);
    }
}

WQDevice stored(int32_t id)
{
    WQDevice d;
    d.setDevID(id);
    d.strName = "Camera " + std::to_string(id);
    d.strServer = std::string("10.0.0.9");
    d.nPort = 1;
    d.strUsername = std::string("admin");
    d.strPassword = std::string("pw");
    return d;
}

class ListGestures : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(DataBaseManager().CleanLoginInfo());
        ServerListViewController::setNetworkCheck([] { return false; }); // a tap logs in to nothing
        launch();
    }
    void TearDown() override
    {
        screen.reset();
        platform::Dispatch::waitForIdle(10s);
        ServerListViewController::setNetworkCheck({});
        ShellTest::TearDown();
    }
    void open(int devices)
    {
        DataBaseManager db;
        for (int i = 0; i < devices; ++i)
            ASSERT_TRUE(db.addLoginInfo(stored(10001 + i)));
        delegate->_isToLoadDeviceList = true;
        screen = std::make_unique<ServerListViewController>();
        screen->SetFrameRect(QRect(0, 0, 320, 500));
        screen->InitSurfaceSite(QRect(0, 0, 320, 500));
        screen->show();
    }
    std::unique_ptr<ServerListViewController> screen;
};

TEST_F(ListGestures, ASlowPullSearchesAndAHeldPressOpensTheEditList)
{
    open(3);
    QWidget *row = screen->rows().front();
    const QPoint at(row->width() / 2, 20);
    // A pull: the finger moves before the second is up.
    widgetstest::mousePress(row, at);
    for (int dy = 10; dy <= 80; dy += 10)
        widgetstest::mouseMove(row, at + QPoint(0, dy));
    EXPECT_FALSE(screen->pullTable()->isLongPressPending());
    screen->pullTable()->fireLongPress(); // however long it lasted
    widgetstest::mouseRelease(row, at + QPoint(0, 80));
    EXPECT_TRUE(screen->model()->isSearching.load());
    EXPECT_EQ(screen->m_nListMode(), ServerListViewController::Normal);
    screen->stopSearch();

    // Held still on a row: the edit list, and the release taps no row
    // (where the finger is: the row may have been made again meanwhile).
    row = screen->rows().front();
    QWidget *viewport = screen->pullTable()->viewport();
    const QPoint onViewport = row->mapTo(viewport, at);
    delegate->_nListViewPosition = 2;
    widgetstest::mousePress(row, at);
    ASSERT_TRUE(wqtest::waitUntil([&] { return screen->m_nListMode() == ServerListViewController::Edit; }, 5s));
    widgetstest::mouseRelease(viewport, onViewport);
    EXPECT_FALSE(screen->loginActivityView() && screen->loginActivityView()->isVisible());
    EXPECT_EQ(delegate->_nListViewPosition, 2); // no row was opened
    ASSERT_NE(screen->editView(), nullptr);
    EXPECT_TRUE(screen->editView()->view->isVisible());

    // A tap on a row's name selects it; another clears it.
    ServerListEditView &edit = *screen->editView();
    ASSERT_EQ(edit.rows.size(), 3u);
    for (bool selected : { true, false }) {
        widgetstest::mouseClick(edit.rows[1]->lblInfo());
        EXPECT_EQ(screen->model()->serverList()[1]->isSelect, selected);
        EXPECT_EQ(imageNameOf(edit.rows[1]->btnSelect()),
            selected ? QStringLiteral("btn_signal_checked.png") : QStringLiteral("btn_signal_uncheck.png"));
        EXPECT_EQ(edit.btnDeleteSelect->isEnabled(), selected);
    }
}

TEST_F(ListGestures, RowsStayWhereTheUserLeftThemWhenTheListComesBack)
{
    open(12);
    QScrollBar *bar = screen->serverListView()->verticalScrollBar();
    ASSERT_TRUE(wqtest::waitUntil([&] { return bar->maximum() > 300; }));
    bar->setValue(250);
    const QPoint probe(160, 200);
    QWidget *viewport = screen->serverListView()->viewport();
    const auto rowAt = [&] {
        QWidget *under = viewport->childAt(probe);
        while (under && !under->property("row").isValid())
            under = under->parentWidget();
        return under ? under->property("row") : QVariant();
    };
    const QVariant before = rowAt();
    ASSERT_TRUE(before.isValid());
    EXPECT_GT(before.toInt(), 0);
    // Another screen came and went; the list's workers answered meanwhile.
    screen->viewWillDisappear();
    delegate->_isToLoadDeviceList = true;
    screen->viewDidAppear();
    screen->reloadTable();
    EXPECT_EQ(bar->value(), 250);
    EXPECT_EQ(rowAt(), before);
    // And after the events the reload left behind.
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 250);
}

} // namespace
