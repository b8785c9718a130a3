// The configuration screen's frame: building, layout, the menu, the pages,
// the device record, leaving and help. See ConfigViewController.h.
#include "app/config/ConfigViewController.h"

#include "app/screenkit/HelpPages.h"
#include "app/config/AccountConfigView.h"
#include "app/config/AlarmAndPromptView.h"
#include "app/config/ConfigPanelView.h"
#include "app/config/DatetimeConfigView.h"
#include "app/config/IPConfigView.h"
#include "app/config/NetworkConfigView.h"
#include "app/config/RecordConfigView.h"
#include "app/config/UIConfigItemView.h"
#include "app/config/VersionInfoView.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/PlayBackDeviceTableViewCell.h"
#include "app/screenkit/PlayDelegate.h"
#include "app/screenkit/Presenter.h"
#include "app/settings/ClientSettings.h"
#include "app/shell/AppDelegate.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/ActivityIndicatorView.h"
#include "app/widgets/GuideToSelect.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/TextLengthLimit.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/UIWQDeviceSelectView.h"
#include "app/widgets/WebPageView.h"

#include "WQSDK/connect/WQDevice.h"
#include "platform/PlatformInfo.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVariantAnimation>

namespace {

const QColor kAccent(0, 129, 226);
const QColor kBackground(240, 240, 240);

// The black veil under the open picker: painted at its alpha, it takes
// every press so nothing below it can be used.
class ConfigVeil : public QWidget {
public:
    // Holds a reference to the screen's alpha rather than a copy, so each repaint uses the value
    // of that moment; the double must stay valid as long as the veil can be painted. An alpha of
    // 0.7 paints black at 178 of 255.
    ConfigVeil(QWidget *parent, const double &alpha) : QWidget(parent), alpha_(alpha)
    {
        setObjectName(QStringLiteral("MaskView"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, int(alpha_ * 255)));
    }
    // The base class would ignore the event, and Qt would then offer the press to configView_ and
    // on to the screen's own mousePressEvent.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }

private:
    const double &alpha_;
};

QScrollArea *plainScrollArea(QWidget *parent, const QString &name)
{
    auto *area = new QScrollArea(parent);
    area->setObjectName(name);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The area does not size its content, so whoever fills it must resize the content widget by
    // hand, as layoutMenu does at its end; otherwise the scroll range stays that of the old size.
    area->setWidgetResizable(false);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    area->viewport()->setAutoFillBackground(false);
    return area;
}

} // namespace

ConfigViewController::ConfigViewController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConfigViewController"));
    databaseManager_ = std::make_unique<DataBaseManager>();
    ids_ = std::make_shared<OpIds>();
    // The records start as empty objects instead of null, so the getters have something to return
    // before a first read has come in.
    networkConfig_ = std::make_shared<NetworkInfo>();
    recordConfig_ = std::make_shared<RecordInfo>();
    userConfig_ = std::make_shared<AccountInfo>();
    versionInfo_ = std::make_shared<VersionInfo>();
    datetimeConfig_ = std::make_shared<DateTimeInfo>();
    alarmAndPromptInfo_ = std::make_shared<AlarmPromptInfo>();
    updateInfo_ = std::make_shared<DeviceUpdateInfo>();
    ipConfigInfo_ = std::make_shared<IPConfigInfo>();

    // The panels first, the configuration area last, so that the menu
    // covers the panels until one is brought to the front.
    buildPanels();

    serverInfoView_ = new QWidget(this);
    serverInfoView_->setObjectName(QStringLiteral("serverInfoView"));
    fillBackground(serverInfoView_, kBackground);
    // Without the device screens' hand-off serverInfoEdit_ stays null and ShowServerInfoConfigView
    // does nothing. The screen passes itself as the editor's delegate, so saving and cancelling
    // come back through SaveServerInfo and SaveCancel.
    if (handoff::DeviceScreens *devices = handoff::devices())
        serverInfoEdit_ = devices->makeDeviceRecordEditor(serverInfoView_, this);
    serverInfoView_->hide();

    configView_ = new QWidget(this);
    configView_->setObjectName(QStringLiteral("configView"));
    fillBackground(configView_, kBackground);
    topToolView_ = new QWidget(configView_);
    topToolView_->setObjectName(QStringLiteral("topToolView"));
    fillBackground(topToolView_, kAccent);
    lblSettingTitle_ = new UILabel(topToolView_);
    lblSettingTitle_->setObjectName(QStringLiteral("lblSettingTitle"));
    lblSettingTitle_->setTextColor(Qt::white);
    lblSettingTitle_->setTextAlignment(Qt::AlignCenter);
    lblSettingTitle_->setFont(systemFontOfSize(18));
    btnBack_ = new UIButton(topToolView_);
    btnBack_->setObjectName(QStringLiteral("btnBack"));
    setImageNamed(btnBack_, QStringLiteral("btnBackNormal.png"));
    setImageNamed(btnBack_, QStringLiteral("btnBackPressed.png"), UIButton::State::Highlighted);
    connect(btnBack_, &QAbstractButton::clicked, this, [this] { onExitConfigViewClick(); });
    btnWebHelp_ = new UIButton(topToolView_);
    btnWebHelp_->setObjectName(QStringLiteral("btnWebHelp"));
    setImageNamed(btnWebHelp_, QStringLiteral("icon_helpsetting.png"));
    connect(btnWebHelp_, &QAbstractButton::clicked, this, [this] { helpClick(); });

    // Comes before the picker is built: Qt stacks later siblings higher, so the picker's frame can
    // grow over the menu instead of opening behind it.
    buildMenu();

    // The picker: its frame, the list inside it, the row with the button
    // above both, and the veil that is put under it while it is open.
    deviceSelectBackgroundView_ = new QWidget(configView_);
    deviceSelectBackgroundView_->setObjectName(QStringLiteral("deviceSelectBackgroundView"));
    deviceSelectBackgroundView_->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names this one object, which keeps the border and the rounded corners off the
    // child widgets; it must match the object name set above.
    deviceSelectBackgroundView_->setStyleSheet(
        QStringLiteral("#deviceSelectBackgroundView { background: white; border: 1px solid rgb(211, 211, 211);"
                       " border-radius: 5px; }"));
    tbvServerList_ = plainScrollArea(deviceSelectBackgroundView_, QStringLiteral("tbvServerList"));
    // Made without a parent because setWidget makes the scroll area its owner.
    serverListContent_ = new QWidget();
    tbvServerList_->setWidget(serverListContent_);
    pickerRows_ = std::make_unique<DevicePickerRows>(serverListContent_, QStringLiteral("ConfigDeviceTableViewCell"),
        [this](int row) { didSelectServerRow(row); });
    dsvDeviceSelect_ = new UIWQDeviceSelectView(configView_);
    dsvDeviceSelect_->setObjectName(QStringLiteral("dsvDeviceSelect"));
    connect(dsvDeviceSelect_->btnAction(), &QAbstractButton::clicked, this,
        [this] { onShowDeviceSelectView(); });
    setImageNamed(dsvDeviceSelect_->btnAction(),
        QStringLiteral("btn_pb_drop_flag_normal.png"));
    maskView_ = new ConfigVeil(nullptr, veilAlpha_);
    maskView_->setParent(configView_);
    maskView_->hide();

    guideToSelect_ = new GuideToSelect(configView_);
    guideToSelect_->setObjectName(QStringLiteral("guideToSelect"));
    guideToSelect_->hide();

    // The busy overlay: a grey box with a spinner and a blue text.
    configActivityView_ = new QWidget(this);
    configActivityView_->setObjectName(QStringLiteral("configActivityView"));
    configActivityContainter_ = new QWidget(configActivityView_);
    configActivityContainter_->setObjectName(QStringLiteral("configActivityContainter"));
    configActivityContainter_->setAttribute(Qt::WA_StyledBackground, true);
    configActivityContainter_->setStyleSheet(
        QStringLiteral("#configActivityContainter { background: rgb(200, 200, 200); border-radius: 5px; }"));
    activityIndicatorView_ = new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, configActivityContainter_);
    lblConfigNotice_ = new UILabel(configActivityContainter_);
    lblConfigNotice_->setObjectName(QStringLiteral("lblConfigNotice"));
    lblConfigNotice_->setTextColor(kAccent);
    lblConfigNotice_->setTextAlignment(Qt::AlignCenter);
    lblConfigNotice_->setAdjustsFontSizeToFitWidth(true);
    lblConfigNotice_->setMinimumScaleFactor(0.5);
    configActivityView_->hide();

    configView_->raise();
    // These two calls stay last: between them they reach widgets from every part built above, down
    // to the busy overlay, and most of those pointers have no value until the constructor has set
    // them.
    initSurfacelanguage();
    InitInterface();
}

ConfigViewController::~ConfigViewController()
{
    // Workers still running find their ids stale and drop their results.
    ShowConfigView();
    // The help page is put on the window and is not a child of this screen, so it has to be
    // deleted separately. The QPointer is null if the page is already gone.
    if (webViewhelp_)
        webViewhelp_->deleteLater();
}

void ConfigViewController::buildPanels()
{
    // The order of the views as the screen stacks them.
    versionInfoView_ = new VersionInfoView(this);
    accountConfigView_ = new AccountConfigView(this);
    recordConfigView_ = new RecordConfigView(this);
    networkConfigView_ = new NetworkConfigView(this);
    datetimeConfigView_ = new DatetimeConfigView(this);
    alarmAndPromptView_ = new AlarmAndPromptView(this);
    ipConfigView_ = new IPConfigView(this);
    buildAlarmPage();
    // Relies on the panel pages being numbered without a gap, 111 to 117, and on panelOf having a
    // panel for each. A new page number inside this range needs its case there first, or this loop
    // and the one in InitInterface would use a null panel.
    for (int32_t page = kPageNetwork; page <= kPageIPConfig; ++page) {
        ConfigPanelView *panel = panelOf(page);
        connect(panel->backButton(), &QAbstractButton::clicked, this, [this] { ShowConfigView(); });
    }
    connect(recordConfigView_, &RecordConfigView::saveRequested, this, [this] { onRecordSaveClick(); });
    connect(recordConfigView_, &RecordConfigView::formatRequested, this, [this] { startFormat(); });
    connect(datetimeConfigView_, &DatetimeConfigView::saveRequested, this,
        [this](bool phoneTime) { onDatetimeSaveClick(phoneTime); });
    // The bar's title is written again when the zone list closes, so it is the panel's own title
    // with the device's name whatever it read in between.
    connect(datetimeConfigView_, &DatetimeConfigView::zoneListClosed, this, [this] {
        datetimeConfigView_->lblTitle()->setText(panelTitle(datetimeConfigView_->titleKey()));
    });
    wireAccountAndVersionPanels();
}

void ConfigViewController::buildMenu()
{
    configTableView_ = plainScrollArea(configView_, QStringLiteral("configTableView"));
    menuContent_ = new QWidget();
    configTableView_->setWidget(menuContent_);
    // The title key is kept on the item as a property, so that initSurfacelanguage can look the
    // words up again after a language change without a second table of keys. Items start out
    // hidden under the screen and are moved into their cells by the loop below.
    auto item = [this](const char *name, const char *icon, const char *titleKey) {
        auto *v = new UIConfigItemView(this);
        v->setObjectName(QString::fromLatin1(name));
        v->setProperty("titleKey", QString::fromLatin1(titleKey));
        v->setParamFace(QString::fromLatin1(icon), QString::fromLatin1(icon), L(titleKey));
        v->hide();
        return v;
    };
    civNetwork_ = item("civNetwork", "icon_network.png", "lblNetSetting");
    civAlarmAndPromts_ = item("civAlarmAndPromts", "icon_alarm.png", "lblAlarmAndPrompt");
    civRecord_ = item("civRecord", "icon_record.png", "lblRecordSetting");
    civDatetime_ = item("civDatetime", "icon_datetime.png", "lblDatetimeSetting");
    civIPConfig_ = item("civIPConfig", "icon_IPconfig", "str_static_ip_config");
    civVersion_ = item("civVersion", "icon_version.png", "lblVerInfo");
    civAccount_ = item("civAccount", "icon_account.png", "lblUserNamage");
    // This order is the order on screen. layoutMenu opens a gap wherever the section number
    // changes, so rows of one section must stand next to each other; the tags only serve to find a
    // cell and follow no order.
    menuRows_ = {
        { kTagNetwork, 0, civNetwork_, &ConfigViewController::ShowNetworkConfigView },
        { kTagAlarmAndPrompt, 0, civAlarmAndPromts_, &ConfigViewController::ShowAlarmAndPromptView },
        { kTagRecord, 1, civRecord_, &ConfigViewController::ShowRecordConfigView },
        { kTagDateTime, 1, civDatetime_, &ConfigViewController::ShowDateTimeConfigView },
        { kTagIPConfig, 2, civIPConfig_, &ConfigViewController::ShowIpConfigView },
        { kTagVersion, 3, civVersion_, &ConfigViewController::ShowVersioninfoView },
        { kTagAccount, 3, civAccount_, &ConfigViewController::ShowAccountConfigView },
    };
    for (const MenuRow &row : menuRows_) {
        auto *cell = new QWidget(menuContent_);
        cell->setObjectName(QStringLiteral("configCell"));
        cell->setProperty("tag", row.tag);
        fillBackground(cell, Qt::white);
        row.item->setParent(cell);
        // Qt hides a widget when its parent changes, so it must be shown after the move, not
        // before.
        row.item->show();
        // The member pointer is copied into the click handler, which then does not depend on the
        // entry in menuRows_ staying where it is.
        auto open = row.open;
        connect(row.item->btnAction(), &QAbstractButton::clicked, this, [this, open] { (this->*open)(); });
        // One cell is added per row in the same order, because layoutMenu pairs menuCells_ and
        // menuRows_ by index.
        menuCells_.push_back(cell);
    }
}

// Works on existing widgets only, so it can be repeated after each language change. Only the open
// panel gets its full title here, and only with a device picked; for a closed one openPanel writes
// the title afresh when it opens.
void ConfigViewController::initSurfacelanguage()
{
    lblSettingTitle_->setText(L("tabSetting"));
    dsvDeviceSelect_->setTitle(L("lblSelectedDevice"));
    guideToSelect_->setHintText(L("lblChooseDeviceHint"));
    for (UIConfigItemView *v :
        { civNetwork_, civAlarmAndPromts_, civRecord_, civDatetime_, civIPConfig_, civVersion_, civAccount_ })
        v->lblTitle()->setText(L(v->property("titleKey").toString()));
    alarmAndPromptView_->initSurfacelanguage();
    recordConfigView_->retitle();
    datetimeConfigView_->initTimeZoneArray();
    // The open panel's title, in the language's words too.
    if (ConfigPanelView *open = panelOf(nPageIndex_); open && serverInfo_)
        open->lblTitle()->setText(panelTitle(open->titleKey()));
}

QWidget *ConfigViewController::menuCell(int tag) const
{
    for (QWidget *cell : menuCells_)
        if (cell->property("tag").toInt() == tag)
            return cell;
    return nullptr;
}

ConfigPanelView *ConfigViewController::panelOf(int32_t page) const
{
    switch (page) {
    case kPageNetwork:
        return networkConfigView_;
    case kPageAccount:
        return accountConfigView_;
    case kPageAlarmAndPrompt:
        return alarmAndPromptView_;
    case kPageRecord:
        return recordConfigView_;
    case kPageDateTime:
        return datetimeConfigView_;
    case kPageVersion:
        return versionInfoView_;
    case kPageIPConfig:
        return ipConfigView_;
    default:
        return nullptr;
    }
}

// --- layout ---------------------------------------------------------------

QRectF ConfigViewController::areaRect() const
{
    // Presented, the screen fills the window; as the tab it takes the frame
    // its owner gave.
    if (Presenter::isPresented(this))
        return QRectF(0, 0, width(), height());
    // SetFrameRect merely stores this frame; the owner must call InitInterface afterwards for a
    // new size to take effect.
    return QRectF(0, 0, frameRect_.width(), frameRect_.height());
}

// Lays everything out for the present area and puts the picker back to its closed state. It runs
// at construction, on appearing, on leaving and on each resize while presented, so it must stay
// repeatable. The panels are shown but not raised, which leaves the page in front where it was.
void ConfigViewController::InitInterface()
{
    const QRectF area = areaRect();
    const double screenW = area.width();
    configView_->setGeometry(area.toRect());
    serverInfoView_->setGeometry(area.toRect());
    topToolView_->setGeometry(0, 0, int(area.width()), 44);
    lblSettingTitle_->setGeometry(0, 0, int(area.width()), 44);
    btnBack_->setGeometry(5, 0, 44, 44);
    btnBack_->setVisible(Presenter::isPresented(this));
    btnWebHelp_->setGeometry(int(area.width()) - 40, 7, 30, 30);

    setImageNamed(dsvDeviceSelect_->btnAction(),
        QStringLiteral("btn_pb_drop_flag_normal.png"));
    // Stopped first, so that a picker still opening or closing cannot carry on over the closed
    // state set below.
    if (pickerAnimation_)
        pickerAnimation_->stop();
    veilAlpha_ = 0;
    maskView_->hide();

    const double top = 44 + 20;
    // For a width of 320 the frame lies at (20, 64), 280 by 50. The selector row sits one point
    // inside it, at (21, 65) and 278 by 48, so the frame's border stays visible. The list begins
    // right under the row with height 0 while the picker is closed.
    deviceSelectBackgroundView_->setGeometry(20, int(top), int(screenW - 40), int(kPickerClosedHeight));
    tbvServerList_->setGeometry(0, int(kPickerClosedHeight), int(screenW - 40), 0);
    dsvDeviceSelect_->setFrame(QRectF(21, top + 1, screenW - 42, kPickerClosedHeight - 2));
    dsvDeviceSelect_->raise();
    guideToSelect_->surround(QRect(20, int(top), int(screenW - 40), int(kPickerClosedHeight)));
    const double menuTop = top + kPickerClosedHeight + 20;
    // The menu takes what is left below the picker: it starts at 64 + 50 + 20 = 134, which leaves
    // 266 of a height of 400. An area shorter than 134 gives 0 instead of a negative height.
    configTableView_->setGeometry(0, int(menuTop), int(area.width()), int(std::max(0.0, area.height() - menuTop)));
    layoutMenu();

    for (int32_t page = kPageNetwork; page <= kPageIPConfig; ++page) {
        ConfigPanelView *panel = panelOf(page);
        panel->setGeometry(area.toRect());
        panel->layoutToolBar(44);
        panel->show();
    }
    configView_->show();
    // The overlay is not placed by anything above, so one that is up is shown again for the new
    // area with the text it already has.
    if (configActivityView_->isVisible())
        ShowActivityView(lblConfigNotice_->text());
}

// Stacks the cells from the top and adds the gap before each new section but the first. With the
// seven rows of buildMenu the tops are 0, 50, 115, 165, 230, 295 and 345, and the content ends at
// 395; in a shorter menu area it scrolls.
void ConfigViewController::layoutMenu()
{
    const double w = configTableView_->width();
    double y = 0;
    int section = -1;
    for (size_t i = 0; i < menuRows_.size(); ++i) {
        if (menuRows_[i].section != section) {
            // The first section has no header; the others a 15-point gap.
            if (section >= 0)
                y += 15;
            section = menuRows_[i].section;
        }
        menuCells_[i]->setGeometry(0, int(y), int(w), int(kMenuRowHeight));
        menuRows_[i].item->setFrame(QRectF(0, 0, w, kMenuRowHeight));
        y += kMenuRowHeight;
    }
    menuContent_->resize(int(w), int(y));
}

// As a tab the layout follows the stored frame and not the widget's size, so a resize matters only
// while the screen is presented.
void ConfigViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (Presenter::isPresented(this))
        InitInterface();
}

// Qt passes a press up to the parent when the child under it ignores it, so this sees touches
// beside the fields and buttons, not those the controls take themselves.
void ConfigViewController::mousePressEvent(QMouseEvent *event)
{
    // A touch on the screen itself ends every editing.
    if (QWidget *focus = focusWidget())
        focus->clearFocus();
    QWidget::mousePressEvent(event);
}

void ConfigViewController::viewDidAppear()
{
    // The flag lets exactly one appearing pass without a new layout or a new read, so the open
    // page stays as it was left. It is cleared at once, and the next appearing runs in full.
    if (isAlarmDeviceViewShow_) {
        isAlarmDeviceViewShow_ = false;
        return;
    }
    // The layout has to precede showPage, because openPanel and the device record copy their
    // geometry from configView_, and a panel's bar takes its height from topToolView_.
    InitInterface();
    datetimeConfigView_->initTimeZoneArray();
    showPage(nPageIndex_);
}

// Goes through the same methods as the menu rows, so a page opened by number is prepared and read
// just like one that was tapped. An unknown number such as 118 returns false and leaves the
// current page and nPageIndex_ alone.
bool ConfigViewController::showPage(int32_t page)
{
    switch (page) {
    case kPageMenu:
        ShowConfigView();
        return true;
    case kPageDeviceRecord:
        ShowServerInfoConfigView();
        return true;
    case kPageNetwork:
        ShowNetworkConfigView();
        return true;
    case kPageAccount:
        ShowAccountConfigView();
        return true;
    case kPageAlarmAndPrompt:
        ShowAlarmAndPromptView();
        return true;
    case kPageRecord:
        ShowRecordConfigView();
        return true;
    case kPageDateTime:
        ShowDateTimeConfigView();
        return true;
    case kPageVersion:
        ShowVersioninfoView();
        return true;
    case kPageIPConfig:
        ShowIpConfigView();
        return true;
    default:
        return false;
    }
}

// --- pages ----------------------------------------------------------------

QString ConfigViewController::panelTitle(const char *key) const
{
    const QString title = L(key);
    if (!serverInfo_)
        return title;
    // A device without a name, or with an empty one, is shown by its number: id 12345 gives
    // "Version (12345)".
    const QString name = QString::fromStdString(serverInfo_->strName.value_or(std::string()));
    const QString device = name.isEmpty() ? QString::number(serverInfo_->nDevID) : name;
    // Both values go into one arg call, which fills the places in a single pass; with two chained
    // calls, a "%2" within the title would itself be replaced.
    return QStringLiteral("%1 (%2)").arg(title, device);
}

// The common way into every panel. The page number is recorded so that the next appearing reopens
// it, and the panel takes the menu's exact area and bar height so that it covers the menu
// completely. The read comes last: it can bring up the busy overlay, which a later raise of the
// panel would cover.
bool ConfigViewController::openPanel(int32_t page, ConfigPanelView *panel)
{
    nPageIndex_ = page;
    panel->lblTitle()->setText(panelTitle(panel->titleKey()));
    panel->setGeometry(configView_->geometry());
    panel->layoutToolBar(topToolView_->height());
    panel->show();
    panel->raise();
    startRead(page);
    return true;
}

void ConfigViewController::ShowNetworkConfigView()
{
    // The panel is made ready before openPanel, as the read starts inside that call and preparing
    // afterwards would come too late for it. The other page methods keep the same order.
    networkConfigView_->prepareForOpen();
    openPanel(kPageNetwork, networkConfigView_);
}

void ConfigViewController::ShowAccountConfigView()
{
    accountConfigView_->prepareForRead();
    openPanel(kPageAccount, accountConfigView_);
}

void ConfigViewController::ShowAlarmAndPromptView()
{
    // The page reads the device list again and shows its table only once the
    // reading has come.
    updateServerListData();
    alarmAndPromptView_->showTable(false);
    openPanel(kPageAlarmAndPrompt, alarmAndPromptView_);
}

void ConfigViewController::ShowRecordConfigView()
{
    recordConfigView_->showLoading();
    openPanel(kPageRecord, recordConfigView_);
}

void ConfigViewController::ShowDateTimeConfigView()
{
    datetimeConfigView_->showLoading();
    openPanel(kPageDateTime, datetimeConfigView_);
}

void ConfigViewController::ShowVersioninfoView()
{
    versionInfoView_->prepareForRead();
    openPanel(kPageVersion, versionInfoView_);
}

void ConfigViewController::ShowIpConfigView()
{
    ipConfigView_->prepareForOpen();
    openPanel(kPageIPConfig, ipConfigView_);
}

// Visibility is set on every call, so moving from a device with an update to one without, or to no
// device at all, takes the badge away. The image needs setting only when it will be seen.
void ConfigViewController::refreshUpdateBadge()
{
    // The tab screen keeps which devices have an update waiting ("2").
    const bool waiting = serverInfo_ && handoff::updateState(std::to_string(serverInfo_->nDevID)) == "2";
    if (waiting)
        setImageNamed(civVersion_->imgDeviceUpdate(), QStringLiteral("Notice.png"));
    civVersion_->imgDeviceUpdate()->setVisible(waiting);
}

// --- the device record ----------------------------------------------------

void ConfigViewController::ShowServerInfoConfigView()
{
    // Leaves before nPageIndex_ changes, so without an editor the current page stays the recorded
    // one.
    if (!serverInfoEdit_)
        return;
    nPageIndex_ = kPageDeviceRecord;
    serverInfoEdit_->setModifyDeviceInfo(serverInfo_, 0, 0);
    serverInfoView_->setGeometry(configView_->geometry());
    // The editor lives inside serverInfoView_, so its rectangle starts at 0, 0 and takes that
    // view's size; the view's own geometry must therefore be set first.
    serverInfoEdit_->initInterface(QRectF(0, 0, serverInfoView_->width(), serverInfoView_->height()));
    serverInfoEdit_->widget()->show();
    serverInfoView_->show();
    serverInfoView_->raise();
}

// Copies the edited fields into the picked device, then writes that device to a single store: the
// cloud's while a user is logged in, else the local one. The result speaks for the store alone,
// and is false when no device is picked or no store was there to write to. In every case the
// screen goes back to the menu.
bool ConfigViewController::SaveServerInfo(const SavedDeviceEntry &entry)
{
    bool stored = false;
    if (serverInfo_) {
        // The picked device is the list's entry itself: the picker and the
        // panels see the new values at once.
        serverInfo_->strName = entry.Name.toStdString();
        serverInfo_->strServer = entry.Server.toStdString();
        serverInfo_->nPort = entry.Port;
        serverInfo_->strUsername = entry.Username.toStdString();
        serverInfo_->strPassword = entry.Password.toStdString();
        serverInfo_->setDevID(entry.DevID);
        AppDelegate *app = AppDelegate::shared();
        if (app && app->isUserLogin()) {
            stored = CLDDatabaseManager::defaultManager().updateLoginInfo(*serverInfo_);
            // Both list flags are set whatever the store answered, and only for the cloud account;
            // the local branch leaves them as they are.
            app->_isListModify = true;
            app->_isToLoadDeviceList = true;
        } else if (databaseManager_) {
            stored = databaseManager_->modifyLoginInfo(*serverInfo_);
        }
    }
    serverInfoView_->hide();
    ShowConfigView();
    // Comes after the fields are copied, since the picker's row would otherwise still show the old
    // name.
    showPickedName();
    return stored;
}

bool ConfigViewController::SaveCancel()
{
    // Hiding the record page uncovers what was in front before it opened; neither serverInfo_ nor
    // a store is written here.
    serverInfoView_->hide();
    return true;
}

// --- text entry -------------------------------------------------------------

void ConfigViewController::limitPasswordField(QLineEdit *field)
{
    TextLengthLimit::apply(field, kPasswordMaxLength);
}

// --- leaving and help -------------------------------------------------------

void ConfigViewController::onExitConfigViewClick()
{
    // Taken before dismissing, so the message at the end goes to the delegate that was set when
    // the button was pressed. It is sent last, once the screen is laid out for its tab again.
    PlayDelegate *delegate = playDelegate_;
    // Has to precede InitInterface, which asks whether the screen is presented: only after the
    // dismissal does it use the tab's frame and hide the back button.
    Presenter::dismiss(this, false);
    // Back in its tab: laid out for the tab's frame again.
    InitInterface();
    if (delegate)
        delegate->FinishShowDeviceConfig();
}

QString ConfigViewController::helpPageUrl(const QString &language, bool systemVersion8OrLater)
{
    // The leading :: picks the free function of the same name; without it the lookup would stop at
    // this member, which takes only two arguments.
    return ::helpPageUrl(language, systemVersion8OrLater, kHelpPageChinese, kHelpPageEnglish);
}

void ConfigViewController::helpClick()
{
    const QString language = QString::fromStdString(platform::PlatformInfo::preferredLanguage());
    const QString url = helpPageUrl(language, platform::PlatformInfo::isSystemVersionAtLeast(8));
    // One page is made on first use and kept for later taps. Should it have been destroyed
    // meanwhile, the QPointer reads null and a new one is made. Title and address are set on each
    // tap, so a change of language is picked up.
    if (!webViewhelp_) {
        webViewhelp_ = WebPageView::webPageView();
        webViewhelp_->setObjectName(QStringLiteral("webViewhelp"));
    }
    webViewhelp_->setTitle(L("tabSetting"));
    webViewhelp_->addToWindow(window());
    webViewhelp_->setUrl(url);
}

WebPageView *ConfigViewController::webViewhelp() const
{
    // Null until help is first opened, and null again once the page has been destroyed.
    return webViewhelp_;
}
