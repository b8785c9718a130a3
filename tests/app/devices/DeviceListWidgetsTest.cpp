// The device list's small views: the notice dialog, the badge button, the
// empty and edit-list cells, the add-device chooser's container, and the
// search animations with their sound.
#include "WQSDK/connect/WQDevice.h"
#include "app/devices/DeviceListWidgets.h"
#include "app/devices/SearchAnimations.h"
#include "app/devices/UIWQNoticeAlertView.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/SoundEffect.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewLayout.h"
#include "tests/app/widgets/InputEvents.h"
#include "tests/app/widgets/WidgetTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <cmath>

namespace {

// Widgets sit on whole pixels while the expected frames are computed in fractions, such as the
// notice box's left edge at (375 - 250) / 2 = 62.5. Rounding the expectation lets a test write the
// formula itself.
void expectRect(const QRect &actual, const QRectF &expected)
{
    EXPECT_EQ(actual, expected.toRect());
}

// The texts are looked up when this runs, so the wanted language has to be loaded before the call.
void setUpNotice(UIWQNoticeAlertView &notice)
{
    notice.setTitle(L("lblSaveNotice"));
    notice.setContent(L("noticePWDNeedSet"));
    notice.setTextOK(L("btnYES"), L("btnNO"), L("noticeNONotice"));
}

} // namespace

TEST(NoticeAlertView, AnswersCloseBeforeTheirBlocksAndTheCheckStaysUp)
{
    Localization::load(QStringLiteral("en"));
    auto window = widgetstest::phoneWindow();
    auto *notice = new UIWQNoticeAlertView(window.get());
    setUpNotice(*notice);

    // The blocks note whether the notice was still visible when they ran. The plain words "ok" and
    // "cancel" therefore prove that it closed first, and "check" that it was still up.
    std::vector<std::string> ran;
    notice->setOkBlock([&] { ran.push_back(notice->isVisible() ? "ok while up" : "ok"); });
    notice->setCancelBlock([&] { ran.push_back(notice->isVisible() ? "cancel while up" : "cancel"); });
    notice->setCheckBlock([&] { ran.push_back(notice->isVisible() ? "check" : "check after close"); });

    notice->showIn(window.get());
    ASSERT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->geometry(), window->rect());
    // Box: min(0.8 w, 250) wide, 200 high, centred, 50 above the middle.
    expectRect(notice->vContainerView()->geometry(), QRectF((375 - 250) / 2.0, (667 - 200) / 2.0 - 50, 250, 200));
    EXPECT_FALSE(notice->ibtnCheck()->isVisible()); // nothing shows it

    // Called directly because the check button is hidden and a user could not click it.
    notice->onCheckClick();
    QTest::mouseClick(notice->btnOK(), Qt::LeftButton);
    // The same notice can be shown again after an answer, and its blocks are still in place.
    notice->showIn(window.get());
    QTest::mouseClick(notice->btnCancel(), Qt::LeftButton);
    EXPECT_EQ(ran, (std::vector<std::string> { "check", "ok", "cancel" }));
    EXPECT_FALSE(notice->isVisible());

    // Without blocks the answers only close it.
    notice->setOkBlock({});
    notice->showIn(window.get());
    QTest::mouseClick(notice->btnOK(), Qt::LeftButton);
    EXPECT_FALSE(notice->isVisible());
}

TEST(NoticeAlertView, HoldsBackTheKeyboardFromTheScreenBelow)
{
    auto window = widgetstest::phoneWindow();
    auto *behind = new UIButton(window.get());
    behind->setGeometry(10, 10, 100, 40);
    behind->setFocusPolicy(Qt::StrongFocus);
    int pressed = 0;
    QObject::connect(behind, &UIButton::clicked, [&] { ++pressed; });
    // A widget receives the keyboard focus only in an active window. The button gets it before the
    // notice appears, so it would react to the keys if nothing held them back.
    window->activateWindow();
    behind->setFocus();

    auto *notice = new UIWQNoticeAlertView(window.get());
    notice->showIn(window.get());
    // Keys are sent both to the button and to the window, so neither way around the notice presses
    // the button.
    for (QWidget *target : { static_cast<QWidget *>(behind), window.get() }) {
        QTest::keyClick(target, Qt::Key_Space);
        QTest::keyClick(target, Qt::Key_Return);
    }
    EXPECT_EQ(pressed, 0);

    notice->dismiss();
    // The same key now presses the button once, which shows that the zero above came from the
    // notice and not from a button deaf to Space.
    behind->setFocus();
    QTest::keyClick(behind, Qt::Key_Space);
    EXPECT_EQ(pressed, 1);
}

TEST(NoticeAlertView, CheckPicturesTheOppositeOfTheStoredState)
{
    UIWQNoticeAlertView notice;
    EXPECT_EQ(imageNameOf(notice.ibtnCheck()), QStringLiteral("net_uncheck.png"));
    notice.setIsCheck(true);
    EXPECT_TRUE(notice.isCheck());
    // True gives the same picture as a fresh notice, so this step alone would not show a change;
    // setting false afterwards does.
    EXPECT_EQ(imageNameOf(notice.ibtnCheck()), QStringLiteral("net_uncheck.png"));
    notice.setIsCheck(false);
    EXPECT_EQ(imageNameOf(notice.ibtnCheck()), QStringLiteral("net_checked.png"));
}

TEST(NoticeAlertView, LandsOnTheTopmostPresentedScreen)
{
    auto window = widgetstest::phoneWindow();
    // Declared after the window and so destroyed before it, which takes the dialog out of the
    // window's children. In the other order the window would delete an object that lives on the
    // stack. The notice becomes a child of the dialog and goes with it.
    QDialog presented(window.get());
    presented.setModal(true);
    presented.resize(300, 400);
    presented.open();
    // The notice picks its parent when it is shown, so the dialog must already be the active modal
    // widget by then.
    ASSERT_TRUE(wqtest::waitUntil([&] { return QApplication::activeModalWidget() == &presented; }));

    auto *notice = new UIWQNoticeAlertView;
    notice->show();
    EXPECT_EQ(notice->parentWidget(), &presented);
    EXPECT_EQ(notice->geometry(), presented.rect());
    presented.close();
}

TEST(NoticeAlertView, PicturesInEachLanguage)
{
    for (const char *language : { "en", "cn" }) {
        ASSERT_TRUE(Localization::load(QString::fromLatin1(language)));
        // Window and notice are built anew in each round, after the language is loaded.
        auto window = widgetstest::phoneWindow();
        auto *notice = new UIWQNoticeAlertView(window.get());
        setUpNotice(*notice);
        notice->setIsCheck(true);
        notice->showIn(window.get());
        EXPECT_FALSE(wqtest::saveScreenPicture(window.get(), std::string("device-notice-") + language).empty());
    }
    Localization::load(QStringLiteral("en"));
}

TEST(BedgeButton, BadgeVisibilityByOriginAndLayout)
{
    auto window = widgetstest::phoneWindow();
    auto *fromCode = new BedgeButton(window.get());
    // The second argument marks a button that comes from a layout. Its badge starts hidden, while
    // a button made in code starts with the badge showing; the setter overrides either start.
    auto *fromLayout = new BedgeButton(window.get(), true);
    fromCode->setGeometry(0, 0, 100, 40);
    fromLayout->setGeometry(0, 50, 100, 40);
    fromCode->show();
    fromLayout->show();
    EXPECT_TRUE(fromCode->lblbedge()->isVisible());
    EXPECT_FALSE(fromLayout->lblbedge()->isVisible());
    fromLayout->setIsShowBedge(true);
    EXPECT_TRUE(fromLayout->lblbedge()->isVisible());
    fromCode->setIsShowBedge(false);
    EXPECT_FALSE(fromCode->lblbedge()->isVisible());

    // A square image of 45 % of the height, centred, 2 down; badge 8 x 8 at
    // 4 points left of the image's right edge, at the top; the title across
    // the whole width under the image.
    fromCode->layoutIfNeeded();
    // For 100 x 40 the image side is 0.45 * 40 = 18 and its left edge (100 - 18) / 2 = 41. It ends
    // at 59, so the badge starts at 55. The title begins one below the image, at 2 + 18 + 1 = 21,
    // and fills the remaining 19.
    EXPECT_EQ(fromCode->imageFrame(), QRectF(41, 2, 18, 18));
    EXPECT_EQ(fromCode->bedgeFrame(), QRectF(55, 0, 8, 8));
    EXPECT_EQ(fromCode->titleFrame(), QRectF(0, 21, 100, 19));
}

TEST(DeviceListCells, EmptyCellButtonsAndEditRows)
{
    Localization::load(QStringLiteral("en"));
    ViewLayout::setScreenSize(QSizeF(widgetstest::kPhoneWidth, widgetstest::kPhoneHeight));
    auto window = widgetstest::phoneWindow();
    auto *empty = new DeviceEmptyTableViewCell(window.get());
    empty->setGeometry(0, 0, 375, 300);
    empty->show();
    // Both buttons keep 20 free on each side: 375 - 40 = 335 wide.
    const double w = ViewLayout::screenwidth() - 40;
    expectRect(empty->btnSmartLink()->geometry(), QRectF(20, 75, w, 50));
    expectRect(empty->btnManualLink()->geometry(), QRectF(20, 150, w, 50));
    EXPECT_EQ(empty->btnSmartLink()->titleForState(UIButton::State::Normal), L("lblSmartLinkConfig"));
    EXPECT_EQ(empty->btnManualLink()->titleForState(UIButton::State::Normal), L("lblIDAdd"));

    struct Case {
        const char *name;
        bool selected;
        QString shown;
        const char *image;
    };
    const Case cases[] = {
        { "Front door", true, QStringLiteral("Front door"), "btn_signal_checked.png" },
        { "", false, QStringLiteral("31415"), "btn_signal_uncheck.png" },
    };
    for (const Case &c : cases) {
        WQDevice device;
        device.setDevID(31415);
        device.strName = c.name;
        device.isSelect = c.selected;
        // The row lives on the stack for one round and leaves the window when it is destroyed, so
        // the picture taken after the loop holds the empty cell alone. Without a name the row
        // shows the device ID, here 31415.
        DeviceDeleteTableViewCell row(window.get());
        row.setLoginInfo(device);
        // Half of the height 60 is 30, the lower end of the select box's range. The box then
        // starts at 375 - 15 - 30 = 330 and is centred at (60 - 30) / 2 = 15.
        row.setGeometry(0, 0, 375, 60);
        row.show();
        EXPECT_EQ(row.lblInfo()->text(), c.shown);
        EXPECT_EQ(imageNameOf(row.btnSelect()), QString::fromLatin1(c.image));
        // Select box: side 0.5 h within 30 ... 50, 15 from the right.
        expectRect(row.btnSelect()->geometry(), QRectF(375 - 15 - 30, 15, 30, 30));
    }
    EXPECT_FALSE(wqtest::saveScreenPicture(window.get(), "device-empty-cell-en").empty());

    ASSERT_TRUE(Localization::load(QStringLiteral("cn")));
    // Replaced and not just redrawn, so that the new cell takes its titles in the language just
    // loaded.
    delete empty;
    empty = new DeviceEmptyTableViewCell(window.get());
    empty->setGeometry(0, 0, 375, 300);
    empty->show();
    EXPECT_FALSE(wqtest::saveScreenPicture(window.get(), "device-empty-cell-cn").empty());
    Localization::load(QStringLiteral("en"));
}

TEST(AddSetupViewContainer, ATouchNoButtonTookClosesIt)
{
    auto window = widgetstest::phoneWindow();
    auto *container = new AddSetupViewContainer(window.get());
    container->setGeometry(window->rect());
    auto *button = new UIButton(container);
    button->setGeometry(100, 100, 80, 40);
    int clicks = 0;
    QObject::connect(button, &UIButton::clicked, [&] { ++clicks; });
    container->show();

    // The button uses up this click, so the container behind it must not take it as a touch of its
    // own and close.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(container->isVisible());

    // The point (10, 10) lies outside the button, which starts at (100, 100), so the press and
    // release reach the container itself.
    widgetstest::mousePress(container, QPoint(10, 10));
    widgetstest::mouseRelease(container, QPoint(10, 10));
    EXPECT_FALSE(container->isVisible());
}

TEST(SoundEffect, ReadsOnlySixteenBitPcmWav)
{
    QFile file(QStringLiteral(":/sounds/radar_searching.wav"));
    ASSERT_TRUE(SoundEffect::named(QStringLiteral("radar_searching.wav")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    QByteArray pcm;
    int rate = 0;
    int channels = 0;
    ASSERT_TRUE(readPcmWav(wav, pcm, rate, channels));
    EXPECT_EQ(rate, 8000);
    EXPECT_EQ(channels, 1);
    // 8000 samples of one channel at two bytes each.
    EXPECT_EQ(pcm.size(), 16000); // one second

    QByteArray eightBit = wav;
    eightBit[34] = 8; // bits per sample
    // The size is stored low byte first. The real 16000 has zeros in its two upper bytes, so
    // setting both lower bytes to 0xff claims 65535 bytes, far more than follow.
    QByteArray lyingSize = wav;
    lyingSize[40] = char(0xff); // data chunk longer than the file
    lyingSize[41] = char(0xff);
    // The cut at 30 bytes ends before the bits-per-sample field at 34, and the last two inputs do
    // not even hold a full header. Each must be refused without reading past its end.
    for (const QByteArray &bad : { eightBit, lyingSize, wav.left(30), QByteArray("RIFF"), QByteArray() })
        EXPECT_FALSE(readPcmWav(bad, pcm, rate, channels)) << bad.size();
    EXPECT_FALSE(SoundEffect::named(QStringLiteral("no-such-sound.wav")));
}

TEST(RadarScan, TurnsOnTheTimerWithOneLoopingSoundThatRestartsAfterStop)
{
    auto window = widgetstest::phoneWindow();
    auto *radar = new UIRadarScan(window.get());
    radar->setGeometry(50, 100, 200, 200);
    radar->show();
    EXPECT_EQ(radar->ivCenterWheel()->geometry(), QRect(0, 0, 200, 200));

    radar->startAnimation();
    // Kept only to compare identities: a second start while running must reuse this timer and this
    // sound and not add another pair. After the stop below the radar gives null for both, and
    // these pointers are not used again.
    const QTimer *link = radar->link();
    const SoundEffect *sound = radar->sound();
    ASSERT_NE(link, nullptr);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(link->interval(), UIRadarScan::kTickMs);
    radar->startAnimation(QPointF(3, 4));
    EXPECT_EQ(radar->link(), link);
    EXPECT_EQ(radar->sound(), sound);
    EXPECT_TRUE(sound->isPlaying());

    // The ping loops: more rounds than one are queued as the output plays.
    ASSERT_TRUE(wqtest::waitUntil([&] { return radar->sound()->roundsQueued() >= 3; }, std::chrono::seconds(10)));
    EXPECT_GT(radar->sound()->bytesPlayed(), 0u);

    // The wheel turns a 300th of a turn a tick.
    radar->stopAnimation();
    EXPECT_EQ(radar->link(), nullptr);
    EXPECT_EQ(radar->sound(), nullptr);
    EXPECT_EQ(radar->ivCenterWheel()->angle(), 0.0);
    // With the timer stopped, the ticks are made by hand and their number is exact: 75 of 300 is a
    // quarter turn, or pi / 2. The tolerance absorbs the rounding of the repeated additions.
    for (int i = 0; i < 75; ++i)
        radar->update();
    EXPECT_NEAR(radar->ivCenterWheel()->angle(), M_PI / 2, 1e-9);
    EXPECT_FALSE(wqtest::saveScreenPicture(window.get(), "device-search-radar").empty());

    radar->startAnimation();
    ASSERT_NE(radar->sound(), nullptr);
    // The restart also puts the wheel back from its quarter turn to zero.
    EXPECT_EQ(radar->ivCenterWheel()->angle(), 0.0);
    // The first sound had queued at least three rounds, so a count of two or fewer shows that it
    // was not carried on.
    EXPECT_LE(radar->sound()->roundsQueued(), 2); // a new sound from its beginning
    radar->stopAnimation();
}

TEST(PopDevice, StaysElevenTicksAfterItsLastShowing)
{
    auto window = widgetstest::phoneWindow();
    auto *pop = new UIWQPopDevice(window.get());
    pop->setGeometry(100, 100, 80, 100);
    EXPECT_EQ(imageNameOf(pop), QStringLiteral("deviceFaceDefault_full.png"));
    EXPECT_EQ(pop->nCount(), 0);
    EXPECT_FALSE(pop->isCountTing());

    // Shown once.
    pop->StartCount();
    EXPECT_TRUE(pop->isVisible());
    EXPECT_EQ(pop->nCount(), 10);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !pop->isVisible(); }));
    // The count starts at 10 and the view disappears on the eleventh tick. The tick number can
    // still be read after hiding, which makes the check independent of how long the wait took.
    EXPECT_EQ(pop->ticksSinceStart(), 11);
    EXPECT_FALSE(pop->isCountTing());

    // Shown again during its countdown: 11 ticks from the second showing.
    pop->StartCount();
    ASSERT_TRUE(wqtest::waitUntil([&] { return pop->ticksSinceStart() >= 4; }));
    EXPECT_TRUE(pop->isVisible());
    // Starting again sets the count back to 10 and the ticks to zero. At least four had passed, so
    // a countdown that merely ran on would hide the view too early.
    pop->StartCount();
    EXPECT_EQ(pop->nCount(), 10);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !pop->isVisible(); }));
    EXPECT_EQ(pop->ticksSinceStart(), 11);

    // Layout: a face of 68 % of the height at the top, the title under it.
    pop->layoutIfNeeded();
    // At 80 x 100 the face is 68 square with its left edge at (80 - 68) / 2 = 6. The title starts
    // one below it, at 69, and ends at 98, two short of the bottom.
    EXPECT_EQ(pop->imageFrame(), QRectF(6, 0, 68, 68));
    EXPECT_EQ(pop->titleFrame(), QRectF(0, 69, 80, 29));
}
