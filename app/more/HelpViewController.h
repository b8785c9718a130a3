// The More tab: a header with the application's icon, name, version and the
// logged-in account, and seven items in four groups (gesture password,
// prompt settings | help, album | server zone, about | exit or log out).
// Items open panels of this screen (prompt switches, gesture password,
// server zone), full-window pages (help, about), the album browser, or a
// confirmation card.
//
// Prompt switches write the application delegate's settings, save them and
// register the phone at the alarm server again with the new flags. The
// gesture password panel drives its own lock screen through the states
// 101-107 (create: 101 draw, 102 confirm; change: 103 old, 104 new,
// 105 confirm; remove: 106 old, 107 confirm); the delegate's pattern and
// lock flag change only when a dialog succeeds. The help page's address is
// the setting "helpPageBase" with the Chinese or the English page by the
// preferred language.
//
// The album (HelpViewController_Album.cpp) is the browser's data side over
// the platform's photo album: asset lists loaded on a global block (each
// load has a generation; only the newest one's lists are kept), selection
// flags, a share set of at most nine photos and deletes. The open browser
// keeps the asset lists its items were built from, so a reload while it is
// open never makes a delete remove anything but the items the user chose.
//
// Owned by the main tab screen (its More page). Main thread only, apart
// from the album's load blocks, which share only AlbumLoad with it.
#pragma once

#include "app/screenkit/album/GxPhotoBrowserDelegate.h"
#include "app/widgets/GesturePasswordView.h"
#include "platform/NotificationCenter.h"

#include "WQSDK/connect/ZoneInfo.h"

#include <QLocale>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class AboutVersionView;
class QScrollArea;
class ToggleSwitch;
class UIButton;
class UIHelpItemView;
class UIImageView;
class UILabel;
class UIWQGoButton;
class WebPageView;
class ZoneTableViewCell;

class HelpViewController : public QWidget, public GesturePasswordDelegate, public GxPhotoBrowserDelegate {
    Q_OBJECT

public:
    // States of the pattern dialog (nStat).
    enum PatternState : int {
        kCreateDraw = 101,
        kCreateConfirm = 102,
        kChangeOld = 103,
        kChangeNew = 104,
        kChangeConfirm = 105,
        kRemoveOld = 106,
        kRemoveConfirm = 107,
    };
    static constexpr size_t kMaxShare = 9;
    static constexpr const char *kReloadAlbum = "reloadAlbum";
    static constexpr const char *kHelpPageChinese = "/guide/index_zelk.html";
    static constexpr const char *kHelpPageEnglish = "/guide/index_zelk_en.html";

    explicit HelpViewController(QWidget *parent = nullptr);
    ~HelpViewController() override;

    // Each time the More tab is chosen: the prompt switches follow the
    // delegate's settings; the panel in front stays.
    void freshView();
    // Each time the tab comes on screen: titles by the login state, then a
    // reload of the album's lists.
    void viewDidAppear();
    void InitInterface();

    // --- main list actions ---
    void onShowPWDManageClick();
    void onShowAlarmSettingViewClick();
    void onHelpClick();
    void onAlbumClick();
    void onShowZoonSelectionClick();
    void onShowAboutAppView();
    void onExitAppClick();
    void ivAPPFacePressed();
    // The panels' back buttons.
    void onMainViewClick();

    // --- prompt settings ---
    void handleSwitchEvent(QObject *sender);
    void updateSettings();

    // --- gesture password ---
    void gesturePasswordResult(const QString &password) override;
    void cancelView() override;
    void onModifyPasswordClick();

    // --- server zone ---
    void onShowZoonSelectListView();
    void onHideZoonSelectListView();
    void onZoonSelectChange(int index);

    // --- help page ---
    // The help page address for a preferred language on a system version:
    // Chinese for "zh-Hans" (below 8) or any "zh-Hans"/"zh-Hant" language
    // (from 8 on), else English; on the configured help host.
    static QString helpPageUrl(const QString &language, bool systemVersion8OrLater);
    // A locale as the phone's preferred-language list names it ("zh-Hans-CN",
    // "en-US"): the language when the user defaults hold no list.
    static QString phoneLanguageTag(const QLocale &locale);

    // --- album (GxPhotoBrowserDelegate) ---
    struct AlbumListing {
        std::vector<QString> photos; // oldest first, as the album lists them
        std::vector<QString> videos;
    };
    // What a load lists, on its global block; the platform's album unless
    // tests set their own (an empty one restores it).
    using AlbumLister = std::function<AlbumListing()>;
    static void setAlbumLister(AlbumLister lister);
    void loadAssets();
    size_t numberOfPhotosInPhotoBrowser(GxPhotoBrowser *browser) override;
    size_t numberOfVideosInPhotoBrowser(GxPhotoBrowser *browser) override;
    GxPhotoPtr photoAtIndex(GxPhotoBrowser *browser, size_t index) override;
    GxPhotoPtr VideoAtIndex(GxPhotoBrowser *browser, size_t index) override;
    bool providesThumbnails() const override { return true; }
    GxPhotoPtr thumbPhotoAtIndex(GxPhotoBrowser *browser, size_t index) override;
    GxPhotoPtr VideoThumbAtIndex(GxPhotoBrowser *browser, size_t index) override;
    bool isPhotoSelectedAtIndex(GxPhotoBrowser *browser, size_t index) override;
    bool isVideoSelectedAtIndex(GxPhotoBrowser *browser, size_t index) override;
    void photoAtIndexSelectedChanged(GxPhotoBrowser *browser, size_t index, bool selected) override;
    void VideoAtIndexSelectedChanged(GxPhotoBrowser *browser, size_t index, bool selected) override;
    bool SelectAllphotosOfBrowser() override;
    bool SelectAllVideosOfBrowser() override;
    bool isSelectAllphotos() override;
    bool isSelectAllVideos() override;
    void resetSelections() override;
    void resetVideoSelections() override;
    bool shouldShowDeleteButton() override;
    bool shouldShowVideoDeleteButton() override;
    std::vector<QString> selectedAssets();
    std::vector<QString> selectedVideoAssets();
    // Through the album, which asks the user first (PhotoAlbum::deleteAssets);
    // a refused or failed change keeps every list and flag.
    void deleteSelectedPhotos(size_t currentIndex, DeleteDone done) override;
    void deleteSelectedVideos(size_t currentIndex, DeleteDone done) override;
    // The album shares its share set (or the shown photo) as files.
    bool sharesFromActionButton() const override { return true; }
    void actionButtonPressedForPhotoAtIndex(GxPhotoBrowser *browser, size_t index) override;
    void setSharePhotos();

    // The loaded asset lists (copies), newest first.
    std::vector<QString> loadedPhotoAssets() const;
    std::vector<QString> loadedVideoAssets() const;
    // Number of loads whose lists have been applied (tests wait on it).
    int finishedLoads() const;
    const std::vector<GxPhotoPtr> &actionSet() const { return actionSet_; }
    QWidget *browser() const { return browser_; }

    // --- state and views (tests read them) ---
    int nStat() const { return nStat_; }
    int nZoonSelect() const { return nZoonSelect_; }
    QWidget *frontPanel() const { return frontPanel_; }
    QWidget *vMainView() const { return vMainView_; }
    QWidget *vAlarmSettingView() const { return vAlarmSettingView_; }
    QWidget *vPWDManageView() const { return vPWDManageView_; }
    QWidget *vZoonSelectView() const { return vZoonSelectView_; }
    QWidget *vZoonSelectListView() const { return vZoonSelectListView_; }
    QWidget *vGSPasswordView() const { return vGSPasswordView_; }
    GesturePasswordView *gesturePasswordView() const { return gesturePasswordView_; }
    UILabel *usernameLabel() const { return usernameLabel_; }
    UILabel *lblAppName() const { return lblAppName_; }
    UILabel *lblAppVersion() const { return lblAppVersion_; }
    UIHelpItemView *btnPWDMange() const { return btnPWDMange_; }
    UIHelpItemView *btnAlarmSetting() const { return btnAlarmSetting_; }
    UIHelpItemView *btnHplp() const { return btnHplp_; }
    UIHelpItemView *btnAlbumManager() const { return btnAlbumManager_; }
    UIHelpItemView *btnZoonSelect() const { return btnZoonSelect_; }
    UIHelpItemView *btnAboutApp() const { return btnAboutApp_; }
    UIHelpItemView *btnExitApp() const { return btnExitApp_; }
    ToggleSwitch *zjsAlarmMsg() const { return zjsAlarmMsg_; }
    ToggleSwitch *zjsAlarmSound() const { return zjsAlarmSound_; }
    ToggleSwitch *zjsAlarmVibrate() const { return zjsAlarmVibrate_; }
    ToggleSwitch *zjsPWDEnable() const { return zjsPWDEnable_; }
    UIWQGoButton *btnPWDModify() const { return btnPWDModify_; }
    UILabel *lblAlarmSoundTitle() const { return rowLabels_[1]; }
    UILabel *lblZoonShowingRegion() const { return lblZoonShowingRegion_; }
    UILabel *lblZoonShowingDesc() const { return lblZoonShowingDesc_; }
    UIButton *btnZoonShowing() const { return btnZoonShowing_; }
    ZoneTableViewCell *zoneCellAt(int row) const;
    WebPageView *webViewhelp() const;
    UIButton *backButtonOf(QWidget *panel) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct AlbumLoad;
    // One segment's lists, so that the photo and video operations share
    // their code.
    struct Segment {
        std::vector<QString> &assets; // the open browser's snapshot
        std::vector<GxPhotoPtr> &pages;
        std::vector<GxPhotoPtr> &thumbs;
        std::vector<bool> &flags;
    };
    Segment photoSegment();
    Segment videoSegment();
    static bool selectAll(Segment s);
    static bool allSelected(const Segment &s);
    static bool anySelected(const Segment &s);
    static std::vector<QString> selected(const Segment &s);
    // The checked items' files, else the one at currentIndex (none outside
    // the list); then the album's change, and the lists follow it.
    void deleteFrom(bool videos, size_t currentIndex, DeleteDone done);
    // Takes exactly these files out of the segment's lists and flags.
    static void removeAssets(Segment s, const std::vector<QString> &paths);

    void buildPanels();
    void layoutPanels();
    void layoutMainPanel(QWidget *panel, double w, double h);
    void bringToFront(QWidget *panel);
    void setAlarmSwitches(bool animated);
    void refreshAlarmRows();
    void reloadPWDList();
    void startPatternDialog(int state, const char *promptKey);
    void setPrompt(const char *promptKey);
    void showGesturePasswordView();
    void closePatternDialog();
    void switchBack();
    void toast(const char *key);
    void getAppInfo();
    void loadZoneList();
    void showZoneLabels();
    QWidget *overlayHost() const;

    // --- panels ---
    QWidget *vMainView_;
    QWidget *vAlarmSettingView_;
    QWidget *vPWDManageView_;
    QWidget *vZoonSelectView_;
    QWidget *frontPanel_ = nullptr;
    std::vector<UILabel *> panelTitles_;
    std::vector<QWidget *> panelBars_;
    std::vector<UIButton *> backButtons_;
    QScrollArea *tvMainFunctionListView_;
    QWidget *mainRows_;
    QWidget *versionView_;
    UIImageView *ivAPPFace_;
    UILabel *lblAppName_;
    UILabel *lblAppVersion_;
    UILabel *usernameLabel_;
    UIHelpItemView *btnPWDMange_;
    UIHelpItemView *btnAlarmSetting_;
    UIHelpItemView *btnHplp_;
    UIHelpItemView *btnAlbumManager_;
    UIHelpItemView *btnZoonSelect_;
    UIHelpItemView *btnAboutApp_;
    UIHelpItemView *btnExitApp_;

    // --- prompt settings ---
    std::vector<QWidget *> alarmRows_;
    std::vector<UILabel *> rowLabels_;
    ToggleSwitch *zjsAlarmMsg_;
    ToggleSwitch *zjsAlarmSound_;
    ToggleSwitch *zjsAlarmVibrate_;
    bool isAlarmMsg_ = true;
    bool isAlarmSound_ = false;
    bool isAlarmVibrate_ = false;

    // --- gesture password ---
    QWidget *pwdRow0_;
    UILabel *lblGesturePassword_;
    ToggleSwitch *zjsPWDEnable_;
    UIWQGoButton *btnPWDModify_;
    bool isPWDEnable_ = false;
    QString strGestPassword_;
    QString strSetPassword_;
    int nStat_ = 0;
    QPointer<QWidget> vGSPasswordView_;
    QPointer<GesturePasswordView> gesturePasswordView_;

    // --- server zone ---
    std::vector<ZoneInfo> zoonList_;
    int nZoonSelect_ = 0;
    QWidget *vZoonShowingView_;
    UILabel *lblZoonShowingTitle_;
    UILabel *lblZoonShowingRegion_;
    UILabel *lblZoonShowingDesc_;
    UIImageView *imgvZoonShowingFlag_;
    UIButton *btnZoonShowing_;
    QPointer<QWidget> vZoonSelectListView_;
    std::vector<ZoneTableViewCell *> zoneCells_;

    // --- help page ---
    QPointer<WebPageView> webViewhelp_;

    // --- album ---
    std::shared_ptr<AlbumLoad> load_; // shared with the load blocks
    std::vector<QString> shownAssets_; // the open browser's photo assets
    std::vector<QString> shownVideoAssets_; // and its video assets
    std::vector<GxPhotoPtr> photos_;
    std::vector<GxPhotoPtr> thumbs_;
    std::vector<GxPhotoPtr> Videos_;
    std::vector<GxPhotoPtr> VideoThumbs_;
    std::vector<bool> selections_;
    std::vector<bool> VideoSelections_;
    std::vector<GxPhotoPtr> actionSet_; // at most kMaxShare, index order
    QPointer<QWidget> browser_;
    platform::NotificationCenter::Token albumObserver_; // "reloadAlbum"
};
