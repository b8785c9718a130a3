// The playback tab: the user picks a device of the device list, a recording
// type, a day and a start and end time, and searches the recordings on the
// device's memory card. The search logs in for recording operations and asks
// the device on a worker; the recordings arrive in batches on the main queue
// and are listed in the order of their file ID on a full-screen list. A row
// opens the recording on the playback screens (through the tab controller's
// play delegate, which picks the panorama screen for fisheye cameras); its
// button downloads the recording (one download at a time, through a pool of
// RecFileDownloader) into the album.
//
// The search keeps a generation (nSearchThreadID, an atomic the worker
// reads): each search and each closing of the list raises it, and a worker
// whose generation has moved on drops its results. A device may keep a
// search alive with "still searching" answers for as long as it likes, so
// the list's Cancel ends the SDK's search; what came until then stays,
// marked as partial, as does a search the device cut short (258).
//
// With a Chinese first language the form offers a source row, the device's
// memory card or the cloud storage service (for a logged-in account and a
// device with a cloud service); the cloud search checks the account's token
// and lists what the cloud file server has on CloudFileViewController.
//
// The time range always runs forward: after each choice of a time the
// other end of the range moves when needed, and beginTime/endTime follow
// the numeric fields and the day.
//
// Made once by the tab controller and kept for the whole run; main thread
// only, apart from the search worker, which touches no widget.
#pragma once

#include "app/screenkit/DevicePickerRows.h"
#include "app/widgets/WebPageView.h"

#include "WQSDK/settings/RecFileDownloader.h"
#include "WQSDK/settings/RecFileSearchDelegate.h"
#include "platform/NotificationCenter.h"

#include <QDateTime>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class ActivityIndicatorView;
class GuideToSelect;
class PlayBackDeviceTableViewCell;
class PlayDelegate;
class RecFileTableViewCell;
class UIButton;
class UILabel;
class UIWQDeviceSelectView;
class UIWQPlaybackItemView;
struct LoginHandle;
struct WQDevice;

class RecFileSearchViewController : public QWidget {
    Q_OBJECT

public:
    // nDatetimePickerMode values.
    static constexpr int kPickDay = 100;
    static constexpr int kPickStart = 101;
    static constexpr int kPickEnd = 102;
    static constexpr const char *kCamHandleChange = "CAM_HANDLE_CHANGE";
    static constexpr const char *kReloadAlbum = "reloadAlbum";

    explicit RecFileSearchViewController(QWidget *parent = nullptr);
    ~RecFileSearchViewController() override;

    void setPlayDelegate(PlayDelegate *delegate) { playDelegate_ = delegate; }
    // Reads the device list again (the account's when logged in, else the
    // local one) and picks the device the device list last chose.
    void updateServerListData();
    // Lays the form out for the current size.
    void initInterface();
    // Sets every text again from the string tables (the language changed).
    void refreshTexts();

    // --- the form ---
    void onShowDeviceSelectView();
    void selectDevice(int row);
    void onRecTypeSelectClick();
    // 0 all, 1 automatic, 3 alarm.
    void onRecTypeClick(int type);
    void showDateTimeSelectView(int mode);
    // The picker's answer for the mode shown (as its OK button gives it).
    void confirmDateTime(const QDateTime &picked);
    void onSearchClick();
    void onShowFileListViewClick();

    // --- the cloud source (RecFileSearchViewController_Cloud.cpp) ---
    // Selects the cloud source when an account is logged in and the chosen
    // device has a cloud service; otherwise says which is missing.
    void onbtnSselectCloudClick();
    // The search button with the cloud source: the account's token checked
    // with the device-list request, then searchCloudFile().
    void searchCloudButtonPressed();
    // Asks the cloud file server for the chosen device's recordings of the
    // form's day and range (all types) and presents the cloud list. No
    // generation: a late answer still shows its notice or its list.
    void searchCloudFile();
    void helpClick();

    // --- the list ---
    void onHideFileListViewClick();
    // Ends a running search; what came stays listed, marked as partial.
    void onCancelSearchClick();
    // A row of the list: hands the list, the login and the row to the
    // playback screens (asking first while a download runs).
    void openRecording(int row);

    // --- downloads ---
    void DownOneRecfile(int row);
    void StartDownloadOneRecfileWithIndex(int row);
    void StopAllDownload();
    // Waits of every downloader the screen makes from now on (tests shorten them).
    RecFileDownloadTimings downloadTimings;

    // --- rules without widgets ---
    struct TimeRange {
        int16_t nStartHour = 0, nStartMin = 0, nStartSec = 0;
        int16_t nEndHour = 23, nEndMin = 59, nEndSec = 59;
        int32_t start() const { return nStartHour * 3600 + nStartMin * 60 + nStartSec; }
        int32_t end() const { return nEndHour * 3600 + nEndMin * 60 + nEndSec; }
    };
    // The range after the user chose a start (kPickStart) or an end
    // (kPickEnd) time: the chosen time moves an hour (hours crossed) or a
    // minute (same hour) to its side of the other, as the form always did;
    // where that cannot put the start before the end, the other end moves
    // to a minute from the chosen time instead, inside the day.
    static TimeRange chooseTime(TimeRange range, int mode, int hour, int minute, int second);
    // The help page for the phone's first preferred language.
    static QString helpPageUrl(const QString &language, bool systemVersion8OrLater);

    // --- state ---
    const std::vector<std::shared_ptr<WQDevice>> &serverList() const { return serverList_; }
    int nServerSelectedIndex() const { return nServerSelectedIndex_; }
    const RecFileList &recFileList() const { return recFileList_; }
    int32_t nSearchThreadID() const { return nSearchThreadID_->load(); }
    std::shared_ptr<LoginHandle> lLoginHandel() const { return lLoginHandel_; }
    int nSearchType() const { return nSearchType_; }
    TimeRange timeRange() const { return range_; }
    int16_t nYear() const { return nYear_; }
    int16_t nMonth() const { return nMonth_; }
    int16_t nDay() const { return nDay_; }
    QDateTime date() const { return date_; }
    QDateTime beginTime() const { return beginTime_; }
    QDateTime endTime() const { return endTime_; }
    int64_t nFileSelectedIndex() const { return nFileSelectedIndex_; }
    bool isSearching() const { return searching_; }
    // The last search ended before the device's end mark.
    bool listIsPartial() const { return partial_; }
    size_t runningDownloads() const { return usingDownloaders_.size(); }
    size_t pooledDownloaders() const { return reuseDownloaders_.size(); }

    // --- views ---
    UIWQDeviceSelectView *dsvDeviceSelect() const { return dsvDeviceSelect_; }
    GuideToSelect *hintView() const { return hint_; }
    QWidget *vSearchParamView() const { return vSearchParamView_; }
    UILabel *lblTitle() const { return lblTitle_; }
    UIButton *btnWebHelp() const { return btnWebHelp_; }
    UIButton *btnShowFileListView() const { return btnShowFileListView_; }
    QWidget *deviceSelectBackgroundView() const { return deviceSelectBackgroundView_; }
    QWidget *typeSelectionBackgroundView() const { return typeSelectionBackgroundView_; }
    UIWQPlaybackItemView *pbtnTypeSelection() const { return pbtnTypeSelection_; }
    UIWQPlaybackItemView *pbtnDateSelection() const { return pbtnDateSelection_; }
    UIWQPlaybackItemView *pbtnTimeSelection() const { return pbtnTimeSelection_; }
    UIWQPlaybackItemView *pbtnTimeEndSelection() const { return pbtnTimeEndSelection_; }
    UIButton *btnSearchTypeAll() const { return btnSearchTypeAll_; }
    UIButton *btnSearchTypeAuto() const { return btnSearchTypeAuto_; }
    UIButton *btnSearchTypeAlarm() const { return btnSearchTypeAlarm_; }
    UIButton *btnSelectCloud() const { return btnSelectCloud_; }
    UIButton *btnSelectLocal() const { return btnSelectLocal_; }
    UIButton *searchButton() const { return searchButton_; }
    const std::vector<PlayBackDeviceTableViewCell *> &deviceRows() const;
    QWidget *datetimeSelectView() const { return datetimeSelectView_; }
    QWidget *vRecFileListView() const { return vRecFileListView_; }
    UILabel *lblRecFileListView() const { return lblRecFileListView_; }
    UIButton *btnCloseFileListView() const { return btnCloseFileListView_; }
    UIButton *btnCancelSearch() const { return btnCancelSearch_; }
    ActivityIndicatorView *avLoadingFilesList() const { return avLoadingFilesList_; }
    QScrollArea *tbvRecFileListView() const { return tbvRecFileListView_; }
    std::vector<RecFileTableViewCell *> fileRows() const;
    WebPageView *webViewhelp() const { return webViewhelp_; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class SearchReceiver;
    class DownloadReceiver;

    void buildForm();
    void buildList();
    void initSearchParam();
    void freshDateTimeView();
    void refreshTypeSelectionFrame();
    void onRecTypeSelectChange();
    void placeFormRows(bool typeOpen);
    void reloadDeviceTable();
    void reloadFileTable();
    void reloadFileRow(const std::shared_ptr<RecFileInfo> &record);
    void sortRecList();
    void onReceiveFile(int32_t generation, const RecFileList &list);
    void onSearchLocalFile();
    void showRecFileList();
    void closeFileList();
    void setListTitle();
    void searchEnded(int32_t generation, int32_t result);
    void loginEnded(int32_t generation, const std::shared_ptr<LoginHandle> &handle);
    void showToast(const QString &text, int ms = 3000);
    void askBeforeStopping(const char *messageKey, std::function<void()> onOK);
    void StopOneDownloader(const std::shared_ptr<RecFileDownloader> &downloader);
    void onDownloadProcess(RecFileDownloader *downloader, int32_t flag, int32_t process);
    void onDownloadSaved(const std::string &path, bool saved, const std::string &albumPath);
    void ReGetHandle();
    QDateTime dayAt(int hour, int minute, int second) const;

    PlayDelegate *playDelegate_ = nullptr;

    std::vector<std::shared_ptr<WQDevice>> serverList_;
    std::unique_ptr<DevicePickerRows> deviceRows_; // its rows are children of tbvServerList_'s content
    int nServerSelectedIndex_ = 0;
    RecFileList recFileList_;
    std::mutex recListLock_; // taken while recFileList_ is emptied or re-sorted
    // Raised on the main thread, read by the search worker.
    std::shared_ptr<std::atomic<int32_t>> nSearchThreadID_ = std::make_shared<std::atomic<int32_t>>(0);
    std::shared_ptr<LoginHandle> lLoginHandel_;
    int nSearchType_ = 0;
    int16_t nYear_ = 0, nMonth_ = 0, nDay_ = 0;
    TimeRange range_;
    QDateTime date_, beginTime_, endTime_;
    int nDatetimePickerMode_ = kPickDay;
    int64_t nFileSelectedIndex_ = 0;
    bool searching_ = false; // the list's search has not ended
    bool searchCancelled_ = false; // the user ended the running search
    bool partial_ = false;
    std::shared_ptr<SearchReceiver> receiver_;

    // Downloads: by row, while running; stopped ones for reuse; the file each
    // running one writes; the record each one fetches (rows move when a
    // later batch re-sorts the list).
    std::map<int, std::shared_ptr<RecFileDownloader>> usingDownloaders_;
    std::vector<std::shared_ptr<RecFileDownloader>> reuseDownloaders_;
    std::map<int, std::string> VideoPaths_;
    std::map<RecFileDownloader *, std::shared_ptr<RecFileInfo>> downloadRecords_;
    std::map<std::string, std::shared_ptr<RecFileInfo>> savingRecords_; // by file, until the album answers
    std::shared_ptr<DownloadReceiver> downloadReceiver_;

    platform::NotificationCenter::Token handleObserver_;

    // Form.
    QScrollArea *vSearchParamView_;
    QWidget *form_;
    QWidget *vTopTitleView_;
    UILabel *lblTitle_;
    UIButton *btnWebHelp_;
    UIButton *btnShowFileListView_;
    GuideToSelect *hint_;
    QWidget *MaskView_;
    QWidget *barMask_ = nullptr; // the mask's part over the bar
    QWidget *deviceSelectBackgroundView_;
    UIWQDeviceSelectView *dsvDeviceSelect_;
    QScrollArea *tbvServerList_;
    QWidget *typeSelectionBackgroundView_;
    UIWQPlaybackItemView *pbtnTypeSelection_;
    QWidget *RecordFileTypeView_;
    UIButton *btnSelectCloud_;
    UIButton *btnSelectLocal_;
    QWidget *vTypeContainer_;
    UIButton *btnSearchTypeAll_;
    UIButton *btnSearchTypeAuto_;
    UIButton *btnSearchTypeAlarm_;
    UIWQPlaybackItemView *pbtnDateSelection_;
    UIWQPlaybackItemView *pbtnTimeSelection_;
    UIWQPlaybackItemView *pbtnTimeEndSelection_;
    UIButton *searchButton_;
    bool devicePickerOpen_ = false;
    bool typeChooserOpen_ = false;
    QPointer<QWidget> datetimeSelectView_;

    // List.
    QWidget *vRecFileListView_;
    QWidget *vTopToolView_;
    UILabel *lblRecFileListView_;
    UIButton *btnCloseFileListView_;
    UIButton *btnCancelSearch_;
    QScrollArea *tbvRecFileListView_;
    ActivityIndicatorView *avLoadingFilesList_;

    QPointer<WebPageView> webViewhelp_;
};
