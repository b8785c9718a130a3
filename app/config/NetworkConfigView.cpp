/*
 * Lets the user set up the device's Wi-Fi as access point or station, each with a name and
 * password, and pick the station's network from a list. showConfig() fills the panel from the
 * stored record, the boxes decide which role's fields and whether the list are shown, and
 * onSaveClick() checks and compares the input before a record goes to the controller.
 * nDeviceAppVersion_ splits the behaviour: below 1 the two roles are ticked and saved
 * independently, from 1 on one excludes the other. The list is fetched through the controller and
 * comes back in getWifiListResult(), which rebuilds the rows.
 */
#include "app/config/NetworkConfigView.h"

#include "app/config/ConfigViewController.h"
#include "app/widgets/ActivityIndicatorView.h"
#include "app/widgets/IconTextField.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/WQDevice.h"

#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>

namespace {

const QColor kRowGrey(240, 240, 240);
const QColor kLightGrey(211, 211, 211);
constexpr int kBarHeight = 44;
constexpr int kModeHeaderHeight = 40;
constexpr int kRow0Height = 86;
constexpr int kRow1Height = 90;
constexpr int kListTopHeight = 44;
constexpr int kSaveHeight = 44;
constexpr int kBottomSpace = 70;

// A missing text turns into an empty string, so a field or row shows nothing for it.
QString qtextOf(const OptText &text)
{
    return QString::fromStdString(text.value_or(std::string()));
}

// An empty field gives an empty string, not a missing text; the comparisons in onSaveClick() tell
// these two apart.
OptText optText(const QLineEdit *field)
{
    return field->text().toStdString();
}

// Keeps the placeholder's key as a property, so that prepareForOpen() can translate it again at
// each opening. The returned field is an IconTextField, which the constructor relies on when it
// casts tfStationPassword_ back.
QLineEdit *settingsField(QWidget *parent, const char *placeholderKey, const char *name)
{
    IconTextField *field = ViewFactory::mainFactory()->textFieldWithFrame(QRectF(15, 5, 290, 40), QImage(),
        L(placeholderKey), parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setProperty("tag", NetworkConfigView::kTagStation);
    field->setProperty("placeholderKey", QString::fromLatin1(placeholderKey));
    field->setFont(systemFontOfSize(16));
    // No icon: the text starts near the left edge.
    auto *spacer = new QWidget;
    spacer->resize(10, 1);
    field->setLeftView(spacer);
    return field;
}

// The tag is stored as a property, but the click handlers connected in the constructor pass their
// own constant. The two have to name the same role.
UIWQImageButton *checkBox(QWidget *parent, int tag, const char *name)
{
    auto *box = new UIWQImageButton(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setProperty("tag", tag);
    box->titleLabel()->setFont(systemFontOfSize(16));
    box->titleLabel()->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    box->setTitleColor(Qt::black);
    return box;
}

} // namespace

NetworkConfigView::NetworkConfigView(QWidget *parent)
    : ConfigPanelView(QStringLiteral("networkConfigView"), "lblNetSetting", QStringLiteral("btnNetBack"), parent)
{
    // Capacity for 20 networks up front; it is no limit, as the vector grows for a longer list.
    wifiDeviceList_.reserve(20);

    vNetTopToolView_ = new QWidget(this);
    vNetTopToolView_->setObjectName(QStringLiteral("vNetTopToolView"));
    lblModeTitle_ = new UILabel(vNetTopToolView_);
    lblModeTitle_->setObjectName(QStringLiteral("lblModeTitle"));
    lblModeTitle_->setFont(systemFontOfSize(16));
    lblModeTitle_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblWifiMode_ = new UILabel(vNetTopToolView_);
    lblWifiMode_->setObjectName(QStringLiteral("lblWifiMode"));
    lblWifiMode_->setFont(systemFontOfSize(16));
    lblWifiMode_->setTextColor(ViewFactory::accentColor());

    // The two-row settings table: the role boxes, then the chosen role's
    // name and password.
    networkTableView_ = new QWidget(this);
    networkTableView_->setObjectName(QStringLiteral("networkTableView"));
    settingsRow0_ = new QWidget(networkTableView_);
    fillBackground(settingsRow0_, kRowGrey);
    settingsRow1_ = new QWidget(networkTableView_);
    fillBackground(settingsRow1_, Qt::white);
    btnCheckBoxAP_ = checkBox(settingsRow0_, kTagAP, "btnCheckBoxAP");
    btnCheckBoxStation_ = checkBox(settingsRow0_, kTagStation, "btnCheckBoxStation");
    connect(btnCheckBoxAP_, &QAbstractButton::clicked, this, [this] { onCheckChangeClick(kTagAP); });
    connect(btnCheckBoxStation_, &QAbstractButton::clicked, this, [this] { onCheckChangeClick(kTagStation); });
    separator_ = new QWidget(settingsRow1_);
    fillBackground(separator_, kLightGrey);
    // All four fields live in one row. reloadSettingsRows() puts both names on one frame and both
    // passwords on another, and shows one pair at a time.
    tfAPName_ = settingsField(settingsRow1_, "lblWifiName", "tfAPName");
    tfAPPassword_ = settingsField(settingsRow1_, "lblWifiPWD", "tfAPPassword");
    tfStationName_ = settingsField(settingsRow1_, "lblWifiName", "tfStationName");
    tfStationPassword_ = settingsField(settingsRow1_, "lblWifiPWD", "tfStationPassword");
    for (QLineEdit *f : { tfAPPassword_, tfStationPassword_ })
        f->setClearButtonEnabled(false);
    // The station password's caption sits inside the field at its left.
    lblStationPwd_ = new UILabel;
    lblStationPwd_->setObjectName(QStringLiteral("lblStationPwd"));
    lblStationPwd_->setFont(systemFontOfSize(13));
    lblStationPwd_->setTextColor(QColor(120, 120, 120));
    lblStationPwd_->resize(70, 40);
    // Takes the place of the spacer set in settingsField(). The cast holds because that function
    // creates an IconTextField.
    static_cast<IconTextField *>(tfStationPassword_)->setLeftView(lblStationPwd_);
    lblWifiSecureTypeOpen_ = new UILabel(settingsRow1_);
    lblWifiSecureTypeOpen_->setObjectName(QStringLiteral("lblWifiSecureTypeOpen"));
    lblWifiSecureTypeOpen_->setFont(systemFontOfSize(16));
    lblWifiSecureTypeOpen_->setTextColor(QColor(120, 120, 120));
    lblWifiSecureTypeOpen_->hide();
    btnWifiHidenPwd_ = new UIButton(settingsRow1_);
    btnWifiHidenPwd_->setObjectName(QStringLiteral("btnWifiHidenPwd"));
    btnWifiHidenPwd_->setProperty("tag", kTagEye);
    // The eye shares the boxes' handler, where kTagEye returns early, before the code for the
    // roles.
    connect(btnWifiHidenPwd_, &QAbstractButton::clicked, this, [this] { onCheckChangeClick(kTagEye); });

    // The Wi-Fi list: header with the refresh button, then the networks.
    wifiListView_ = new QWidget(this);
    wifiListView_->setObjectName(QStringLiteral("wifiListView"));
    fillBackground(wifiListView_, Qt::white);
    vWifiListTop_ = new QWidget(wifiListView_);
    vWifiListTop_->setObjectName(QStringLiteral("vWifiListTop"));
    fillBackground(vWifiListTop_, QColor(230, 230, 230));
    lblWifiList_ = new UILabel(vWifiListTop_);
    lblWifiList_->setObjectName(QStringLiteral("lblWifiList"));
    lblWifiList_->setFont(systemFontOfSize(15));
    btnWifiFresh_ = new UIButton(vWifiListTop_);
    btnWifiFresh_->setObjectName(QStringLiteral("btnWifiFresh"));
    setImageNamed(btnWifiFresh_, QStringLiteral("btnRotate.png"));
    connect(btnWifiFresh_, &QAbstractButton::clicked, this, [this] { onWifiFreshClick(); });
    wifiIndicator_ = new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, vWifiListTop_);
    wifiIndicator_->setObjectName(QStringLiteral("getWifiActivityIndicatorView"));
    wifiIndicator_->hide();
    wifiTableView_ = new QScrollArea(wifiListView_);
    wifiTableView_->setObjectName(QStringLiteral("wifiTableView"));
    wifiTableView_->setFrameShape(QFrame::NoFrame);
    wifiTableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    wifiTableView_->setWidgetResizable(false);
    wifiContent_ = new QWidget;
    fillBackground(wifiContent_, Qt::white);
    wifiTableView_->setWidget(wifiContent_);
    wifiListView_->hide();

    btnNetSave_ = ViewFactory::mainFactory()->solidButtonWithFrame(QRectF(20, 0, 280, kSaveHeight), L("btnSave"), this);
    btnNetSave_->setObjectName(QStringLiteral("btnNetSave"));
    connect(btnNetSave_, &QAbstractButton::clicked, this, [this] { onSaveClick(); });

    // Comes after all children exist, since it sets their texts, rebuilds the list rows and runs
    // both layout methods.
    prepareForOpen();
}

// Null when the parent is absent or of another type. onSaveClick() tests this once, and the two
// set methods it calls depend on that test.
ConfigViewController *NetworkConfigView::controller() const
{
    return qobject_cast<ConfigViewController *>(parentWidget());
}

// --- opening and the read ----------------------------------------------------

void NetworkConfigView::prepareForOpen()
{
    // With neither box ticked, the calls at the end show the emptied station fields and hide the
    // Wi-Fi list.
    bAPChecked_ = false;
    bStationChecked_ = false;
    for (QLineEdit *f : { tfAPName_, tfAPPassword_, tfStationName_, tfStationPassword_ })
        f->clear();
    // The texts follow the language chosen now.
    lblModeTitle_->setText(L("lblNetCurrentMode"));
    lblWifiSecureTypeOpen_->setText(L("lblNetWifiSecureTypeOpen"));
    lblStationPwd_->setText(L("lblStationPwd"));
    lblWifiList_->setText(L("lblNetWifiList"));
    btnNetSave_->setTitle(L("btnSave"));
    btnCheckBoxAP_->setTitle(L("lblNetAPSetting"));
    btnCheckBoxStation_->setTitle(L("lblNetStationSetting"));
    for (QLineEdit *f : { tfAPName_, tfAPPassword_, tfStationName_, tfStationPassword_ })
        f->setPlaceholderText(L(f->property("placeholderKey").toString()));
    wifiIndicator_->stopAnimating();
    wifiIndicator_->hide();
    btnWifiFresh_->show();
    // The list is emptied before the rows are rebuilt from it; the other order would bring back
    // the networks of the last opening.
    wifiDeviceList_.clear();
    reloadWifiRows();
    // isHidenPwd_ is not reset, so the eye's last state carries over to the next opening.
    applyPasswordMask();
    setSaveEnabled(false);
    setBoxesEnabled(false);
    reloadSettingsRows();
    ResizeWifiListView();
}

void NetworkConfigView::showConfig(const NetworkInfo &stored)
{
    networkTableView_->setEnabled(true);
    setSaveEnabled(true);
    setBoxesEnabled(true);
    if (stored.nWifiMode == kModeAP)
        lblWifiMode_->setText(L("lblNetModeAP"));
    else if (stored.nWifiMode == kModeStation)
        lblWifiMode_->setText(L("lblNetModeStation"));
    tfAPName_->setText(qtextOf(stored.strAPName));
    tfAPPassword_->setText(qtextOf(stored.strAPPassword));
    tfStationName_->setText(qtextOf(stored.strStationName));
    tfStationPassword_->setText(qtextOf(stored.strStationPassword));
    nDeviceAppVersion_ = stored.nDeviceAppVersion;
    // Below version 1 the read ticks neither box. From 1 on it ticks exactly one: AP for kModeAP,
    // station for every other mode value. So kModeAP with version 1 ticks AP, while the same mode
    // with version 0 ticks nothing and the station's fields are shown.
    bAPChecked_ = nDeviceAppVersion_ >= 1 && stored.nWifiMode == kModeAP;
    bStationChecked_ = nDeviceAppVersion_ >= 1 && stored.nWifiMode != kModeAP;
    // Runs after the boxes are set, because the list's visibility and the choice of fields both
    // come from them.
    ResizeWifiListView();
    reloadSettingsRows();
    if (stored.nWifiMode == kModeStation) {
        // The view is the timer's context, so nothing is called if it is destroyed during the
        // delay. Below version 1 the read leaves the station unticked, so the list is fetched here
        // only if the user has ticked it in the meantime.
        QTimer::singleShot(kWifiListDelayMs, this, [this] {
            // Only while the panel is still up with the station ticked.
            ConfigViewController *c = controller();
            if (c && c->nPageIndex() == ConfigViewController::kPageNetwork && bStationChecked_)
                onWifiFreshClick();
        });
    }
}

void NetworkConfigView::readFailed()
{
    // Save and the boxes work against the stored record, so they stay off until showConfig()
    // brings one and enables them.
    setSaveEnabled(false);
    setBoxesEnabled(false);
}

void NetworkConfigView::setSaveEnabled(bool enabled)
{
    btnNetSave_->setEnabled(enabled);
}

void NetworkConfigView::setBoxesEnabled(bool enabled)
{
    btnCheckBoxAP_->setEnabled(enabled);
    btnCheckBoxStation_->setEnabled(enabled);
}

// --- layout ------------------------------------------------------------------

void NetworkConfigView::resizeEvent(QResizeEvent *event)
{
    ConfigPanelView::resizeEvent(event);
    ResizeWifiListView();
    reloadSettingsRows();
}

void NetworkConfigView::ResizeWifiListView()
{
    const int w = width();
    const int top = kBarHeight;
    vNetTopToolView_->setGeometry(0, top, w, kModeHeaderHeight);
    // At a width of 320 the title gets 128 points, right-aligned, and the mode starts at 133 with
    // the remaining 187, so the two texts meet at the split.
    const int split = int(w * 0.4);
    lblModeTitle_->setGeometry(0, 0, split, kModeHeaderHeight);
    lblWifiMode_->setGeometry(split + 5, 0, w - split - 5, kModeHeaderHeight);

    const int tableTop = top + kModeHeaderHeight;
    networkTableView_->setGeometry(0, tableTop, w, kRow0Height + kRow1Height);
    settingsRow0_->setGeometry(0, 0, w, kRow0Height);
    settingsRow1_->setGeometry(0, kRow0Height, w, kRow1Height);

    // The list starts at 44 + 40 + 86 + 90 = 260. In a panel 480 high it gets 480 - 70 - 260 = 150
    // points, of which 106 are left for the rows below its header. On a panel too low for it the
    // height stops at 0.
    const int listTop = tableTop + kRow0Height + kRow1Height;
    wifiListView_->setGeometry(0, listTop, w, std::max(0, height() - kBottomSpace - listTop));
    wifiListView_->setVisible(bStationChecked_);
    vWifiListTop_->setGeometry(0, 0, w, kListTopHeight);
    lblWifiList_->setGeometry(15, 0, std::max(0, w - 30), kListTopHeight);
    // The refresh button and the indicator share this square, so one has to be hidden while the
    // other shows; getWifiList() and getWifiListResult() swap them.
    const QRect fresh(w - 15 - 35, (kListTopHeight - 35) / 2, 35, 35);
    btnWifiFresh_->setGeometry(fresh);
    wifiIndicator_->setGeometry(fresh);
    // Each layout hides the indicator, so code that starts a fetch has to lay out first and fetch
    // afterwards.
    wifiIndicator_->hide();
    wifiTableView_->setGeometry(0, kListTopHeight, w, std::max(0, wifiListView_->height() - kListTopHeight));
    // The scroll area does not resize its content, so the height is set from the number of rows.
    // With an empty list it is 0.
    wifiContent_->resize(w, kWifiRowHeight * int(wifiRows_.size()));
    for (size_t i = 0; i < wifiRows_.size(); ++i)
        wifiRows_[i]->setGeometry(0, int(i) * kWifiRowHeight, w, kWifiRowHeight);

    // Centres the button in the bottom space: at a height of 480 its top is 410 + (70 - 44) / 2 =
    // 423.
    btnNetSave_->setGeometry(20, height() - kBottomSpace + (kBottomSpace - kSaveHeight) / 2, std::max(0, w - 40),
        kSaveHeight);
}

void NetworkConfigView::reloadSettingsRows()
{
    const int w = width();
    btnCheckBoxAP_->setGeometry(10, 2, 300, 40);
    btnCheckBoxStation_->setGeometry(10, 42, 300, 40);
    setImageNamed(btnCheckBoxAP_, bAPChecked_ ? QStringLiteral("net_checked.png") : QStringLiteral("net_uncheck.png"));
    setImageNamed(btnCheckBoxStation_,
        bStationChecked_ ? QStringLiteral("net_checked.png") : QStringLiteral("net_uncheck.png"));
    // toRect() rounds 47.5 to 48, which puts the line in the gap between the name field, ending at
    // 45, and the password field, starting at 50.
    separator_->setGeometry(QRectF(15, 47.5, w - 30, 1).toRect());
    const QRect nameFrame(15, 5, std::max(0, w - 30), 40);
    const QRect passwordFrame(15, 50, std::max(0, w - 30), 40);
    // Below version 1 both boxes can be ticked; the access point's fields are then the ones shown.
    const bool ap = bAPChecked_;
    tfAPName_->setGeometry(nameFrame);
    tfAPPassword_->setGeometry(passwordFrame);
    tfStationName_->setGeometry(nameFrame);
    tfStationPassword_->setGeometry(passwordFrame);
    lblWifiSecureTypeOpen_->setGeometry(passwordFrame);
    // The ticked role's fields; the station's when neither is ticked. A
    // reload shows the station's password field again (an open network's
    // line is hidden).
    tfAPName_->setVisible(ap);
    tfAPPassword_->setVisible(ap);
    tfStationName_->setVisible(!ap);
    tfStationPassword_->setVisible(!ap);
    lblStationPwd_->setVisible(!ap);
    lblWifiSecureTypeOpen_->hide();
    QLineEdit *password = ap ? tfAPPassword_ : tfStationPassword_;
    // A password field 40 high gives a side of 36. At a width of 320 the field's right() is 304,
    // so the eye sits at x = 304 - 36 - 2 = 266 and y = 50 + 2 = 52.
    const int side = int(0.9 * password->height());
    btnWifiHidenPwd_->setGeometry(password->geometry().right() - side - 2,
        password->y() + (password->height() - side) / 2, side, side);
    btnWifiHidenPwd_->show();
    // The eye overlaps the password field, a sibling widget, and has to be above it to be seen and
    // tapped.
    btnWifiHidenPwd_->raise();
}

// --- boxes and the eye ---------------------------------------------------------

void NetworkConfigView::onCheckChangeClick(int tag)
{
    // A copy, or a default record when there is no controller, so the two reset lambdas work in
    // both cases. They capture by reference and must not be kept beyond this call.
    const NetworkInfo stored = controller() ? *controller()->networkConfig() : NetworkInfo();
    auto resetAP = [&] {
        tfAPName_->setText(qtextOf(stored.strAPName));
        tfAPPassword_->setText(qtextOf(stored.strAPPassword));
    };
    auto resetStation = [&] {
        tfStationName_->setText(qtextOf(stored.strStationName));
        tfStationPassword_->setText(qtextOf(stored.strStationPassword));
    };
    if (tag == kTagEye) {
        isHidenPwd_ = !isHidenPwd_;
        applyPasswordMask();
        return;
    }
    if (tag != kTagAP && tag != kTagStation)
        return;
    // Here each box toggles on its own, so both, one or neither may be ticked. Either way the
    // tapped role's fields go back to the stored values, and unsaved typing in them is lost.
    if (nDeviceAppVersion_ < 1) {
        if (tag == kTagAP) {
            bAPChecked_ = !bAPChecked_;
            resetAP();
        } else {
            bStationChecked_ = !bStationChecked_;
            resetStation();
        }
    } else if (tag == kTagAP) {
        // A tap on the ticked box leaves it ticked, since one role has to remain chosen. The
        // access point's texts are kept as typed, unlike the station's, which return to the stored
        // ones at each tap on its box.
        if (!bAPChecked_) {
            bAPChecked_ = true;
            bStationChecked_ = false;
        }
    } else {
        bStationChecked_ = true;
        bAPChecked_ = false;
        resetStation();
    }
    if (!bStationChecked_)
        lblWifiSecureTypeOpen_->hide();
    // Both layouts come before the fetch below: getWifiList() shows the indicator, and
    // ResizeWifiListView() would hide it again.
    reloadSettingsRows();
    ResizeWifiListView();
    if (tag == kTagStation) {
        // From version 1 on a tap on the station box leaves it ticked, so each such tap fetches a
        // new list. Below 1 a second tap unticks it and ends up in the cancel branch.
        if (bStationChecked_)
            onWifiFreshClick();
        else if (ConfigViewController *c = controller())
            c->cancelWifiList(); // a list still on its way is dropped
    }
}

void NetworkConfigView::applyPasswordMask()
{
    // The icon and both password fields take their state from isHidenPwd_, so the eye acts on the
    // hidden role's field as well.
    setImageNamed(btnWifiHidenPwd_, isHidenPwd_ ? QStringLiteral("btn_invisible.png") : QStringLiteral("btn_visible.png"));
    const QLineEdit::EchoMode mode = isHidenPwd_ ? QLineEdit::Password : QLineEdit::Normal;
    tfAPPassword_->setEchoMode(mode);
    tfStationPassword_->setEchoMode(mode);
}

// --- the Wi-Fi list ------------------------------------------------------------

void NetworkConfigView::onWifiFreshClick()
{
    getWifiList();
}

void NetworkConfigView::getWifiList()
{
    // isVisibleTo() asks whether the line would show if the row did, so the answer is right even
    // while the panel itself is not on screen.
    if (lblWifiSecureTypeOpen_->isVisibleTo(settingsRow1_)) {
        // The open network's line gives its place back to the password.
        lblWifiSecureTypeOpen_->hide();
        tfStationPassword_->show();
        btnWifiHidenPwd_->show();
        lblStationPwd_->show();
    }
    // Old rows go at once, so no network from the previous list can be picked while the new one is
    // on its way.
    wifiDeviceList_.clear();
    reloadWifiRows();
    // With the button hidden, it cannot be tapped for a second fetch while this one runs.
    // getWifiListResult() brings it back.
    btnWifiFresh_->hide();
    wifiIndicator_->show();
    wifiIndicator_->startAnimating();
    lblWifiList_->setText(L("lblLodingWifiList"));
    if (ConfigViewController *c = controller())
        c->getWifiList();
}

void NetworkConfigView::getWifiListResult(const std::shared_ptr<std::vector<WifiInfo>> &list)
{
    wifiIndicator_->stopAnimating();
    wifiIndicator_->hide();
    btnWifiFresh_->show();
    lblWifiList_->setText(L("lblNetWifiList"));
    // The list is copied, so the rows do not depend on the caller's vector. A null list counts as
    // an empty one: the indicator still stops and the table ends up without rows.
    wifiDeviceList_.clear();
    if (list)
        wifiDeviceList_ = *list;
    reloadWifiRows();
}

// Each bound belongs to the higher level: -55 gives 4, -56 gives 3, -80 gives 2, -81 gives 1 and
// -101 gives 0. The results 0 to 4 become part of an image name in wifiIconName().
int NetworkConfigView::signalLevel(int32_t dBm)
{
    if (dBm >= -55)
        return 4;
    if (dBm >= -70)
        return 3;
    if (dBm >= -80)
        return 2;
    if (dBm >= -100)
        return 1;
    return 0;
}

// Flag 1 at -60 dBm gives "wifi_lock_3.png"; flag 2 at -90 dBm gives "wifi_unlock_1.png".
QString NetworkConfigView::wifiIconName(const WifiInfo &network)
{
    // Only flag 1 shows the lock; any other flag but 0 still asks for a
    // password when picked.
    return QStringLiteral("wifi_%1_%2.png")
        .arg(network.nFlag == 1 ? QStringLiteral("lock") : QStringLiteral("unlock"))
        .arg(signalLevel(network.nSignalLevel));
}

void NetworkConfigView::reloadWifiRows()
{
    for (UIButton *row : wifiRows_) {
        row->hide(); // gone from the screen now, deleted later
        // deleteLater() waits for the event loop, so a rebuild does not destroy a button whose
        // signal is still being handled.
        row->deleteLater();
    }
    wifiRows_.clear();
    const int w = std::max(0, wifiTableView_->width());
    for (size_t i = 0; i < wifiDeviceList_.size(); ++i) {
        const WifiInfo &network = wifiDeviceList_[i];
        auto *row = new UIButton(wifiContent_);
        row->setObjectName(QStringLiteral("wifiRow"));
        row->setGeometry(0, int(i) * kWifiRowHeight, w, kWifiRowHeight);
        auto *name = new UILabel(row);
        name->setProperty("tag", kTagAP);
        name->setObjectName(QStringLiteral("wifiName"));
        name->setFont(systemFontOfSize(16));
        name->setTextColor(Qt::black);
        name->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        name->setText(qtextOf(network.strSSID));
        // The name ends at w - 55 and the icon starts at w - 45, so a long name stays 10 points
        // clear of it.
        name->setGeometry(15, 0, std::max(0, w - 70), kWifiRowHeight);
        // Mouse events pass through the label, and through the icon below, to the row button;
        // without this a tap on the text would not select the network.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *icon = new UIImageView(row);
        icon->setProperty("tag", kTagEye);
        icon->setObjectName(QStringLiteral("wifiSignal"));
        setImageNamed(icon, wifiIconName(network));
        icon->setGeometry(w - 15 - 30, (kWifiRowHeight - 30) / 2, 30, 30);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The index stays valid because every change of wifiDeviceList_ is followed by a rebuild
        // of the rows; keep the two together.
        const int index = int(i);
        connect(row, &QAbstractButton::clicked, this, [this, index] { didSelectWifiRow(index); });
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        row->show();
        wifiRows_.push_back(row);
    }
    wifiContent_->resize(w, kWifiRowHeight * int(wifiRows_.size()));
}

void NetworkConfigView::didSelectWifiRow(int row)
{
    // Guards the vector access against a row number outside the current list; such a call changes
    // nothing.
    if (row < 0 || size_t(row) >= wifiDeviceList_.size())
        return;
    const WifiInfo &network = wifiDeviceList_[size_t(row)];
    tfStationName_->setText(qtextOf(network.strSSID));
    tfStationPassword_->setEnabled(true);
    tfStationPassword_->setEchoMode(QLineEdit::Password);
    // Any flag but 0 needs a password, so the old one, which belonged to another choice, is
    // cleared and the cursor goes straight to the field.
    if (network.nFlag != 0) {
        tfStationPassword_->clear();
        lblWifiSecureTypeOpen_->hide();
        tfStationPassword_->show();
        btnWifiHidenPwd_->show();
        lblStationPwd_->show();
        tfStationPassword_->setFocus();
    } else {
        lblWifiSecureTypeOpen_->show();
        tfStationPassword_->hide();
        btnWifiHidenPwd_->hide();
        lblStationPwd_->hide();
        tfStationPassword_->clearFocus();
        // Clearing matters although the field is hidden: onSaveClick() reads it all the same, and
        // an open network has to be saved with an empty password, which checkRole() accepts.
        tfStationPassword_->clear();
    }
}

// --- saving --------------------------------------------------------------------

bool NetworkConfigView::checkRole(
    const OptText &name, const OptText &password, const char *nameKey, const char *formatKey) const
{
    // An empty password passes as "no password"; otherwise at least kMinPasswordLength is needed,
    // counted in UTF-16 units as QString does. The name is tested first, so with both at fault the
    // alert is about the name.
    const QString pwd = qtextOf(password);
    const char *key = nullptr;
    if (qtextOf(name).isEmpty())
        key = nameKey;
    else if (!pwd.isEmpty() && pwd.size() < kMinPasswordLength)
        key = formatKey;
    if (!key)
        return true;
    FunctionTools::showAlertTitle(L(key), QString());
    return false;
}

void NetworkConfigView::onSaveClick()
{
    if (QWidget *focus = focusWidget())
        focus->clearFocus();
    ConfigViewController *c = controller();
    if (!c)
        return;
    // A reference into the controller's record, used for comparing only; the input goes into a new
    // record, so the stored one is not altered here.
    const NetworkInfo &stored = *c->networkConfig();
    auto record = std::make_shared<NetworkInfo>();
    record->isAPCheck = bAPChecked_;
    record->isStationCheck = bStationChecked_;
    record->strAPName = optText(tfAPName_);
    record->strAPPassword = optText(tfAPPassword_);
    record->strStationName = optText(tfStationName_);
    record->strStationPassword = optText(tfStationPassword_);
    // Name and password both have to match. A new password under the same name therefore counts as
    // a change.
    const bool apSame = record->strAPName == stored.strAPName && record->strAPPassword == stored.strAPPassword;
    const bool stationSame
        = record->strStationName == stored.strStationName && record->strStationPassword == stored.strStationPassword;

    if (nDeviceAppVersion_ < 1) {
        // Each ticked role is checked, and its flag is dropped if nothing changed. With both
        // ticked and only the station edited, the record goes on with just isStationCheck set. One
        // failed check stops the whole save, the other role included.
        if (record->isAPCheck) {
            if (!checkRole(record->strAPName, record->strAPPassword, "noticeMsgApNameIsNULL", "noticeAPPWDFMTErr"))
                return;
            if (apSame)
                record->isAPCheck = false;
        }
        if (record->isStationCheck) {
            if (!checkRole(record->strStationName, record->strStationPassword, "noticeMsgStationNameIsNULL",
                    "noticeStationPWDFMTErr"))
                return;
            if (stationSame)
                record->isStationCheck = false;
        }
        setNetworkConfig(record);
        return;
    }

    // From version 1 on exactly one role has to be ticked; otherwise nothing is saved and no alert
    // appears.
    if (bAPChecked_ == bStationChecked_)
        return;
    record->nResult = 0;
    if (record->isAPCheck) {
        if (!checkRole(record->strAPName, record->strAPPassword, "noticeMsgApNameIsNULL", "noticeAPPWDFMTErr"))
            return;
        // Equal texts are not enough, the mode has to match too. With the device in station mode,
        // saving the access point's unchanged name and password is still a write, because it
        // switches the mode.
        if (stored.nWifiMode == kModeAP && apSame) {
            record->isAPCheck = false;
            record->nResult = ResultCode::LoginSuccess;
        }
    } else {
        if (!checkRole(record->strStationName, record->strStationPassword, "noticeMsgStationNameIsNULL",
                "noticeStationPWDFMTErr"))
            return;
        if (stored.nWifiMode == kModeStation && stationSame) {
            record->isStationCheck = false;
            record->nResult = ResultCode::LoginSuccess;
        }
    }
    setNetworkConfigEx(record);
}

void NetworkConfigView::setNetworkConfig(const std::shared_ptr<NetworkInfo> &config)
{
    if (!config)
        return;
    // No flag left means that no role was ticked or that the ticked ones were unchanged, so the
    // record is marked as already successful before the controller gets it.
    if (!config->isAPCheck && !config->isStationCheck)
        config->nResult = ResultCode::LoginSuccess;
    controller()->setNetworkConfig(config);
}

void NetworkConfigView::setNetworkConfigEx(const std::shared_ptr<NetworkInfo> &config)
{
    if (!config)
        return;
    // Save goes off before the question or the hand-over, so a second tap cannot start another
    // save meanwhile. Answering No switches it on again.
    setSaveEnabled(false);
    ConfigViewController *c = controller();
    const std::shared_ptr<WQDevice> device = c->serverInfo();
    // A record marked LoginSuccess changes nothing, so it skips the question even in relay mode.
    // Without a device the question is skipped as well.
    if (config->nResult != ResultCode::LoginSuccess && device && bool(device->isMRMode)) {
        // Through the relay the write may cut the device off: ask first.
        auto *alert = new TwoButtonAlertView(QString(), L("noticeWANSettingAlarm"), L("btnYES"), L("btnNO"));
        alert->setObjectName(QStringLiteral("netRelayConfirm"));
        // The alert is shown in the window, not in this view, and could outlive it. QPointer turns
        // null when the view is destroyed, and both blocks test it before use.
        QPointer<NetworkConfigView> self(this);
        // config is captured as a shared_ptr by value, which keeps the record alive after this
        // method has returned and until the user answers.
        alert->setLeftBlock([self, config] {
            if (self && self->controller())
                self->controller()->setNetworkConfig(config);
        });
        // Nothing is sent; Save works again for another try.
        alert->setRightBlock([self] {
            if (self)
                self->setSaveEnabled(true);
        });
        alert->show(window());
        // Leaves without sending: from here on the alert's Yes block is what hands the record to
        // the controller.
        return;
    }
    c->setNetworkConfig(config);
}
