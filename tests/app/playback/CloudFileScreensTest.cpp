// The cloud recording search form and the cloud recording list, through the
// real cloud client against the simulated cloud file server and cloud
// storage: the form's first search (type 0, today, the whole day, as the
// file server logged it), picked values sent by their parts only, the two
// failure notices on time and the form kept; the rows' texts and order; a
// tap playing from the cloud storage on the screen for the camera type,
// each screen made once and reused.
#include "CloudFilesWorld.h"

#include "app/playback/CloudFileSearchViewController.h"
#include "app/playback/CloudFileViewController.h"
#include "app/playback/DateButton.h"
#include "app/playback/RecordTypeView.h"
#include "app/widgets/DatePickerView.h"
#include "app/widgets/UIDatePicker.h"

using namespace cloudfilestest;

namespace {

class CloudFileSearchTest : public CloudFilesTest {
protected:
    CloudFileSearchViewController *openForm()
    {
        CLDService service;
        service.serviceID = kServiceId;
        service.recordSaveDay = 7;
        auto *form = CloudFileSearchViewController::cloudFileSearchViewControllerWithDevice(camera(), service);
        Presenter::present(form, false);
        return form;
    }
    // Picks the value on the row's picker: confirmed, or cancelled.
    static void pick(CloudFileSearchViewController *form, DateButton *row, const QDateTime &value, bool confirm = true)
    {
        QTest::mouseClick(row->button(), Qt::LeftButton);
        ASSERT_NE(form->picker(), nullptr);
        ASSERT_TRUE(form->backgroundView()->isVisible());
        form->picker()->datePicker()->setDate(value);
        QTest::mouseClick(confirm ? form->picker()->confirmButton() : form->picker()->cancelButton(), Qt::LeftButton);
        EXPECT_TRUE(wqtest::waitUntil([&] { return !form->backgroundView()->isVisible() && !form->picker(); }));
    }
    static std::vector<uint16_t> sent(const uint16_t (&part)[6]) { return { part, part + 6 }; }
    // The screen made anew in each language, since it sets its texts when
    // it is made, presented, kept as a picture and dismissed.
    void picturesOf(const std::string &name, const std::function<QWidget *()> &make)
    {
        for (const char *language : { "cn", "en" }) {
            Localization::load(QLatin1String(language));
            QWidget *screen = make();
            Presenter::present(screen, false);
            QTest::qWait(50);
            EXPECT_FALSE(wqtest::saveScreenPicture(delegate->window(), name + "-" + language).empty());
            Presenter::dismiss(screen, false);
        }
    }
};

TEST_F(CloudFileSearchTest, AnImmediateSearchAsksForAllOfTodayAndListsItInDeliveryOrder)
{
    CloudFileSearchViewController *form = openForm();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(form->dateButton()->content(), today.toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(form->beginTimeButton()->content(), QStringLiteral("00:00:00"));
    EXPECT_EQ(form->endTimeButton()->content(), QStringLiteral("23:59:59"));
    // The type button does nothing: the box stays collapsed, 50 high.
    QTest::mouseClick(form->recordTypeView()->recordTypeButton(), Qt::LeftButton);
    EXPECT_EQ(form->recordTypeView()->status(), 0u);
    EXPECT_EQ(form->recordTypeView()->height(), 50);
    picturesOf("cloud-file-search-form", [&] {
        return CloudFileSearchViewController::cloudFileSearchViewControllerWithDevice(form->device(), form->service());
    });

    QTest::mouseClick(form->searchButton(), Qt::LeftButton);
    auto *list = topmostAs<CloudFileViewController>();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(form->isSearching());
    // The busy overlay fades out (an animation a loaded machine draws late).
    EXPECT_TRUE(wqtest::waitUntil([] { return !ProgressOverlay::isVisible(); }));
    ASSERT_EQ(files.seen().size(), 1u);
    const sim::FileListSeen request = files.seen().front();
    EXPECT_EQ(request.recordType, 0);
    EXPECT_EQ(request.userId, kUserId);
    EXPECT_EQ(request.deviceId, kDeviceId);
    const uint16_t y = uint16_t(today.year()), m = uint16_t(today.month()), d = uint16_t(today.day());
    EXPECT_EQ(sent(request.start), (std::vector<uint16_t> { y, m, d, 0, 0, 0 }));
    EXPECT_EQ(sent(request.end), (std::vector<uint16_t> { y, m, d, 23, 59, 59 }));

    // Today's two, as the server sent them; not yesterday's.
    ASSERT_EQ(list->files().size(), 2u);
    ASSERT_EQ(list->rows().size(), 2u);
    for (size_t i = 0; i < list->files().size(); ++i)
        EXPECT_EQ(list->rowLabel(int(i))->text(), CloudFileViewController::rowText(*list->files()[i]));
    picturesOf("cloud-file-list", [&] {
        return CloudFileViewController::cloudFileViewControllerWithFiles(list->files(), list->device(), list->loginhandle());
    });

    // Back returns to the form with its values.
    QTest::mouseClick(list->backItem(), Qt::LeftButton);
    EXPECT_TRUE(wqtest::waitUntil([&] { return Presenter::topmost() == form; }));
    EXPECT_EQ(form->endTimeButton()->content(), QStringLiteral("23:59:59"));
}

TEST_F(CloudFileSearchTest, PickedValuesAreSentByTheirPartsAndNoRecordingsSaySoAtOnce)
{
    CloudFileSearchViewController *form = openForm();
    const QDate yesterday = QDate::currentDate().addDays(-1);
    // A day with a stray clock part; times on other days; an end before
    // the start, sent as it stands.
    pick(form, form->dateButton(), QDateTime(yesterday, QTime(15, 47)));
    pick(form, form->beginTimeButton(), QDateTime(QDate(2001, 2, 3), QTime(8, 30)));
    pick(form, form->endTimeButton(), QDateTime(QDate(2030, 4, 5), QTime(7, 15)));
    // A cancelled picker changes nothing.
    pick(form, form->endTimeButton(), QDateTime(QDate(2030, 4, 5), QTime(22, 0)), false);
    EXPECT_EQ(form->dateButton()->content(), yesterday.toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(form->beginTimeButton()->content(), QStringLiteral("08:30:00"));
    EXPECT_EQ(form->endTimeButton()->content(), QStringLiteral("07:15:00"));

    QTest::mouseClick(form->searchButton(), Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !form->isSearching(); }, 20s));
    ASSERT_EQ(files.seen().size(), 1u);
    const uint16_t y = uint16_t(yesterday.year()), m = uint16_t(yesterday.month()), d = uint16_t(yesterday.day());
    EXPECT_EQ(sent(files.seen()[0].start), (std::vector<uint16_t> { y, m, d, 8, 30, 0 }));
    EXPECT_EQ(sent(files.seen()[0].end), (std::vector<uint16_t> { y, m, d, 7, 15, 0 }));
    // Nothing starts inside that span: the notice at once, the clock unmoved.
    EXPECT_EQ(overlayText(), L("cloudFileSearchViewControllerHudFileNotExist"));
    EXPECT_EQ(Presenter::topmost(), form);
    EXPECT_TRUE(wqtest::waitUntil([] { return !ProgressOverlay::isVisible(); }, 10s));
    EXPECT_EQ(form->beginTimeButton()->content(), QStringLiteral("08:30:00"));
}

TEST_F(CloudFileSearchTest, AnUnreachableServerGivesItsNoticeHalfASecondLaterAndKeepsTheForm)
{
    CloudFileSearchViewController *form = openForm();
    pick(form, form->beginTimeButton(), QDateTime(QDate::currentDate(), QTime(6, 0)));
    fileServer.stop();
    QTest::mouseClick(form->searchButton(), Qt::LeftButton);
    ASSERT_TRUE(wqtest::waitUntil([&] { return !form->isSearching(); }, 20s));
    // The spinner stays until half a second has passed on the clock.
    QTest::qWait(200);
    EXPECT_TRUE(ProgressOverlay::isVisible());
    EXPECT_EQ(overlayText(), QString());
    clock.advance(0.5);
    EXPECT_TRUE(wqtest::waitUntil(
        [] { return overlayText() == L("cloudFileSearchViewControllerHudNetworkError"); }, 5s));
    EXPECT_TRUE(wqtest::waitUntil([] { return !ProgressOverlay::isVisible(); }, 10s));
    EXPECT_EQ(Presenter::topmost(), form);
    EXPECT_EQ(form->beginTimeButton()->content(), QStringLiteral("06:00:00"));
}

TEST(CloudFileRows, ShowStartLengthAndSize)
{
    Localization::load(QStringLiteral("en"));
    struct Case {
        int h, m, s, length, size;
        const char *text;
    };
    const Case cases[] = {
        { 7, 5, 9, 3725, 1048576, "Start: 07:05:09  Length: 01:02:05  Size: 1 M" },
        { 23, 59, 59, 59, 1048575, "Start: 23:59:59  Length: 00:00:59  Size: 1023 K" },
        { 0, 0, 0, 0, 1023, "Start: 00:00:00  Length: 00:00:00  Size: 1 K" },
        { 12, 0, 1, 86400, 0, "Start: 12:00:01  Length: 24:00:00  Size: 1 K" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        RecFileInfo f;
        f.nStartHour = c.h;
        f.nStartMin = c.m;
        f.nStartSec = c.s;
        f.nFileTimeLen = c.length;
        f.nFileSize = c.size;
        EXPECT_EQ(CloudFileViewController::rowText(f), QString::fromLatin1(c.text));
    }
}

class CloudFileListTest : public CloudFilesTest {
protected:
    // The list of the three stored recordings, the middle one out of order.
    CloudFileViewController *openList(int camType)
    {
        RecFileList list = playbacktest::files();
        list[0]->nStartHour = 9;
        list[1]->nStartHour = 7;
        list[2]->nStartHour = 8;
        auto handle = std::make_shared<LoginHandle>();
        handle->nCamType = camType;
        handle->nPanoX = 160;
        handle->nPanoY = 120;
        handle->nPanoRad = 110;
        auto *screen = CloudFileViewController::cloudFileViewControllerWithFiles(list, camera(), handle);
        Presenter::present(screen, false);
        return screen;
    }
    // Taps the row and waits until the cloud storage serves that file and
    // the playback screen's slider moves.
    PlaybackScreen *play(CloudFileViewController *list, int row)
    {
        const size_t opensBefore = peers->cloud->opens().size();
        QTest::mouseClick(list->rows()[size_t(row)], Qt::LeftButton, {}, QPoint(20, 20));
        PlaybackScreen *screen = list->currentPlaybackScreen();
        EXPECT_NE(screen, nullptr);
        if (!screen)
            return nullptr;
        EXPECT_TRUE(Presenter::isPresented(screen));
        EXPECT_EQ(screen->fileSelectedIndex(), row);
        EXPECT_TRUE(wqtest::waitUntil([&] { return peers->cloud->opens().size() > opensBefore; }, 30s));
        const sim::OpenSeen open = peers->cloud->opens().back();
        EXPECT_EQ(open.fileId, list->files()[size_t(row)]->nFileID);
        EXPECT_EQ(open.deviceId, kDeviceId);
        EXPECT_EQ(open.accountId, kUserId);
        EXPECT_TRUE(wqtest::waitUntil([&] { return screen->playSlider()->value() > 0; }, 60s));
        return screen;
    }
    // The playback screen stopped and closed by its back button.
    static void closePlayback(PlaybackScreen *screen)
    {
        screen->StopPlay();
        QTest::mouseClick(screen->btnBackToList(), Qt::LeftButton);
        EXPECT_TRUE(wqtest::waitUntil([&] { return !Presenter::isPresented(screen); }, 10s));
    }
    void fast(CloudFileViewController *list)
    {
        list->playbackScreens().filePlaybackViewController()->mediaPlayer()->fileTimings = fileplaybacktest::fastTimings();
        list->playbackScreens().panoPlaybackController()->mediaPlayer()->fileTimings = fileplaybacktest::fastTimings();
    }
};

TEST_F(CloudFileListTest, RowsKeepTheDeliveredOrderAndCameraType3PlaysOnTheFileScreenReused)
{
    CloudFileViewController *list = openList(3);
    fast(list);
    ASSERT_EQ(list->rows().size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(list->rowLabel(i)->text().contains(
            QString::asprintf("%.2d:00:00", list->files()[size_t(i)]->nStartHour)));
    EXPECT_TRUE(list->rowLabel(0)->text().startsWith(L("cloudFileViewControllerTime") + QStringLiteral(": 09:00:00")));

    // Type 3 has no lens circle: the file playback screen.
    PlaybackScreen *first = play(list, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, static_cast<PlaybackScreen *>(list->playbackScreens().filePlaybackViewController()));
    EXPECT_FALSE(list->playbackScreens().hasPanoPlaybackController() &&
                 Presenter::isPresented(list->playbackScreens().panoPlaybackController()));
    EXPECT_TRUE(first->isPlayingCloudFile());
    closePlayback(first);
    EXPECT_EQ(Presenter::topmost(), list);

    // Another row: the same screen with the new index.
    PlaybackScreen *second = play(list, 2);
    EXPECT_EQ(second, first);
    closePlayback(second);

    // Back tears the screen down and returns.
    QTest::mouseClick(list->backItem(), Qt::LeftButton);
    EXPECT_TRUE(wqtest::waitUntil([&] { return !Presenter::isPresented(list); }));
}

TEST_F(CloudFileListTest, CameraType2PlaysOnThePanoramaScreenWithTheHandle)
{
    sim::FilePlaybackScript stamped = sim::PlaybackLibrary::deviceScript();
    stamped.stampRecordedVideo = true; // a fisheye camera's recordings carry each picture's time
    peers->cloud->setScript(stamped);
    CloudFileViewController *list = openList(2);
    fast(list);
    PlaybackScreen *screen = play(list, 0);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen, static_cast<PlaybackScreen *>(list->playbackScreens().panoPlaybackController()));
    ASSERT_NE(screen->loginHandle(), nullptr);
    EXPECT_EQ(screen->loginHandle()->nCamType, 2);
    EXPECT_EQ(screen->loginHandle()->nPanoRad, 110);
    closePlayback(screen);
}

} // namespace
