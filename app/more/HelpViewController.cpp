/*
 * Runs the "more" screen as four sibling panels of full size, of which the raised one is seen,
 * plus overlays for the pattern dialog and the zone list. The constructor builds the widgets once;
 * InitInterface() refills their texts and can be run again at each appearance. Alarm switches go
 * straight to the AppDelegate, are saved and registered with the server. The password switch
 * instead starts a dialog whose drawings come back through gesturePasswordResult(), with nStat_
 * telling which step is due. Zone choices, whether read back or tapped, pass through
 * onZoonSelectChange().
 */
#include "app/more/HelpViewController.h"

#include "app/screenkit/HelpPages.h"
#include "WQSDK/connect/LibContext.h"
#include "app/screenkit/Handoffs.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/more/AboutVersionView.h"
#include "app/more/UIHelpItemView.h"
#include "app/more/ZoneSelectPopView.h"
#include "app/screenkit/AppExit.h"
#include "app/screenkit/Presenter.h"
#include "app/settings/AppVersion.h"
#include "app/settings/ClientSettings.h"
#include "app/settings/UserSettings.h"
#include "app/shell/AppDelegate.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/ToggleSwitch.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "app/widgets/WebPageView.h"
#include "platform/Dispatch.h"
#include "platform/PlatformInfo.h"
#include "platform/UserDefaults.h"

#include <QLocale>
#include <QMouseEvent>
#include <QScrollArea>

#include <algorithm>

namespace {

constexpr double kBarHeight = 44;
constexpr double kMainRowHeight = 50;
constexpr double kPanelRowHeight = 60;
constexpr double kPanelHeaderHeight = 20;
// Includes the 1-point separator, as the cells are made 79 high. The main and panel rows above
// keep their full height and get 1 point added between them instead.
constexpr double kZoneRowHeight = 80;

const QColor kListBackground = QColor::fromRgbF(0.933f, 0.937f, 0.951f);
const QColor kLightGrey(170, 170, 170);

bool userLoggedIn()
{
    // Read from the stored defaults at each call, so the callers see a login or logout made
    // elsewhere since the screen was built.
    return platform::UserDefaults::standard().boolForKey(UserSettingsKey::userLoginStatus);
}

QString firstPreferredLanguage()
{
    // The delegate's language comes first; the platform's is used when there is no delegate yet or
    // it gives an empty string.
    if (AppDelegate *app = AppDelegate::shared()) {
        const QString language = app->getPreferredLanguage();
        if (!language.isEmpty())
            return language;
    }
    return QString::fromStdString(platform::PlatformInfo::preferredLanguage());
}

// Leaves the click unconnected and the geometry unset, because the callers differ: a panel goes
// back to the main panel, the zone list closes itself.
UIButton *backButton(QWidget *bar)
{
    auto *back = new UIButton(bar);
    back->setObjectName(QStringLiteral("btnBack"));
    setImageNamed(back, QStringLiteral("btnBackNormal.png"));
    setImageNamed(back, QStringLiteral("btnBackPressed.png"), UIButton::State::Highlighted);
    return back;
}

// Takes every click on the view and calls back: the header's icon and
// account label.
class TapFilter : public QObject {
public:
    // The callback is called without a test for empty, so it must hold a function. One filter can
    // serve several widgets, as it does not look at which one was tapped.
    TapFilter(QObject *parent, std::function<void()> tapped) : QObject(parent), tapped_(std::move(tapped)) { }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The press is taken here, so that the release comes back to the
        // view pressed.
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            tapped_();
            return true;
        }
        // Everything but press and release goes on to the widget, painting and resizing included.
        return false;
    }

private:
    std::function<void()> tapped_;
};

} // namespace

HelpViewController::HelpViewController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HelpViewController"));
    fillBackground(this, kListBackground);
    buildPanels();
    getAppInfo();
    albumObserver_ = platform::NotificationCenter::defaultCenter().addObserver(kReloadAlbum,
        [self = QPointer<HelpViewController>(this)](const platform::Notification &) {
            // Posted from any thread; the load starts from the main queue.
            platform::Dispatch::mainAsync([self] {
                // Tested inside the queued block, since the screen may be destroyed between the
                // post and the run.
                if (self)
                    self->loadAssets();
            });
        });
    // A size is needed before InitInterface(), whose layout reads width() and height(); Qt holds
    // back the resize event of a hidden widget until it is shown.
    resize(320, 568 - 68);
    InitInterface();
}

HelpViewController::~HelpViewController()
{
    // Removed first, so that no album notification starts work for a screen that is being taken
    // apart.
    albumObserver_.remove();
    // showGesturePasswordView() hands the dialog to another host, which would keep it alive with
    // this screen as its delegate. While it is still a child here, the base destructor deletes it.
    if (vGSPasswordView_ && vGSPasswordView_->parent() != this)
        delete vGSPasswordView_.data();
    // The list is built as a child of the overlay host, so it does not go with this screen by
    // itself, and its cells call back into it.
    if (vZoonSelectListView_)
        delete vZoonSelectListView_.data();
    // The browser asks this screen for everything: it goes first.
    if (browser_ && Presenter::isPresented(browser_))
        Presenter::dismiss(browser_, false);
    delete browser_.data();
}

// --- building ---

void HelpViewController::buildPanels()
{
    // Appends to panelBars_, panelTitles_ and backButtons_ together, with null for a missing back
    // button, so one index means the same panel in all three. layoutPanels() and backButtonOf()
    // depend on that, and on the order of the four calls below.
    auto panel = [this](const char *name, const char *titleKey, bool withBack) {
        auto *view = new QWidget(this);
        view->setObjectName(QString::fromLatin1(name));
        fillBackground(view, kListBackground);
        const TitleBar bar = makeTitleBar(view);
        // The key stays with the label, so that InitInterface() can look the text up again after a
        // change of language.
        bar.title->setProperty("titleKey", titleKey);
        panelBars_.push_back(bar.bar);
        panelTitles_.push_back(bar.title);
        UIButton *back = nullptr;
        if (withBack) {
            back = backButton(bar.bar);
            connect(back, &QAbstractButton::clicked, this, [this] { onMainViewClick(); });
        }
        backButtons_.push_back(back);
        return view;
    };
    // Added zone, password, prompts, main: the main panel starts in front.
    vZoonSelectView_ = panel("vZoonSelectView", "lblZoonSelect", true);
    vPWDManageView_ = panel("vPWDManageView", "lblPWDManage", true);
    vAlarmSettingView_ = panel("vAlarmSettingView", "lblPromtsSetting", true);
    vMainView_ = panel("vMainView", "tabMore", false);
    // Must name the panel built last, as Qt stacks later siblings on top.
    frontPanel_ = vMainView_;

    // The header.
    versionView_ = new QWidget(vMainView_);
    versionView_->setObjectName(QStringLiteral("versionView"));
    ivAPPFace_ = new UIImageView(versionView_);
    setImageNamed(ivAPPFace_, QStringLiteral("logo"));
    ivAPPFace_->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
    lblAppName_ = new UILabel(versionView_);
    lblAppName_->setTextAlignment(Qt::AlignCenter);
    lblAppName_->setFont(systemFontOfSize(18));
    lblAppVersion_ = new UILabel(versionView_);
    lblAppVersion_->setTextAlignment(Qt::AlignCenter);
    lblAppVersion_->setFont(systemFontOfSize(14));
    lblAppVersion_->setTextColor(QColor(100, 100, 100));
    usernameLabel_ = new UILabel(versionView_);
    usernameLabel_->setObjectName(QStringLiteral("usernameLabel"));
    usernameLabel_->setTextAlignment(Qt::AlignCenter);
    usernameLabel_->setFont(systemFontOfSize(20));
    usernameLabel_->setTextColor(ViewFactory::accentColor());
    usernameLabel_->setAdjustsFontSizeToFitWidth(true);
    usernameLabel_->setMinimumScaleFactor(0.4);
    usernameLabel_->setStyleSheet(QStringLiteral("background: rgba(255,255,255,204); border-radius: 20px;"));
    usernameLabel_->setAttribute(Qt::WA_StyledBackground, true);
    auto *tap = new TapFilter(this, [this] { ivAPPFacePressed(); });
    // Labels and pictures let clicks through to what lies under them; these
    // two take their taps.
    for (QWidget *tappable : { static_cast<QWidget *>(ivAPPFace_), static_cast<QWidget *>(usernameLabel_) }) {
        tappable->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        tappable->installEventFilter(tap);
    }

    // The main list.
    tvMainFunctionListView_ = new QScrollArea(vMainView_);
    tvMainFunctionListView_->setObjectName(QStringLiteral("tvMainFunctionListView"));
    tvMainFunctionListView_->setFrameShape(QFrame::NoFrame);
    tvMainFunctionListView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget() takes ownership of it.
    mainRows_ = new QWidget;
    fillBackground(mainRows_, kListBackground);
    tvMainFunctionListView_->setWidget(mainRows_);
    // Makes a row of the main list and binds it to a member function. The same icon goes into the
    // normal and the lit picture, so the row's picture does not change with its state.
    auto item = [this](const char *name, const char *icon, void (HelpViewController::*action)()) {
        auto *row = new UIHelpItemView(mainRows_);
        row->setObjectName(QString::fromLatin1(name));
        setImageNamed(row->imgFace(), QString::fromLatin1(icon));
        setImageNamed(row->imgFaceOn(), QString::fromLatin1(icon));
        connect(row->btnAction(), &QAbstractButton::clicked, this, [this, action] { (this->*action)(); });
        return row;
    };
    btnPWDMange_ = item("btnPWDMange", "icon_pwd_setting.png", &HelpViewController::onShowPWDManageClick);
    btnAlarmSetting_ = item("btnAlarmSetting", "icon_alarm_setting.png", &HelpViewController::onShowAlarmSettingViewClick);
    btnHplp_ = item("btnHplp", "icon_helpsetting", &HelpViewController::onHelpClick);
    btnAlbumManager_ = item("btnAlbumManager", "AlbumManager.png", &HelpViewController::onAlbumClick);
    btnZoonSelect_ = item("btnZoonSelect", "icon_zone.png", &HelpViewController::onShowZoonSelectionClick);
    btnAboutApp_ = item("btnAboutApp", "icon_softwar", &HelpViewController::onShowAboutAppView);
    btnExitApp_ = item("btnExitApp", "icon_app_exit.png", &HelpViewController::onExitAppClick);

    // The prompt switches.
    ViewFactory *factory = ViewFactory::mainFactory();
    const char *switchNames[] = { "zjsAlarmMsg", "zjsAlarmSound", "zjsAlarmVibrate" };
    ToggleSwitch **switches[] = { &zjsAlarmMsg_, &zjsAlarmSound_, &zjsAlarmVibrate_ };
    // The order message, sound, vibration is shared with the texts in InitInterface() and with
    // refreshAlarmRows(), which reaches the sound and vibration labels as 1 and 2.
    for (int i = 0; i < 3; ++i) {
        auto *row = new QWidget(vAlarmSettingView_);
        fillBackground(row, Qt::white);
        alarmRows_.push_back(row);
        rowLabels_.push_back(entryRowLabel(row));
        ToggleSwitch *sw = factory->defaultSwitch(row);
        sw->setObjectName(QString::fromLatin1(switchNames[i]));
        connect(sw, &QAbstractButton::clicked, this, [this, sw] { handleSwitchEvent(sw); });
        *switches[i] = sw;
    }

    // The gesture password rows.
    pwdRow0_ = new QWidget(vPWDManageView_);
    fillBackground(pwdRow0_, Qt::white);
    lblGesturePassword_ = entryRowLabel(pwdRow0_);
    zjsPWDEnable_ = factory->defaultSwitch(pwdRow0_);
    zjsPWDEnable_->setObjectName(QStringLiteral("zjsPWDEnable"));
    connect(zjsPWDEnable_, &QAbstractButton::clicked, this, [this] { handleSwitchEvent(zjsPWDEnable_); });
    btnPWDModify_ = new UIWQGoButton(vPWDManageView_);
    btnPWDModify_->setObjectName(QStringLiteral("btnPWDModify"));
    btnPWDModify_->setBackgroundColor(Qt::white);
    setImageNamed(btnPWDModify_, QStringLiteral("icon_go.png"));
    setImageNamed(btnPWDModify_, QStringLiteral("icon_go_on.png"), UIButton::State::Highlighted);
    btnPWDModify_->setTitleColor(Qt::black);
    btnPWDModify_->setTitleColor(Qt::blue, UIButton::State::Highlighted);
    connect(btnPWDModify_, &QAbstractButton::clicked, this, [this] { onModifyPasswordClick(); });

    // The zone box.
    vZoonShowingView_ = new QWidget(vZoonSelectView_);
    fillBackground(vZoonShowingView_, Qt::white);
    lblZoonShowingTitle_ = new UILabel(vZoonShowingView_);
    lblZoonShowingTitle_->setFont(systemFontOfSize(13));
    lblZoonShowingTitle_->setTextColor(QColor(120, 120, 120));
    lblZoonShowingRegion_ = new UILabel(vZoonShowingView_);
    lblZoonShowingRegion_->setObjectName(QStringLiteral("lblZoonShowingRegion"));
    lblZoonShowingRegion_->setFont(systemFontOfSize(17));
    lblZoonShowingRegion_->setAdjustsFontSizeToFitWidth(true);
    lblZoonShowingDesc_ = new UILabel(vZoonShowingView_);
    lblZoonShowingDesc_->setObjectName(QStringLiteral("lblZoonShowingDesc"));
    lblZoonShowingDesc_->setFont(systemFontOfSize(12));
    lblZoonShowingDesc_->setTextColor(QColor(120, 120, 120));
    lblZoonShowingDesc_->setAdjustsFontSizeToFitWidth(true);
    lblZoonShowingDesc_->setMinimumScaleFactor(0.5);
    imgvZoonShowingFlag_ = new UIImageView(vZoonShowingView_);
    setImageNamed(imgvZoonShowingFlag_, QStringLiteral("flag_icon.png"));
    btnZoonShowing_ = new UIButton(vZoonShowingView_);
    btnZoonShowing_->setObjectName(QStringLiteral("btnZoonShowing"));
    connect(btnZoonShowing_, &QAbstractButton::clicked, this, [this] { onShowZoonSelectListView(); });
}

void HelpViewController::getAppInfo()
{
    lblAppName_->setText(L("appName"));
    lblAppVersion_->setText(QStringLiteral("V%1").arg(appShortVersionString()));
}

// Writes texts and lays out, but creates nothing, so it may run any number of times. It needs the
// widgets of buildPanels() to exist.
void HelpViewController::InitInterface()
{
    for (UILabel *title : panelTitles_)
        title->setText(L(title->property("titleKey").toByteArray().constData()));
    getAppInfo();
    btnPWDMange_->lblTitle()->setText(L("lblPWDManage"));
    btnAlarmSetting_->lblTitle()->setText(L("lblPromtsSetting"));
    btnHplp_->lblTitle()->setText(L("btnMoreHelp"));
    btnAlbumManager_->lblTitle()->setText(L("btnMoreAlbum"));
    btnZoonSelect_->lblTitle()->setText(L("lblZoonSelect"));
    btnAboutApp_->lblTitle()->setText(L("aboutApp"));
    // Read once, so that the exit row and the account label agree on whether someone is logged in.
    const bool loggedIn = userLoggedIn();
    btnExitApp_->lblTitle()->setText(L(loggedIn ? "helpViewControllerLogOut" : "lblExitApp"));
    const char *rowKeys[] = { "lblRecvAlarm", "lblAlarmSound", "lblAlarmVibrate" };
    for (size_t i = 0; i < rowLabels_.size(); ++i)
        rowLabels_[i]->setText(L(rowKeys[i]));
    lblGesturePassword_->setText(L("lblGesturePassword"));
    btnPWDModify_->setTitle(L("lblModifyGesturePassword"));
    // Takes the font of the switch row above, so that the two rows of the panel look alike.
    btnPWDModify_->titleLabel()->setFont(lblGesturePassword_->font());
    lblZoonShowingTitle_->setText(L("lblZoneSelect"));
    // The application's name stands in for the account while nobody is logged in.
    QString account = L("appName");
    if (loggedIn) {
        const std::string name = CLDDatabaseManager::defaultManager().userInfo().username;
        account = QString::fromStdString(name);
    }
    usernameLabel_->setText(account);
    loadZoneList();
    layoutPanels();
}

void HelpViewController::loadZoneList()
{
    zoonList_ = ZoneSelectPopView::zoneList();
}

// --- layout ---

void HelpViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanels();
}

// Works out all positions afresh from the current size and changes no state, so it can be called
// at any time after buildPanels(). The hidden panels are laid out too, which is why bringing one
// to the front needs no layout of its own.
void HelpViewController::layoutPanels()
{
    const double w = width();
    const double h = height();
    for (QWidget *panel : { vMainView_, vAlarmSettingView_, vPWDManageView_, vZoonSelectView_ })
        panel->setGeometry(rect());
    for (size_t i = 0; i < panelBars_.size(); ++i) {
        if (UIButton *back = backButtons_[i]) {
            layoutTitleBar(TitleBar { panelBars_[i], panelTitles_[i] }, back, w);
            continue;
        }
        // The main panel's bar has no back button: the title spans it.
        panelBars_[i]->setGeometry(0, 0, int(w), int(kBarHeight));
        panelTitles_[i]->setGeometry(0, 0, int(w), int(kBarHeight));
    }
    layoutMainPanel(vMainView_, w, h);

    // Prompt settings: one section of three rows under a 20-point header.
    for (size_t i = 0; i < alarmRows_.size(); ++i) {
        // The rows start at 44 + 20 = 64, then at 125 and 186; the spare point between them lets
        // the panel's background through as a separator.
        const double y = kBarHeight + kPanelHeaderHeight + i * (kPanelRowHeight + 1);
        alarmRows_[i]->setGeometry(0, int(y), int(w), int(kPanelRowHeight));
        rowLabels_[i]->setGeometry(15, int((kPanelRowHeight - 40) / 2), int(0.6 * w), 40);
    }
    // The password switch shares the loop because its row has the same height and width as the
    // alarm rows; the positions are relative to each switch's own row.
    for (ToggleSwitch *sw : { zjsAlarmMsg_, zjsAlarmSound_, zjsAlarmVibrate_, zjsPWDEnable_ }) {
        const QSize size = sw->sizeHint();
        sw->setGeometry(int(w - 15 - size.width()), int((kPanelRowHeight - size.height()) / 2), size.width(),
            size.height());
    }

    // Gesture password: the switch row, then the change row while the lock is on.
    pwdRow0_->setGeometry(0, int(kBarHeight + kPanelHeaderHeight), int(w), int(kPanelRowHeight));
    lblGesturePassword_->setGeometry(15, int((kPanelRowHeight - 40) / 2), int(0.6 * w), 40);
    // Starts at 15 in line with the labels above and is 15 narrower, so it ends at the right edge.
    // Its top is 44 + 20 + 60 + 1 = 125.
    btnPWDModify_->setGeometry(15, int(kBarHeight + kPanelHeaderHeight + kPanelRowHeight + 1), int(w - 15),
        int(kPanelRowHeight));

    // Zone: the box 20 points under the title bar.
    const double boxW = 0.9 * w;
    // With a width of 320 the box is 288 wide at x 16. The flag then spans 238 to 278 and the
    // texts end at 228, 10 points short of it.
    vZoonShowingView_->setGeometry(int((w - boxW) / 2), int(kBarHeight + 20), int(boxW), 70);
    imgvZoonShowingFlag_->setGeometry(int(boxW - 50), 15, 40, 40);
    lblZoonShowingTitle_->setGeometry(10, 4, int(boxW - 70), 18);
    lblZoonShowingRegion_->setGeometry(10, 22, int(boxW - 70), 24);
    lblZoonShowingDesc_->setGeometry(10, 46, int(boxW - 70), 20);
    // Covers the whole box and is raised over its texts and flag, so that a tap anywhere on it
    // opens the list.
    btnZoonShowing_->setGeometry(0, 0, int(boxW), 70);
    btnZoonShowing_->raise();
}

void HelpViewController::layoutMainPanel(QWidget *, double w, double h)
{
    // The header: 0.35 of the height, at most 300; icon, name and version
    // centred one below the other, shrunk together when they do not fit.
    const double headerH = std::min(0.35 * h, 300.0);
    versionView_->setGeometry(0, int(kBarHeight), int(w), int(headerH));
    double icon = 70;
    double nameH = 24;
    double versionH = 18;
    const double accountH = 40;
    // Comes to 166 at full size, so the shrinking starts below a screen height of about 474. At a
    // height of 500 the header is 175 and the icon starts 4.5 points down.
    double total = icon + 2 + nameH + 2 + versionH + 10 + accountH;
    if (total > headerH) {
        const double scale = headerH / total * 0.98;
        icon *= scale;
        nameH *= scale;
        versionH *= scale;
        total *= scale;
    }
    double y = (headerH - total) / 2;
    ivAPPFace_->setGeometry(int((w - icon) / 2), int(y), int(icon), int(icon));
    y += icon + 2;
    lblAppName_->setGeometry(0, int(y), int(w), int(nameH));
    y += nameH + 2;
    lblAppVersion_->setGeometry(0, int(y), int(w), int(versionH));
    y += versionH + 10;
    // 80 wider than the icon: 150 at full size, which puts the label at x 85 on a width of 320.
    const double accountW = icon + 80;
    usernameLabel_->setGeometry(int((w - accountW) / 2), int(y), int(accountW), int(accountH));

    // The list: four sections of 2, 2, 2 and 1 rows, 15 points between them.
    const double listTop = kBarHeight + headerH;
    tvMainFunctionListView_->setGeometry(0, int(listTop), int(w), int(h - listTop));
    const std::vector<std::vector<UIHelpItemView *>> sections = { { btnPWDMange_, btnAlarmSetting_ },
        { btnHplp_, btnAlbumManager_ }, { btnZoonSelect_, btnAboutApp_ }, { btnExitApp_ } };
    double rowY = 0;
    for (size_t s = 0; s < sections.size(); ++s) {
        // The gap goes before each section but the first. The rows start at 0 and 51, then 117 and
        // 168, 234 and 285, and 351 for the last one.
        rowY += s == 0 ? 0 : 15;
        for (UIHelpItemView *row : sections[s]) {
            row->setGeometry(0, int(rowY), int(w), int(kMainRowHeight));
            rowY += kMainRowHeight + 1;
        }
    }
    // The scroll area does not resize its widget, so this height decides how far the list scrolls.
    // It comes to 7 * 51 + 3 * 15 = 402, against 281 visible on a screen 500 high.
    mainRows_->resize(int(w), int(rowY));
}

// Only restacks: the other panels stay shown underneath, covered by the raised one. Go through
// here rather than calling raise() directly, or frontPanel_ no longer tells which panel is in
// front.
void HelpViewController::bringToFront(QWidget *panel)
{
    panel->raise();
    frontPanel_ = panel;
}

UIButton *HelpViewController::backButtonOf(QWidget *panel) const
{
    // Must list the panels in the order buildPanels() made them. The main panel gives the null
    // stored for it, the same answer as for an unknown widget.
    const QWidget *panels[] = { vZoonSelectView_, vPWDManageView_, vAlarmSettingView_, vMainView_ };
    for (size_t i = 0; i < 4; ++i)
        if (panels[i] == panel)
            return backButtons_[i];
    return nullptr;
}

QWidget *HelpViewController::overlayHost() const
{
    // Overlays belong on the topmost presented screen; put on this window while another screen is
    // presented, they could lie hidden below it.
    if (QWidget *top = Presenter::topmost())
        return top;
    return window();
}

void HelpViewController::toast(const char *key)
{
    ToastView::showToast(window(), L(key), ToastView::Center, 1000);
}

// --- appearing ---

void HelpViewController::freshView()
{
    // Copies the delegate's flags before the switches are set from them. Without a delegate the
    // last known values stay.
    if (AppDelegate *app = AppDelegate::shared()) {
        isAlarmSound_ = app->_isAlarmSound;
        isAlarmVibrate_ = app->_isAlarmVibrate;
        isAlarmMsg_ = app->_isRecvMsg;
    }
    setAlarmSwitches(true);
}

void HelpViewController::viewDidAppear()
{
    InitInterface();
    loadAssets();
}

void HelpViewController::onMainViewClick()
{
    bringToFront(vMainView_);
    layoutPanels();
}

// --- prompt settings ---

void HelpViewController::setAlarmSwitches(bool)
{
    zjsAlarmMsg_->setOn(isAlarmMsg_);
    zjsAlarmSound_->setOn(isAlarmSound_);
    zjsAlarmVibrate_->setOn(isAlarmVibrate_);
    refreshAlarmRows();
}

void HelpViewController::refreshAlarmRows()
{
    // Sound and vibration mean nothing while messages are off, so they are disabled and greyed.
    // Their own on or off position is left alone, so turning messages on again brings back the
    // earlier choice.
    const bool on = zjsAlarmMsg_->isOn();
    zjsAlarmSound_->setEnabled(on);
    zjsAlarmVibrate_->setEnabled(on);
    rowLabels_[1]->setTextColor(on ? Qt::black : kLightGrey);
    rowLabels_[2]->setTextColor(on ? Qt::black : kLightGrey);
}

void HelpViewController::onShowAlarmSettingViewClick()
{
    freshView();
    bringToFront(vAlarmSettingView_);
}

void HelpViewController::handleSwitchEvent(QObject *sender)
{
    auto *sw = qobject_cast<ToggleSwitch *>(sender);
    if (!sw)
        return;
    // The password switch does not take effect by itself: isPWDEnable_ stays as it was until the
    // dialog succeeds, and switchBack() returns the switch to it otherwise.
    if (sw == zjsPWDEnable_) {
        // Asks the stored state and not the switch, which the click may have moved already. A lock
        // that is on leads to removal, one that is off to creation.
        if (isPWDEnable_)
            startPatternDialog(kRemoveOld, "lblPlsEnterOld");
        else
            startPatternDialog(kCreateDraw, "lblPlsSetAPassword");
        return;
    }
    refreshAlarmRows();
    updateSettings();
}

void HelpViewController::updateSettings()
{
    AppDelegate *app = AppDelegate::shared();
    if (!app)
        return;
    // The order matters from here: the switches are read, the delegate gets the new flags, they
    // are saved, and the registration comes last so that it sends the current ones.
    isAlarmMsg_ = zjsAlarmMsg_->isOn();
    isAlarmSound_ = zjsAlarmSound_->isOn();
    isAlarmVibrate_ = zjsAlarmVibrate_->isOn();
    app->set_isRecvMsg(isAlarmMsg_);
    app->pushRegistration().set_isDevcieRegisted(false);
    app->_isAlarmSound = isAlarmSound_;
    app->_isAlarmVibrate = isAlarmVibrate_;
    app->updateUserSetting();
    // The registered flag was just cleared: this registers again with the
    // new flags.
    app->registDeviceToServer(true);
}

// --- gesture password ---

void HelpViewController::onShowPWDManageClick()
{
    // Refreshes the local copies before a dialog can start, since gesturePasswordResult() compares
    // the drawings with strGestPassword_ and not with the delegate.
    if (AppDelegate *app = AppDelegate::shared()) {
        isPWDEnable_ = app->_isPWDEnable();
        strGestPassword_ = app->_strPassword();
    }
    zjsPWDEnable_->setOn(isPWDEnable_);
    bringToFront(vPWDManageView_);
    reloadPWDList();
}

void HelpViewController::reloadPWDList()
{
    // The change row is hidden while the lock is off, so a change starts with an existing pattern
    // to compare against.
    btnPWDModify_->setVisible(isPWDEnable_);
}

void HelpViewController::onModifyPasswordClick()
{
    startPatternDialog(kChangeOld, "lblPlsEnterOld");
}

// Clears the drawing as well, so that each step of a dialog starts empty. The view must exist,
// which showGesturePasswordView() sees to.
void HelpViewController::setPrompt(const char *promptKey)
{
    gesturePasswordView_->setTitle(L(promptKey));
    gesturePasswordView_->setClear();
}

// Entry to all three dialogs. The state is set before the view appears, and the view is made
// before setPrompt() uses it. A state left over from an earlier dialog is overwritten here, which
// is why the final steps need not reset nStat_.
void HelpViewController::startPatternDialog(int state, const char *promptKey)
{
    nStat_ = state;
    showGesturePasswordView();
    setPrompt(promptKey);
}

void HelpViewController::showGesturePasswordView()
{
    // Built on first use and kept for later dialogs; a new one is made when the pointer is null
    // again.
    if (!vGSPasswordView_) {
        vGSPasswordView_ = new QWidget(this);
        vGSPasswordView_->setObjectName(QStringLiteral("vGSPasswordView"));
        fillBackground(vGSPasswordView_, Qt::white);
        gesturePasswordView_ = new GesturePasswordView(vGSPasswordView_);
        gesturePasswordView_->setGesturePasswordDelegate(this);
    }
    QWidget *host = overlayHost();
    // The topmost screen can differ from one dialog to the next, so the host is chosen each time.
    // setParent() hides a widget, hence the show() below.
    vGSPasswordView_->setParent(host);
    vGSPasswordView_->setGeometry(host->rect());
    gesturePasswordView_->setGeometry(host->rect());
    vGSPasswordView_->show();
    vGSPasswordView_->raise();
}

void HelpViewController::closePatternDialog()
{
    if (vGSPasswordView_)
        vGSPasswordView_->hide();
}

void HelpViewController::switchBack()
{
    // The switch may already show what the user asked for; this puts it back to what is in force.
    zjsPWDEnable_->setOn(isPWDEnable_);
}

// Takes one finished drawing and moves the dialog on. Creating goes kCreateDraw, kCreateConfirm;
// changing goes kChangeOld, kChangeNew, kChangeConfirm; removing goes kRemoveOld, kRemoveConfirm.
// The steps before the last just keep or check the drawing and ask for the next one. The enabled
// flag, the stored pattern and the delegate change in a confirming step alone, so a dialog broken
// off earlier leaves the lock as it was.
void HelpViewController::gesturePasswordResult(const QString &p)
{
    AppDelegate *app = AppDelegate::shared();
    auto save = [app] {
        if (app)
            app->updateUserSetting();
    };
    switch (nStat_) {
    case kCreateDraw:
        // Holds the first drawing until the confirming one arrives; strGestPassword_ keeps the
        // pattern in force.
        strSetPassword_ = p;
        setPrompt("lblPlsConfirmPassword");
        nStat_ = kCreateConfirm;
        break;
    case kCreateConfirm:
        // Closed before the comparison, as both outcomes end the dialog. The clearing after it
        // keeps the drawing from staying in the reused view.
        closePatternDialog();
        gesturePasswordView_->setClear();
        if (p == strSetPassword_) {
            isPWDEnable_ = true;
            reloadPWDList();
            strGestPassword_ = p;
            if (app) {
                // Pattern first, then the flag, so the lock is not switched on in the delegate
                // before its pattern is there. Both precede save(), which stores them together.
                app->set_strPassword(p);
                app->set_isPWDEnable(true);
            }
            save();
            toast("lblCreatePWDOK");
        } else {
            switchBack();
            toast("lblCreatePwdFail");
        }
        break;
    case kChangeOld:
        // A wrong old pattern ends the dialog with a message instead of asking again; the lock and
        // its pattern stay.
        if (p == strGestPassword_) {
            setPrompt("lblPlsEnterNew");
            nStat_ = kChangeNew;
        } else {
            closePatternDialog();
            toast("lblModifyPwdFailPWDErr");
        }
        break;
    case kChangeNew:
        strSetPassword_ = p;
        setPrompt("lblPlsConfirmPassword");
        nStat_ = kChangeConfirm;
        break;
    case kChangeConfirm:
        closePatternDialog();
        gesturePasswordView_->setClear();
        if (p == strSetPassword_) {
            // The lock was on and stays on, so neither the flag nor the switch is touched.
            strGestPassword_ = p;
            if (app)
                app->set_strPassword(p);
            save();
            toast("lblModifyPWDOK");
        } else {
            toast("lblModifyPwdFailConfirmNOMatch");
        }
        break;
    case kRemoveOld:
        // The drawing is kept unchecked here; it is compared with the pattern in force only after
        // the second drawing.
        strSetPassword_ = p;
        setPrompt("lblPlsConfirmPassword");
        nStat_ = kRemoveConfirm;
        break;
    case kRemoveConfirm:
        closePatternDialog();
        gesturePasswordView_->setClear();
        // The two drawings are compared with each other before the stored pattern. With A stored,
        // drawing A then B reports a mismatch, B then B reports a wrong password, and A then A
        // removes the lock.
        if (p != strSetPassword_) {
            switchBack();
            toast("lblDeletePwdFailConfirmNOMatch");
        } else if (p != strGestPassword_) {
            switchBack();
            toast("lblDeletePwdFailPWDErr");
        } else {
            isPWDEnable_ = false;
            reloadPWDList();
            strGestPassword_.clear();
            if (app) {
                app->set_strPassword(QString());
                app->set_isPWDEnable(false);
            }
            save();
            toast("lblDeletePWDOK");
        }
        break;
    default:
        break;
    }
}

// Putting the switch back is enough, because an unfinished dialog has changed neither isPWDEnable_
// nor the delegate.
void HelpViewController::cancelView()
{
    closePatternDialog();
    switchBack();
    reloadPWDList();
}

// --- server zone ---

void HelpViewController::onShowZoonSelectionClick()
{
    // Sends the library's current zone through the same path as a tap, so that the labels show it
    // before the panel comes forward. The index is written back unchanged.
    onZoonSelectChange(LibContext::getZoneIndex());
    bringToFront(vZoonSelectView_);
}

void HelpViewController::onZoonSelectChange(int index)
{
    // Stored before showZoneLabels(), which reads it. A tapped cell gets here from its own signal,
    // so the list that holds the cell must survive the call, as onHideZoonSelectListView()
    // arranges.
    nZoonSelect_ = index;
    showZoneLabels();
    onHideZoonSelectListView();
    LibContext::setZoneIndex(index);
}

void HelpViewController::showZoneLabels()
{
    // An index outside the list, or an empty list, leaves the labels with the texts they had.
    if (nZoonSelect_ < 0 || nZoonSelect_ >= int(zoonList_.size()))
        return;
    lblZoonShowingRegion_->setText(QString::fromStdString(zoonList_[size_t(nZoonSelect_)].strTitle));
    lblZoonShowingDesc_->setText(QString::fromStdString(zoonList_[size_t(nZoonSelect_)].strDesc));
}

void HelpViewController::onShowZoonSelectListView()
{
    // A list still open is closed first; a new one is built each time, so that its size, texts and
    // check mark fit the current state.
    onHideZoonSelectListView();
    QWidget *host = overlayHost();
    auto *view = new QWidget(host);
    view->setObjectName(QStringLiteral("vZoonSelectListView"));
    fillBackground(view, kListBackground);
    view->setGeometry(host->rect());
    const double w = host->width();
    const double h = host->height();
    const TitleBar bar = makeTitleBar(view);
    bar.title->setText(L("lblZoonSelectTitle"));
    UIButton *back = backButton(bar.bar);
    connect(back, &QAbstractButton::clicked, this, [this] { onHideZoonSelectListView(); });
    layoutTitleBar(bar, back, w);
    auto *list = new QScrollArea(view);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setGeometry(0, int(kBarHeight), int(w), int(h - kBarHeight));
    auto *rows = new QWidget;
    fillBackground(rows, QColor(200, 199, 204)); // the separators show between the rows
    const double top = kPanelHeaderHeight;
    // Leaves 12 points for the scroll bar when the rows are higher than the space below the bar.
    // On a host of 320 by 500 that space is 456: five zones need 420 and keep the full 320, six
    // need 500 and get 308.
    const double rowW = w - (top + zoonList_.size() * kZoneRowHeight > h - kBarHeight ? 12 : 0);
    rows->resize(int(rowW), int(top + zoonList_.size() * kZoneRowHeight));
    zoneCells_.clear();
    for (size_t row = 0; row < zoonList_.size(); ++row) {
        auto *cell = new ZoneTableViewCell(rows);
        cell->setZoneInfo(&zoonList_[row]);
        cell->setCheck(int(row) == nZoonSelect_);
        // One point lower than the row's pitch, which leaves the line of grey between neighbours.
        cell->initInterface(QRectF(0, top + row * kZoneRowHeight, rowW, kZoneRowHeight - 1));
        connect(cell, &ZoneTableViewCell::clicked, this, [this, row] { onZoonSelectChange(int(row)); });
        zoneCells_.push_back(cell);
    }
    // The scroll area takes ownership of the rows here and keeps the size set above.
    list->setWidget(rows);
    vZoonSelectListView_ = view;
    view->show();
    view->raise();
    showZoneLabels();
}

void HelpViewController::onHideZoonSelectListView()
{
    // Does nothing to the screen when no list is open. Deletion is put off because the call can
    // come from a cell or the back button inside the view, whose signal is still running.
    if (vZoonSelectListView_) {
        vZoonSelectListView_->hide();
        vZoonSelectListView_->deleteLater();
    }
    vZoonSelectListView_ = nullptr;
    // The cells go with the view, so their pointers are dropped now and zoneCellAt() cannot hand
    // one out afterwards.
    zoneCells_.clear();
}

ZoneTableViewCell *HelpViewController::zoneCellAt(int row) const
{
    return row >= 0 && row < int(zoneCells_.size()) ? zoneCells_[size_t(row)] : nullptr;
}

// --- help, about, exit, account ---

QString HelpViewController::helpPageUrl(const QString &language, bool systemVersion8OrLater)
{
    // The leading colons pick the free function; without them the name would find this member,
    // which takes two arguments.
    return ::helpPageUrl(language, systemVersion8OrLater, kHelpPageChinese, kHelpPageEnglish);
}

QString HelpViewController::phoneLanguageTag(const QLocale &locale)
{
    return QString::fromStdString(platform::PlatformInfo::languageTag(locale));
}

void HelpViewController::onHelpClick()
{
    // The address depends on the language and on whether the system version is at least 8, both
    // looked up at the click.
    const QString url = helpPageUrl(firstPreferredLanguage(), platform::PlatformInfo::isSystemVersionAtLeast(8));
    // A new page each time, as the header's titles follow the language.
    if (webViewhelp_)
        webViewhelp_->deleteLater();
    webViewhelp_ = WebPageView::webPageView();
    webViewhelp_->setObjectName(QStringLiteral("webViewhelp"));
    webViewhelp_->setTitle(L("btnMoreHelp"));
    webViewhelp_->addToWindow(window());
    webViewhelp_->setUrl(url);
}

WebPageView *HelpViewController::webViewhelp() const
{
    return webViewhelp_;
}

void HelpViewController::onShowAboutAppView()
{
    // The page belongs to the window and removes itself, so no pointer to it is kept.
    AboutVersionView::showOver(window());
}

void HelpViewController::onExitAppClick()
{
    // Read once and captured by the block below, so that Yes does what the question said even if
    // the login state changes while the card is open.
    const bool loggedIn = userLoggedIn();
    auto *alert = new TwoButtonAlertView(QString(), L(loggedIn ? "helpViewControllerLogOutConfirm" : "noticeIfExitApp"),
        L("btnYES"), L("btnNO"));
    alert->setObjectName(QStringLiteral("ExitAlertView"));
    alert->setLeftBlock([loggedIn] {
        AppDelegate *app = AppDelegate::shared();
        if (!loggedIn) {
            if (app)
                app->exitApplication();
            else
                AppExit::exitApplication(0);
            return;
        }
        // Not logged in any more, the token gone, the login screen over
        // the root with the account's name filled in.
        if (app)
            app->logOut();
    });
    alert->show(overlayHost());
}

void HelpViewController::ivAPPFacePressed()
{
    // The account's details with an account, else the login screen.
    if (userLoggedIn()) {
        // The account screens are reached through a handoff that may be null; the tap then opens
        // nothing.
        if (handoff::AccountScreens *account = handoff::account())
            account->presentAccountDetails();
        return;
    }
    if (AppDelegate *app = AppDelegate::shared())
        app->isGotoLoginVC = true;
    if (handoff::AccountScreens *account = handoff::account())
        account->presentLogin();
}
