/*
 * Runs a three-page wizard that sends the Wi-Fi name and password to a camera and waits for the
 * camera to answer on the LAN. An attempt picks a config ID, starts the blocking sender on one
 * worker, then opens the search page, which starts the countdown and a second worker scanning for
 * the same ID. A camera that answers stops countdown and sender and is stored on a further worker;
 * once the scan returns with a result, the wizard closes. Cancel, back, hiding and timeout end an
 * attempt by raising atomic generation counters, which workers compare with the value they began
 * with, and by stopping the SDK's sender and scanner.
 */
#include "app/devices/SmarkLinkViewController.h"

#include "WQSDK/connect/DeviceScanner.h"
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/NSWQWifiSmartConfig.h"
#include "WQSDK/connect/WQDevice.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/devices/SearchAnimations.h"
#include "app/devices/UIWQNoticePanel.h"
#include "app/screenkit/Handoffs.h"
#include "app/screenkit/Presenter.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/shell/AppDelegate.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/SoundEffect.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QShowEvent>

#include <atomic>
#include <cmath>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr double kTitleBarHeight = 44;
constexpr double kButtonHeight = 50;
constexpr double kRowHeight = 50;
// Ten ticks a second for a label that counts whole seconds: a new number shows about a tenth of a
// second late at worst, even when the timer and the clock are out of step.
constexpr int kCountdownTickMs = 100;

// The messages passed in hold device numbers and config IDs, not the network name or the password.
void log(const std::string &text)
{
    platform::log::info("smartlink", text);
}

// A page of the wizard with its title bar and the back button at its left.
struct TitleBarPage {
    QWidget *page;
    TitleBar bar;
    UIButton *back;
};

// The parent owns the page, and the page owns the bar and button through Qt, so the returned
// struct is only a bundle of pointers and may be copied or dropped. Nothing here sets geometry:
// the layout methods do that.
TitleBarPage makeTitleBarPage(QWidget *parent, const char *name, const char *titleKey, const char *backName)
{
    TitleBarPage made;
    made.page = new QWidget(parent);
    made.page->setObjectName(QString::fromLatin1(name));
    fillBackground(made.page, QColor(238, 238, 238));
    made.bar = makeTitleBar(made.page);
    made.bar.title->setText(L(titleKey));
    made.back = new UIButton(made.bar.bar);
    made.back->setObjectName(QString::fromLatin1(backName));
    setImageNamed(made.back, QStringLiteral("btnBackNormal"));
    setImageNamed(made.back, QStringLiteral("btnBackPressed"), UIButton::State::Highlighted);
    return made;
}

} // namespace

// What workers need to know about the current attempt. They hold it by shared_ptr, so they can
// still compare generations after the wizard is destroyed, and the members are atomic because the
// main thread changes them while workers read. Raising a counter invalidates every earlier holder
// of its value at once.
struct SmarkLinkViewController::Shared {
    // Ties the two workers together: the sender transmits this ID and the scanner looks for it.
    // Both read it when they make their call, so it has to be set before either is started.
    std::atomic<int32_t> configID { 6 };
    std::atomic<int32_t> searchGen { 0 }; // nCurrentSearchID
    // Raised by starting, stopping and timing out the countdown; a tick that belongs to an older
    // value does nothing.
    std::atomic<int32_t> timeGen { 0 }; // nSearchTimeID
    std::atomic<int32_t> senderGen { 0 }; // a sender worker not yet begun checks it
};

namespace {

// Hands the scanner's devices to the wizard while the search they belong to
// is still the wizard's current one; a device of an abandoned search is
// dropped.
class WizardReceiver : public DeviceScanReceiverDelegate {
public:
    WizardReceiver(QPointer<SmarkLinkViewController> wizard,
        std::shared_ptr<SmarkLinkViewController::Shared> shared, int32_t generation)
        : wizard_(std::move(wizard)), shared_(std::move(shared)), generation_(generation)
    {
    }
    void onDeviceReceive(std::shared_ptr<WQDevice> device) override;

private:
    QPointer<SmarkLinkViewController> wizard_;
    std::shared_ptr<SmarkLinkViewController::Shared> shared_;
    // The value of searchGen when the search began, fixed for the life of the receiver. Each
    // search makes its own receiver, so a late answer can't be taken for one of a newer attempt.
    int32_t generation_;
};

} // namespace

void WizardReceiver::onDeviceReceive(std::shared_ptr<WQDevice> device)
{
    // Comes first because both paths below read the device, the dropping one for its log line.
    if (!device)
        return;
    if (!wizard_ || shared_->searchGen.load() != generation_) {
        log("a device of an ended search is dropped: " + std::to_string(device->NDevID()));
        return;
    }
    wizard_->onDeviceReceive(device);
}

// Builds all three pages once as stacked children filling the wizard; raisePage later only changes
// which one is on top. Sizes given here are provisional, since the layout methods set the real
// ones from the wizard's size.
SmarkLinkViewController::SmarkLinkViewController(QWidget *parent)
    : QWidget(parent), shared_(std::make_shared<Shared>()),
      databaseManager_(std::make_shared<DataBaseManager>())
{
    setObjectName(QStringLiteral("SmarkLinkViewController"));
    fillBackground(this, Qt::white);

    // Settings page.
    const TitleBarPage settings = makeTitleBarPage(this, "vConfigView", "lblWaveReady", "btnSelectingBack");
    vConfigView_ = settings.page;
    vTopTitleView_ = settings.bar.bar;
    lblTopTitle_ = settings.bar.title;
    btnSelectingBack_ = settings.back;
    vContentContainer_ = new QWidget(vConfigView_);
    fillBackground(vContentContainer_, Qt::white);
    lblWifiName_ = new UILabel(vContentContainer_);
    lblWifiName_->setText(L("lblWifiName"));
    lblWifiName_->setFont(systemFontOfSize(14));
    lblWifiName_->setAdjustsFontSizeToFitWidth(true);
    lblWifiName_->setMinimumScaleFactor(0.6);
    lblWifiPWD_ = new UILabel(vContentContainer_);
    lblWifiPWD_->setText(L("lblWifiPWD"));
    lblWifiPWD_->setFont(systemFontOfSize(14));
    lblWifiPWD_->setAdjustsFontSizeToFitWidth(true);
    lblWifiPWD_->setMinimumScaleFactor(0.6);
    tfWifiName_ = new QLineEdit(vContentContainer_);
    tfWifiName_->setObjectName(QStringLiteral("tfWifiName"));
    tfWifiName_->setFrame(false);
    // The name is always the network this machine is on.
    tfWifiName_->setReadOnly(true);
    tfWifiName_->setFocusPolicy(Qt::NoFocus);
    ivSpliter_ = new QWidget(vContentContainer_);
    fillBackground(ivSpliter_, QColor(211, 211, 211));
    tfWifiPWD_ = new QLineEdit(vContentContainer_);
    tfWifiPWD_->setObjectName(QStringLiteral("tfWifiPWD"));
    tfWifiPWD_->setFrame(false);
    tfWifiPWD_->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    // A child of the password field, so it moves with the field; layoutSettings reserves a text
    // margin for it.
    btnPWDVisible_ = new UIButton(tfWifiPWD_);
    btnPWDVisible_->setObjectName(QStringLiteral("btnPWDVisible"));
    for (QLineEdit *field : { tfWifiName_, tfWifiPWD_ }) {
        field->setFont(systemFontOfSize(15));
        // Return only takes the focus away; an attempt is started by the button alone.
        connect(field, &QLineEdit::returnPressed, field, &QWidget::clearFocus);
    }
    lblSettingNotic5G_ = new QLabel(L("lblNo5GNotice"), vConfigView_);
    lblSettingNotic5G_->setObjectName(QStringLiteral("lblSettingNotic5G"));
    lblSettingNotic5G_->setWordWrap(true);
    lblSettingNotic5G_->setAlignment(Qt::AlignCenter);
    lblSettingNotic5G_->setStyleSheet(QStringLiteral("color: rgb(120, 120, 120); background: transparent;"));
    btnConfigNext_ = ViewFactory::mainFactory()->solidButtonWithFrame(
        QRectF(0, 0, 280, kButtonHeight), L("btnNextStep"), vConfigView_);
    btnConfigNext_->setObjectName(QStringLiteral("btnConfigNext"));
    btnShowAPNotice_ = new UIButton(vConfigView_);
    btnShowAPNotice_->setObjectName(QStringLiteral("btnShowAPNotice"));
    btnShowAPNotice_->setTitle(L("noticeSmartLinkFail"));
    btnShowAPNotice_->setTitleColor(ViewFactory::accentColor());
    btnShowAPNotice_->setBackgroundColor(Qt::white);
    btnShowAPNotice_->titleLabel()->setFont(systemFontOfSize(14));
    btnShowAPNotice_->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    btnShowAPNotice_->titleLabel()->setMinimumScaleFactor(0.7);

    // Search page.
    vSearchView_ = new QWidget(this);
    vSearchView_->setObjectName(QStringLiteral("vSearchView"));
    fillBackground(vSearchView_, Qt::white);
    vSearchAnimateView_ = new UIRadarScan(vSearchView_);
    lblSearchingNotice_ = new QLabel(L("lblWaitForDevConfigAndSearchingDevice"), vSearchView_);
    lblSearchingNotice_->setObjectName(QStringLiteral("lblSearchingNotice"));
    lblSearchingNotice_->setWordWrap(true);
    lblSearchingNotice_->setAlignment(Qt::AlignCenter);
    lblSearchingNotice_->setStyleSheet(QStringLiteral("color: rgb(80, 80, 80); background: transparent;"));
    btnCancelSearch_ = ViewFactory::mainFactory()->solidButtonWithFrame(
        QRectF(0, 0, 280, kButtonHeight), L("btnBackToSmartInput"), vSearchView_);
    btnCancelSearch_->setObjectName(QStringLiteral("btnCancelSearch"));
    lblTimeLeft_ = new UILabel(vSearchView_);
    lblTimeLeft_->setObjectName(QStringLiteral("lblTimeLeft"));
    lblTimeLeft_->setTextColor(QColor(0, 145, 234));
    lblTimeLeft_->setTextAlignment(Qt::AlignCenter);
    lblTimeLeft_->setFont(systemFontOfSize(30));
    lblTimeLeft_->setText(QString::number(kCountdownSeconds));
    deviceFound_ = new UIWQPopDevice(vSearchView_);
    deviceFound_->hide();

    // Access-point guide.
    const TitleBarPage guide = makeTitleBarPage(this, "vAPNoticeView", "lblAPLinckGuidline", "btnAPNoticeBack");
    vAPNoticeView_ = guide.page;
    vAPNoticeTopTitleView_ = guide.bar.bar;
    lblAPNoticeTopTitle_ = guide.bar.title;
    btnAPNoticeBack_ = guide.back;
    scvAPNoticeContainer_ = new QScrollArea(vAPNoticeView_);
    scvAPNoticeContainer_->setFrameShape(QFrame::NoFrame);
    scvAPNoticeContainer_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    apPanelsHolder_ = new QWidget;
    fillBackground(apPanelsHolder_, QColor(238, 238, 238));
    scvAPNoticeContainer_->setWidget(apPanelsHolder_);
    // Keys and member pointers are paired by index, and layoutAPNotice lists its heights in the
    // same order, so a change of order has to be made in all three arrays.
    const char *const panelKeys[] = { "lblSetDeviceToAP", "lblConnAP", "lblSearchFromLan", "lblConfigToStation" };
    UIWQNoticePanel **panels[] = { &npSetDeviceToAP_, &npConnectAP_, &npSearchDevice_, &npConfigToStation_ };
    for (int i = 0; i < 4; ++i) {
        auto *panel = new UIWQNoticePanel(apPanelsHolder_);
        panel->setIconOrientation(2); // the icon under the text
        if (i < 3)
            panel->setIconImage(QStringLiteral("flag_icon.png"));
        panel->setContent(L(panelKeys[i]));
        *panels[i] = panel;
    }

    // Missing prompt files leave the players empty; playing them does nothing.
    audioPlayer_ = SoundEffect::named(QStringLiteral("to_connect_wifi.wav"));
    inputPlayer_ = SoundEffect::named(QStringLiteral("input_wifi_pwd.wav"));

    // Only sets the interval; startTimer starts the timer for each attempt.
    countdown_.setInterval(kCountdownTickMs);
    connect(&countdown_, &QTimer::timeout, this, [this] { countdownTick(); });
    connect(btnConfigNext_, &UIButton::clicked, this, [this] { onStartConfigClick(); });
    connect(btnCancelSearch_, &UIButton::clicked, this, [this] { onCancelSearchViewClick(); });
    connect(btnPWDVisible_, &UIButton::clicked, this, [this] { onPWDVisibleClick(); });
    connect(btnSelectingBack_, &UIButton::clicked, this, [this] { onBackClick(); });
    connect(btnShowAPNotice_, &UIButton::clicked, this, [this] { onShowApNoticeClick(); });
    connect(btnAPNoticeBack_, &UIButton::clicked, this, [this] { raisePage(Page::Settings); });

    applyPasswordVisibility();
    // Keeps the next button and the password field disabled until applyWifiName has a name, so an
    // attempt can't be started with an empty one.
    setWifiKnown(false); // until the network name has been read
    showSettingView();
}

// The counters are raised before the SDK calls are stopped, so a worker that returns from its call
// finds its generation outdated and doesn't begin another round.
SmarkLinkViewController::~SmarkLinkViewController()
{
    // Workers must not outlive what they would report to.
    ++shared_->timeGen;
    ++shared_->searchGen;
    ++shared_->senderGen;
    // The flag is set by startDeviceSearch and cleared by stopDeviceSearch, so a wizard closed
    // without a running search leaves the scanner alone.
    if (isSearchingDevice_)
        DeviceScanner::stopLocalDeviceFromLanWithConfigID();
    NSWQWifiSmartConfig::StopSmartConnection();
}

// The flag has to be set before presenting: showing the wizard starts the first read of the
// network name, and applyWifiName plays its voice prompt only while the flag is set.
void SmarkLinkViewController::showWizard(bool animated)
{
    setIsAppear(true);
    Presenter::present(this, animated);
}

int32_t SmarkLinkViewController::nConfigID() const
{
    return shared_->configID.load();
}

int32_t SmarkLinkViewController::nSearchTimeID() const
{
    return shared_->timeGen.load();
}

int32_t SmarkLinkViewController::nCurrentSearchID() const
{
    return shared_->searchGen.load();
}

bool SmarkLinkViewController::isCNLan() const
{
    return FunctionTools::isChineseInterface();
}

// Looks at UTF-16 units, which is enough: both halves of a surrogate pair are above 0x7f, so an
// emoji is refused without being decoded. An empty text counts as ASCII.
bool SmarkLinkViewController::isASCII(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

// Gets its random numbers from the caller, so the same arguments give the same frame. The side is
// 40 to 64 points, and the top left corner lies off the centre by a random distance; bit 0 of
// signs turns it to the left, bit 1 upwards. At w = 375 the room is trunc(137.5) = 137, so dx =
// 300 gives 300 % 137 = 26 and x = 187.5 + 26 = 213.5, or 161.5 with bit 0 set.
QRectF SmarkLinkViewController::popDeviceFrame(
    double w, double h, uint32_t side, uint32_t dx, uint32_t dy, uint32_t signs)
{
    const double s = 40 + side % 25;
    // A page 100 points wide or less leaves no room to either side: the
    // bubble stays on the centre line instead of dividing by zero.
    const auto offset = [](double extent, uint32_t r) -> double {
        const double room = std::trunc((extent - 100) / 2);
        return room >= 1 ? double(r % uint32_t(room)) : 0.0;
    };
    const double x = w / 2 + ((signs & 1u) ? -1 : 1) * offset(w, dx);
    const double y = h / 2 + ((signs & 2u) ? -1 : 1) * offset(h, dy);
    return QRectF(x, y, s, s);
}

// --- pages ---

void SmarkLinkViewController::raisePage(Page page)
{
    // Starts or stops nothing: callers that leave the search page end the attempt themselves.
    page_ = page;
    QWidget *view = page == Page::Settings ? vConfigView_ : page == Page::Search ? vSearchView_ : vAPNoticeView_;
    view->setGeometry(rect());
    view->show();
    view->raise();
}

void SmarkLinkViewController::showSettingView()
{
    raisePage(Page::Settings);
    layoutSettings();
}

// Expects the sender to have been started already. The countdown begins before the search, so the
// pause at the start of the search counts towards the time limit.
void SmarkLinkViewController::showSearchView()
{
    raisePage(Page::Search);
    layoutSearch();
    startTimer();
    vSearchAnimateView_->startAnimation();
    startDeviceSearch();
}

void SmarkLinkViewController::showAPNoticeView()
{
    ++shared_->searchGen; // a running search worker ends at its next check
    raisePage(Page::APNotice);
    layoutAPNotice();
}

void SmarkLinkViewController::showTimeoutNotice()
{
    raisePage(Page::Settings);
    TwoButtonAlertView *alert = TwoButtonAlertView::initWithSingleButtonTitle(
        L("noticeSmartLinkTimeoutTitle"), L("noticeSmartLinkTimeout"), L("btnYES"));
    alert->setObjectName(QStringLiteral("smartLinkTimeoutAlert"));
    alert->show(window());
}

void SmarkLinkViewController::showDeviceFoundAnimation(const WQDevice &device)
{
    QRandomGenerator *random = QRandomGenerator::global();
    const QRectF frame = popDeviceFrame(vSearchView_->width(), vSearchView_->height(), random->generate(),
        random->generate(), random->generate(), random->generate());
    // deviceFound_ is a single bubble used again for each camera: a second answer moves it and
    // replaces the number.
    deviceFound_->setGeometry(frame.toRect());
    deviceFound_->setTitle(QString::number(device.NDevID()));
    deviceFound_->raise();
    deviceFound_->StartCount();
}

// --- Wi-Fi name ---

void SmarkLinkViewController::readWifiName(WifiRead why)
{
    const int id = ++wifiReadID_;
    QPointer<SmarkLinkViewController> self(this);
    // The platform runs a program for the name: off the main thread.
    platform::Dispatch::globalAsync([self, id, why] {
        // A failed read becomes an empty name, which applyWifiName treats as no known network.
        const QString name = QString::fromStdString(FunctionTools::getCurrentWifiSSID().value_or(std::string()));
        platform::Dispatch::mainAsync([self, id, why, name] {
            if (!self)
                return;
            if (id == self->wifiReadID_)
                self->applyWifiName(why, name);
            // Counts superseded reads as well: it tells that a read has ended, not that its name
            // was used.
            ++self->wifiReadsDone_;
        });
    });
}

// The first load sets the name, empties the password and may play a prompt: one voice when a
// network is known, the other when none is. Later reads are silent and touch the fields only on a
// change, so a half-typed password survives a switch to another application and back while the
// network stays the same.
void SmarkLinkViewController::applyWifiName(WifiRead why, const QString &name)
{
    const bool known = !name.isEmpty();
    const bool prompt = why == WifiRead::Loading && isCNLan() && isAppear_;
    if (why == WifiRead::Loading) {
        tfWifiName_->setText(name);
        tfWifiPWD_->clear();
        SoundEffect *voice = known ? inputPlayer_.get() : audioPlayer_.get();
        if (prompt && voice)
            voice->play();
    } else if (!known) {
        tfWifiName_->clear();
        tfWifiPWD_->clear();
    } else if (name != tfWifiName_->text()) {
        // Another network: the typed password belongs to the old one.
        tfWifiName_->setText(name);
        tfWifiPWD_->clear();
    }
    setWifiKnown(known);
}

void SmarkLinkViewController::setWifiKnown(bool known)
{
    btnConfigNext_->setEnabled(known);
    tfWifiPWD_->setEnabled(known);
}

void SmarkLinkViewController::onPWDVisibleClick()
{
    isPWDVisible_ = !isPWDVisible_;
    applyPasswordVisibility();
}

void SmarkLinkViewController::applyPasswordVisibility()
{
    // The icon shows the present state, while the tooltip names what a press will do, so the two
    // go opposite ways.
    tfWifiPWD_->setEchoMode(isPWDVisible_ ? QLineEdit::Normal : QLineEdit::Password);
    setImageNamed(btnPWDVisible_, isPWDVisible_ ? QStringLiteral("btn_visible.png") : QStringLiteral("btn_invisible.png"));
    btnPWDVisible_->setToolTip(L(isPWDVisible_ ? "btnHidePassword" : "btnShowPassword"));
}

void SmarkLinkViewController::stopPrompts()
{
    for (SoundEffect *voice : { audioPlayer_.get(), inputPlayer_.get() })
        if (voice && voice->isPlaying())
            voice->stop();
}

// --- an attempt ---

namespace {

// Starts the blocking sender on a worker unless the attempt was given up
// before the worker began.
void startSender(const std::shared_ptr<SmarkLinkViewController::Shared> &shared, std::optional<std::string> ssid,
    std::string password);

} // namespace

// Order matters here: the new config ID is stored before the sender starts, and the sender is
// queued before the search page opens and begins to scan. A password that is too short ends the
// method before either worker exists.
void SmarkLinkViewController::onStartConfigClick()
{
    tfWifiName_->clearFocus();
    tfWifiPWD_->clearFocus();
    stopPrompts();
    shared_->configID = FunctionTools::getRandomNumber(1, 9);
    const QString name = tfWifiName_->text();
    const QString password = tfWifiPWD_->text();
    // Counts code points, not UTF-16 units: an emoji counts as one although QString stores it as
    // two. An empty password passes, which allows an open network; only lengths from 1 to
    // kMinPasswordLength - 1 are refused.
    const qsizetype length = password.toUcs4().size();
    if (length > 0 && length < kMinPasswordLength) {
        FunctionTools::showAlertTitle(L("noticePWDFMTErr"), QString());
        return;
    }
    // Stays without a value when the name has a character outside ASCII: "Home" is passed on,
    // "Café" is not, because é is 0xE9 and above 0x7f.
    std::optional<std::string> ssid;
    if (isASCII(name))
        ssid = name.toStdString();
    log("smart link starts, config ID " + std::to_string(shared_->configID.load()));
    startSender(shared_, ssid, password.toStdString());
    showSearchView();
}

// Uses the fixed ID 6, the initial value of configID, instead of a random one. The name is passed
// whatever its characters, and the password length isn't checked.
void SmarkLinkViewController::onSyncCurrentWifiClick()
{
    shared_->configID = 6;
    startSender(shared_, tfWifiName_->text().toStdString(), tfWifiPWD_->text().toStdString());
    showSearchView();
}

namespace {

void startSender(const std::shared_ptr<SmarkLinkViewController::Shared> &shared, std::optional<std::string> ssid,
    std::string password)
{
    // A second start before the first worker has run outdates the first, so that worker returns
    // without sending.
    const int32_t generation = ++shared->senderGen;
    platform::Dispatch::globalAsync([shared, generation, ssid = std::move(ssid), password = std::move(password)] {
        if (shared->senderGen.load() != generation)
            return;
        // Sends until stopped; the config ID is the one current now.
        NSWQWifiSmartConfig::StartSmartConnectionSSID(ssid, password, shared->configID.load());
    });
}

// Two steps for two cases: raising the counter stops a worker that is still queued, and the SDK
// call ends one that is already sending.
void stopSender(SmarkLinkViewController::Shared &shared)
{
    ++shared.senderGen;
    NSWQWifiSmartConfig::StopSmartConnection();
}

} // namespace

void SmarkLinkViewController::startTimer()
{
    // The countdown keeps its own copy of the generation, so both the repeating timer and the
    // single shot below can tell that they belong to a countdown that has ended.
    countdownID_ = ++shared_->timeGen;
    llSearchTime_ = kCountdownSeconds;
    lblTimeLeft_->setText(QString::number(llSearchTime_));
    countdownStart_ = platform::Clock::now();
    countdown_.start();
    // The first second is counted at once.
    const int32_t id = countdownID_;
    QTimer::singleShot(0, this, [this, id] {
        if (id == shared_->timeGen.load())
            countdownTick();
    });
}

// Stopping the timer alone wouldn't reach the single shot posted by startTimer; the raised counter
// makes that one do nothing.
void SmarkLinkViewController::stopTimer()
{
    ++shared_->timeGen;
    countdown_.stop();
}

void SmarkLinkViewController::countdownTick()
{
    if (countdownID_ != shared_->timeGen.load()) {
        countdown_.stop();
        return;
    }
    // Time is measured from the start, not by counting ticks, so late or missed ticks don't
    // stretch the countdown.
    const double elapsed = platform::Clock::now() - countdownStart_;
    if (elapsed >= kCountdownSeconds) {
        countdown_.stop();
        timeOut();
        return;
    }
    // Shows one less than the full seconds left: at 0.0 s elapsed it gives kCountdownSeconds - 1,
    // at 2.35 s kCountdownSeconds - 3, and in the last second 0. The inner max keeps a clock that
    // steps back from showing more than the starting number.
    const int64_t left = std::max<int64_t>(0, kCountdownSeconds - 1 - int64_t(std::floor(std::max(0.0, elapsed))));
    if (left != llSearchTime_ || lblTimeLeft_->text() != QString::number(left)) {
        llSearchTime_ = left;
        lblTimeLeft_->setText(QString::number(left));
    }
}

// The search and sender are ended before the notice goes up, so a camera that answers from then on
// is dropped by the receiver. The tick that calls this has already stopped the timer.
void SmarkLinkViewController::timeOut()
{
    log("smart link timed out");
    ++shared_->timeGen;
    llSearchTime_ = 0;
    vSearchAnimateView_->stopAnimation();
    stopDeviceSearch();
    stopSender(*shared_);
    showTimeoutNotice();
    lblTimeLeft_->setText(QStringLiteral("0"));
}

void SmarkLinkViewController::startDeviceSearch()
{
    const int32_t generation = ++shared_->searchGen;
    isSearchingDevice_ = true;
    // Taken before the worker is queued, so time spent waiting for a free thread counts towards
    // the pause.
    const double start = platform::Clock::now();
    auto shared = shared_;
    QPointer<SmarkLinkViewController> self(this);
    auto receiver = std::make_shared<WizardReceiver>(self, shared, generation);
    platform::Dispatch::globalAsync([shared, generation, start, self, receiver] {
        // The camera needs a moment to join the network before it can answer.
        while (platform::Clock::now() < start + kSearchPauseSeconds) {
            if (shared->searchGen.load() != generation)
                return;
            std::this_thread::sleep_for(50ms);
        }
        // A scanner call that returns less than 1 found nothing, and the scan is repeated with no
        // limit of its own; the countdown ends it through stopDeviceSearch, which raises the
        // generation. The check comes before each call, so an ended search doesn't start another.
        for (;;) {
            if (shared->searchGen.load() != generation) {
                DeviceScanner::stopLocalDeviceFromLanWithConfigID();
                return;
            }
            if (DeviceScanner::getLocalDeviceFromLanWithConfigID(shared->configID.load(), receiver) >= 1)
                break;
        }
        // The generation goes along because the user may cancel, or begin a new attempt, before
        // the main thread gets to this; closeAfterFound then does nothing.
        platform::Dispatch::mainAsync([self, generation] {
            if (self)
                self->closeAfterFound(generation);
        });
        DeviceScanner::stopLocalDeviceFromLanWithConfigID();
    });
}

void SmarkLinkViewController::stopDeviceSearch()
{
    // Raised before the scanner is stopped, so the worker sees the change as soon as its call
    // returns and the receiver drops what still arrives.
    ++shared_->searchGen;
    isSearchingDevice_ = false;
    // A scanner call already running would still hand over a late camera.
    DeviceScanner::stopLocalDeviceFromLanWithConfigID();
}

void SmarkLinkViewController::onCancelSearchViewClick()
{
    log("smart link cancelled");
    stopDeviceSearch();
    stopTimer();
    vSearchAnimateView_->stopAnimation();
    stopSender(*shared_);
    stopPrompts();
    raisePage(Page::Settings);
}

// Ends the attempt before dismissing, so the hide that follows finds no search and no countdown
// left to stop. The fields are emptied and the settings page raised last, which is the state the
// next opening starts from; the name is then read again.
void SmarkLinkViewController::onBackClick()
{
    isAppear_ = false;
    stopDeviceSearch();
    stopTimer();
    vSearchAnimateView_->stopAnimation();
    stopSender(*shared_);
    stopPrompts();
    if (Presenter::isPresented(this))
        Presenter::dismiss(this, false);
    tfWifiName_->clear();
    tfWifiPWD_->clear();
    raisePage(Page::Settings);
}

// Leaves the same way as the back button. That path raises searchGen, so a repeated call with the
// same generation is ignored.
void SmarkLinkViewController::closeAfterFound(int32_t generation)
{
    if (generation != shared_->searchGen.load())
        return;
    vSearchView_->hide();
    vSearchAnimateView_->stopAnimation();
    onBackClick();
}

// --- a camera answered ---

void SmarkLinkViewController::onDeviceReceive(const std::shared_ptr<WQDevice> &device)
{
    log("camera " + std::to_string(device->NDevID()) + " answered with config ID " +
        std::to_string(device->nConfigID) + " (sought " + std::to_string(shared_->configID.load()) + ")");
    stopTimer();
    NSWQWifiSmartConfig::StopSmartConnection();
    storeFoundDevice(device);
}

void SmarkLinkViewController::storeFoundDevice(const std::shared_ptr<WQDevice> &device)
{
    AppDelegate *app = AppDelegate::shared();
    // Decided once on the main thread and carried through, so a login or logout during the store
    // can't mix the account's path with the local one.
    const bool cloud = app && app->isUserLogin();
    if (cloud)
        ProgressOverlay::show();
    showDeviceFoundAnimation(*device);
    // The worker gets its own copy, because it changes ServerStatu while the caller may still be
    // using the original.
    auto stored = std::make_shared<WQDevice>(*device);
    // Held by shared_ptr, so the store can finish after the wizard has closed, which is likely
    // since closing doesn't wait for it.
    std::shared_ptr<DataBaseManager> database = databaseManager_;
    QPointer<SmarkLinkViewController> self(this);
    platform::Dispatch::globalAsync([stored, database, cloud, self] {
        // Stays true for a camera the account already has: nothing is added, yet deviceStored is
        // still emitted for it.
        bool ok = true;
        if (cloud) {
            CLDDatabaseManager &account = CLDDatabaseManager::defaultManager();
            if (!account.deviceExist(stored.get())) {
                stored->ServerStatu = -1; // the list's cloud sync binds it to the account
                ok = account.addDevices({ stored }) == 1;
            }
        } else {
            // The lookup works on a copy, so nothing it may write to its argument reaches the
            // record that is stored. A known camera is updated, a new one added.
            WQDevice probe = *stored;
            ok = database->isInfoExist(probe) ? database->updateLoginInfo(*stored) : database->addLoginInfo(*stored);
        }
        const int32_t devID = stored->NDevID();
        platform::Dispatch::mainAsync([cloud, ok, devID, self] {
            if (!ok)
                log("camera " + std::to_string(devID) + " could not be stored");
            // The steps down to the overlay run even if the wizard is gone or the store failed,
            // otherwise the overlay shown at the start would stay up. Only the signal needs the
            // wizard and a success.
            if (AppDelegate *app = AppDelegate::shared()) {
                app->_isToLoadDeviceList = true;
                if (cloud)
                    app->_isListModify = true;
            }
            if (cloud) {
                platform::NotificationCenter::defaultCenter().post(handoff::kDeviceListChange);
                ProgressOverlay::dismissWithDelay(1.0);
            }
            if (self && ok)
                emit self->deviceStored(devID);
        });
    });
}

// --- showing and leaving ---

void SmarkLinkViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window, and
    // aren't an opening of the wizard.
    if (event->spontaneous())
        return;
    // Has to be worked out before readWifiName, which raises the counter. Only the first showing
    // is a load with its prompt; later ones merely refresh the name.
    const bool first = wifiReadID_ == 0;
    readWifiName(first ? WifiRead::Loading : WifiRead::Appearing);
    QPointer<SmarkLinkViewController> self(this);
    // Kept only while the wizard is shown: hideEvent removes it. The block may still be queued
    // when the wizard hides or is destroyed, so it checks the pointer and the visibility again
    // when it runs.
    becomeActive_ = platform::NotificationCenter::defaultCenter().addObserver(
        AppDelegate::kBecomeActive, [self](const platform::Notification &) {
            platform::Dispatch::mainAsync([self] {
                if (self && self->isVisible())
                    self->readWifiName(WifiRead::BecomingActive);
            });
        });
}

void SmarkLinkViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    becomeActive_.remove();
    isAppear_ = false;
    // However the wizard goes, its attempt goes with it.
    if (isSearchingDevice_ || countdown_.isActive()) {
        stopDeviceSearch();
        stopTimer();
        vSearchAnimateView_->stopAnimation();
        stopSender(*shared_);
    }
}

// --- layout ---

void SmarkLinkViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (QWidget *page : { vConfigView_, vSearchView_, vAPNoticeView_ })
        page->setGeometry(rect());
    layoutSettings();
    layoutSearch();
    layoutAPNotice();
}

void SmarkLinkViewController::layoutSettings()
{
    const double w = width();
    const double h = height();
    vTopTitleView_->setGeometry(0, 0, int(w), int(kTitleBarHeight));
    lblTopTitle_->setGeometry(int(w / 4), 0, int(w / 2), int(kTitleBarHeight));
    btnSelectingBack_->setGeometry(0, 0, int(kTitleBarHeight), int(kTitleBarHeight));
    const double boxY = kTitleBarHeight + 20;
    vContentContainer_->setGeometry(0, int(boxY), int(w), int(2 * kRowHeight));
    // Wide enough for "Wi-Fi password" at the labels' size, beside "Wi-Fi name".
    const double labelW = 115;
    // Positions in this box are relative to it. At w = 375 the input fields start at 130 and are
    // 235 wide, ending at 365 and leaving the same 10 points on the right as the labels have on
    // the left.
    lblWifiName_->setGeometry(10, 0, int(labelW), int(kRowHeight));
    tfWifiName_->setGeometry(int(labelW + 15), 5, int(w - labelW - 25), int(kRowHeight - 10));
    ivSpliter_->setGeometry(10, int(kRowHeight - 1), int(w - 20), 2); // 1.5 points
    lblWifiPWD_->setGeometry(10, int(kRowHeight), int(labelW), int(kRowHeight));
    const double fieldH = kRowHeight - 10;
    tfWifiPWD_->setGeometry(int(labelW + 15), int(kRowHeight + 5), int(w - labelW - 25), int(fieldH));
    btnPWDVisible_->setGeometry(int(tfWifiPWD_->width() - fieldH), 0, int(fieldH), int(fieldH));
    // Keeps typed text from running under the visibility button, which covers the last 40 points
    // of the field.
    tfWifiPWD_->setTextMargins(0, 0, int(fieldH), 0);
    lblSettingNotic5G_->setGeometry(20, int(boxY + 2 * kRowHeight + 10), int(w - 40), 40);
    btnConfigNext_->setGeometry(20, int(h - 3 * kButtonHeight), int(w - 40), int(kButtonHeight));
    btnShowAPNotice_->setGeometry(0, int(h - 45), int(w), 45);
}

void SmarkLinkViewController::layoutSearch()
{
    const double w = width();
    const double h = height();
    // Centres a square as wide as the page and lifts it by 30 points to make room for the notice
    // below. On a page of 375 by 667 that gives 146 - 30 = 116; the countdown is centred in the
    // square at 303.5, the notice starts at 491 and the cancel button at 567.
    const double radarY = (h - w) / 2 - 30;
    vSearchAnimateView_->setGeometry(0, int(radarY), int(w), int(w));
    lblTimeLeft_->setGeometry(int(w / 2 - 40), int(radarY + w / 2 - 40), 80, 80);
    lblSearchingNotice_->setGeometry(10, int(radarY + w), int(w - 20), 35);
    btnCancelSearch_->setGeometry(20, int(h - kButtonHeight - 50), int(w - 40), int(kButtonHeight));
    // Background, radar, notice, cancel button, countdown (and the bubble).
    vSearchAnimateView_->raise();
    lblSearchingNotice_->raise();
    btnCancelSearch_->raise();
    lblTimeLeft_->raise();
    if (deviceFound_->isVisible())
        deviceFound_->raise();
}

void SmarkLinkViewController::layoutAPNotice()
{
    const double w = width();
    const double h = height();
    vAPNoticeTopTitleView_->setGeometry(0, 0, int(w), int(kTitleBarHeight));
    lblAPNoticeTopTitle_->setGeometry(int(w / 4), 0, int(w / 2), int(kTitleBarHeight));
    btnAPNoticeBack_->setGeometry(0, 0, int(kTitleBarHeight), int(kTitleBarHeight));
    scvAPNoticeContainer_->setGeometry(0, int(kTitleBarHeight), int(w), int(h - kTitleBarHeight));
    const double heights[] = { 120, 120, 120, 200 };
    UIWQNoticePanel *const panels[] = { npSetDeviceToAP_, npConnectAP_, npSearchDevice_, npConfigToStation_ };
    const double panelW = 0.8 * w;
    double y = 5;
    double total = 0;
    // The panels start at y = 5, 127, 249 and 371, each 2 points below the one before.
    for (int i = 0; i < 4; ++i) {
        panels[i]->setFrame(QRectF((w - panelW) / 2, y, panelW, heights[i]));
        y += heights[i] + 2;
        total += heights[i];
    }
    // The content ends with the last panel's own spacing.
    apPanelsHolder_->resize(int(w), int(std::max(total + 11, h - kTitleBarHeight)));
}
