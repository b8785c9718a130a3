// The alarm messages of one device, newest first: the tab screen presents it
// when the device list asks (the row's "Messages" button, its pop-up menu's
// alarm entry). Opening fetches the newest messages from the alarm-record
// servers, puts them on top, keeps them in the local store's alarm_info and
// clears the device's unread count; pulling the list up past its end fetches
// older ones, or reads them from the local store when the server has none.
// A tapped row opens the picture panel, which has the full picture fetched
// (AlarmPictureWorker) when the one at hand is small (a fetch that brings
// none says so) and saves it into the album; a notice shows the newest
// message when new ones arrive while the user looks further down.
//
// Threads: the fetches run as global blocks. What they read and write of the
// screen lives in a shared FetchState of atomics (the generation that makes
// running work stale, the open and searching flags, the device and the
// three fetch times), so a worker never touches the screen; its results hop
// to the main queue and reach the screen only while it still exists. Every
// view change, hand-over, merge and counter store runs on the main thread.
//
// Made once by the tab screen and kept: the list and the fetch bookkeeping
// live on between openings; the back action empties the list.
#pragma once

#include "WQSDK/connect/WQDevice.h"
#include "app/alarms/AlarmMessage.h"
#include "app/stores/DataBaseManager.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ActivityIndicatorView;
class AlarmMsgTableViewCell;
class PlayDelegate;
class RowTable;
class UIButton;
class UIImageView;
class UILabel;
struct AlarmPictureResult;

class AlarmMessageListViewController : public QWidget {
    Q_OBJECT

public:
    // Messages a fetch asks for, and a local-store read gives at most.
    static constexpr int32_t kFetchCount = 10;
    // A picture at least this large opens as it is.
    static constexpr int kFullPictureWidth = 320;
    static constexpr int kFullPictureHeight = 240;
    // A pull this far past the list's end (points) loads older messages.
    static constexpr double kPullThreshold = 50;
    // Told when the full picture the panel waits for cannot be fetched.
    static constexpr const char *kPictureFailed = "noticeAlarmPictureFail";

    // What the workers share with the screen (any thread).
    struct FetchState {
        std::atomic<int32_t> nGetThreadID{0}; // generation of the newest-message fetch
        std::atomic<bool> isRunning{false}; // the screen is open
        std::atomic<bool> isSearching{false}; // a history fetch runs
        std::atomic<int32_t> nDevID{0};
        std::atomic<int64_t> lLastGetTime{0};
        std::atomic<int64_t> lBackGetStartTime{0};
        std::atomic<int64_t> lBackGetEndTime{0};
        std::atomic<int32_t> nAlarmMsgCount{0};
        // The alarm-record server in use, shared with the picture retrieval.
        std::shared_ptr<std::atomic<int32_t>> usingAlarmSeverIndex = std::make_shared<std::atomic<int32_t>>(0);
        // Tells a newest-message fetch waiting for a history fetch that it ended.
        std::mutex searchMutex;
        std::condition_variable searchEnded;
        void setSearching(bool on);
    };

    explicit AlarmMessageListViewController(QWidget *parent = nullptr);
    ~AlarmMessageListViewController() override;

    void setPlayDelegate(PlayDelegate *delegate) { playDelegate_ = delegate; }

    // --- openings (main thread) ---
    // The stored messages first (when another device was shown), then the
    // newest from the server.
    void ShowAlarmMessageList(const std::shared_ptr<WQDevice> &device);
    // Only the newest from the server; the history window stays.
    void StartGetAlarmMessage(const std::shared_ptr<WQDevice> &device);
    void RefreshAlarmMessage();

    // --- actions ---
    void onBackClick();
    void onCancelGettingMsgClick();
    void onCancelActivityClick();
    void onClosePictureViewCLick();
    void onSavePictureCLick();
    void StartGetMoreHistoryMessage();
    void StopGetMoreHistoryMessage();
    // A tap on a row: opens the picture panel.
    void didSelectRow(int row);

    // --- hand-overs (main thread) ---
    // nullopt: nothing handed over.
    void GetAlarmMessageResult(const std::optional<AlarmList> &records);
    void GetMoreAlarmMessageResult(const AlarmList &all, const AlarmList &newRecords);
    void GetMoreAlarmMessageFromDataBase(int32_t count);
    void GetLargeAlarmImageResult(const AlarmPictureResult &result);

    // --- views ---
    void initInterface();
    void initNewMessageNoticeView();
    void showactivityView();
    void hideActivityView();
    void showNewMessageNotice(const std::shared_ptr<AlarmMessage> &record);
    // Puts the texts of the loaded language on the views.
    void refreshTexts();
    QString titleText() const;

    // Row height for a table of that height: a fifth, kept within 100 to 200.
    static int rowHeightForTableHeight(double tableHeight);
    // The first row the table shows (0 when empty).
    int firstVisibleRow() const;

    // --- state tests read ---
    const AlarmList &alarmMessageArray() const { return alarmMessageArray_; }
    int32_t nDevID() const { return state_->nDevID; }
    int64_t lLastGetTime() const { return state_->lLastGetTime; }
    int64_t lBackGetStartTime() const { return state_->lBackGetStartTime; }
    int64_t lBackGetEndTime() const { return state_->lBackGetEndTime; }
    int32_t nAlarmMsgCount() const { return state_->nAlarmMsgCount; }
    int32_t nGetThreadID() const { return state_->nGetThreadID; }
    bool isRunning() const { return state_->isRunning; }
    bool isSearching() const { return state_->isSearching; }
    int32_t nGetLargeImageID() const { return nGetLargeImageID_->load(); }
    int32_t nSelectItemIndex() const { return nSelectItemIndex_; }
    int32_t nAlarmID() const { return nAlarmID_; }
    // Hand-overs and local-store reads that reached the screen (tests wait on it).
    int deliveredResults() const { return delivered_; }
    int savesFinished() const { return savesFinished_; }
    DataBaseManager &databaseManager() { return *databaseManager_; }

    // --- views tests reach ---
    UILabel *lblTitle() const { return lblTitle_; }
    UIButton *btnBack() const { return btnBack_; }
    UIButton *backButton() const { return btnBack_; }
    UIButton *btnRefreshAlarmMsg() const { return btnRefreshAlarmMsg_; }
    RowTable *tvMessageList() const { return tvMessageList_; }
    AlarmMsgTableViewCell *cellAt(int row) const;
    QWidget *activityIndicatorView() const { return activityIndicatorView_; }
    QWidget *vAlarmFaceContainer() const { return vAlarmFaceContainer_; }
    UIImageView *ivAlarmFace() const { return ivAlarmFace_; }
    UILabel *lblAlarmTime() const { return lblAlarmTime_; }
    UILabel *lblAlarmType() const { return lblAlarmType_; }
    QWidget *vAlarmImageShowView() const { return vAlarmImageShowView_; }
    UIButton *btnCloseAlarmImageShowView() const { return btnCloseAlarmImageShowView_; }
    UIImageView *ivAlarmImageContainer() const { return ivAlarmImageContainer_; }
    ActivityIndicatorView *aivGettingLarger() const { return aivGettingLarger_; }
    UILabel *lblDetailAlarmTime() const { return lblDetailAlarmTime_; }
    UIButton *btnSaveAlarmImage() const { return btnSaveAlarmImage_; }
    UIButton *btnclosepicture() const { return btnclosepicture_; }
    UILabel *footerLabel() const { return footer_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildViews();
    void buildPicturePanel();
    void startNewestFetch();
    void setTitle();
    // Takes the device's fields; the history window too when asked.
    void takeDevice(const WQDevice &device, bool withHistoryWindow);
    // Stores the unread count 0 and the fetch times; stored: the entry the
    // cloud store holds (after a refusal) rather than a new record.
    void storeCounters(bool fromStoredEntry);
    // Merges a batch into the list (see the .cpp); returns the rows added.
    std::vector<int> merge(const AlarmList &batch);
    void endFooterRefreshing();
    void pulled(double distance);
    void toast(const char *key);

    // Workers (global blocks).
    static void GetAlarmMessageThreadFunc(std::shared_ptr<FetchState> state, WQDevice account, int32_t generation,
        QPointer<AlarmMessageListViewController> screen);
    static void GetMoreAlarmMessageThreadFunc(std::shared_ptr<FetchState> state, WQDevice account,
        std::shared_ptr<DataBaseManager> store, QPointer<AlarmMessageListViewController> screen);

    std::shared_ptr<FetchState> state_ = std::make_shared<FetchState>();
    std::optional<std::string> strUsername_;
    std::optional<std::string> strPassword_;
    std::optional<std::string> strName_;
    AlarmList alarmMessageArray_;
    std::shared_ptr<DataBaseManager> databaseManager_;
    PlayDelegate *playDelegate_ = nullptr; // not owned

    // Picture panel.
    int32_t nSelectItemIndex_ = -1;
    std::shared_ptr<std::atomic<int32_t>> nGetLargeImageID_ = std::make_shared<std::atomic<int32_t>>(0);
    int32_t nAlarmID_ = 0;

    int delivered_ = 0;
    int savesFinished_ = 0;
    bool footerRefreshing_ = false;
    double pull_ = 0; // points pulled past the end by the current drag or wheel
    bool dragging_ = false;
    QPoint dragFrom_;

    QWidget *vTopview_;
    UILabel *lblTitle_;
    UIButton *btnBack_;
    UIButton *btnRefreshAlarmMsg_;
    UIImageView *ivListBg_;
    RowTable *tvMessageList_;
    UILabel *footer_;
    QWidget *activityIndicatorView_;
    QWidget *searchDialogView_;
    ActivityIndicatorView *searchSpinner_;
    UILabel *btnSearchTitle_;
    UIButton *btnCancelSearch_;
    QWidget *vAlarmFaceContainer_;
    UIImageView *ivAlarmFace_;
    UILabel *lblAlarmTime_;
    UILabel *lblAlarmType_;
    QWidget *vAlarmImageShowView_;
    QWidget *vAlarmImageBottomToolView_;
    UIImageView *ivDetailTopBg_;
    UILabel *lblAlarmDetailTitle_;
    UIButton *btnCloseAlarmImageShowView_;
    QWidget *vAlarmImageContainerView_;
    UIImageView *ivAlarmImageContainer_;
    ActivityIndicatorView *aivGettingLarger_;
    UILabel *lblDetailAlarmTime_;
    UIButton *btnSaveAlarmImage_;
    UIButton *btnclosepicture_;
};
