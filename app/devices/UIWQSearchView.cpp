/*
 * Searches the local network for devices and lets the user add the found ones to the stored list.
 * startSearch() takes a snapshot of the stored devices, shows the radar page and scans on a
 * worker; the answer comes back to the main thread, is compared with the snapshot and becomes
 * either the result page or a toast followed by dismissBlock_. The selection lives in the isSelect
 * flags of the found devices, and the rows and buttons are redrawn from it. Saving goes to the
 * cloud store when a user is logged in and to the local database otherwise, then runs saveBlock_.
 * A search ID shared with the worker decides whether an answer still counts.
 */
#include "app/devices/UIWQSearchView.h"

#include "WQSDK/connect/DeviceScanner.h"
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/WQDevice.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/devices/SearchAnimations.h"
#include "app/devices/UIWQDeviceModifyView.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/shell/AppDelegate.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "app/widgets/ViewLayout.h"
#include "platform/Dispatch.h"

#include <QMouseEvent>
#include <QPointer>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>

namespace {

constexpr double kTopBarHeight = 44;
constexpr double kBottomBarHeight = 60;
// Blank space above the first row. reloadData() counts it both in the height of rowsView_ and in
// each row's y.
constexpr double kHeaderHeight = 20;

const QString &checked()
{
    static const QString name = QStringLiteral("btn_signal_checked.png");
    return name;
}
const QString &unchecked()
{
    static const QString name = QStringLiteral("btn_signal_uncheck.png");
    return name;
}

// Besides setting the picture, records its name in a dynamic property. States other than Normal
// share the "highlighted" key, so a second such state would overwrite the name.
void setBackgroundNamed(UIButton *button, const QString &name, UIButton::State state = UIButton::State::Normal)
{
    button->setBackgroundImage(ImageLoader::imageNamed(name), state);
    button->setProperty(state == UIButton::State::Normal ? "backgroundImageName" : "backgroundImageName.highlighted",
        name);
}

// Text that is too long may shrink to half size, from 16 down to 8 points.
UILabel *fittingLabel(QWidget *parent)
{
    auto *label = new UILabel(parent);
    label->setFont(systemFontOfSize(16));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    return label;
}

} // namespace

DeviceSearchTableViewCell::DeviceSearchTableViewCell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DeviceSearchTableViewCell"));
    fillBackground(this, Qt::white);
    lblInfo_ = fittingLabel(this);
    lblInfo_->setObjectName(QStringLiteral("lblInfo"));
    lblInfo_->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    btnSelect_ = new UIButton(this);
    btnSelect_->setObjectName(QStringLiteral("btnSelect"));
    lblNotice_ = fittingLabel(this);
    lblNotice_->setObjectName(QStringLiteral("lblNotice"));
    lblNotice_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblNotice_->setTextColor(QColor(150, 150, 150));
}

// A device without a name is shown by its numeric ID. The select button and the notice share the
// right end of the row, so exactly one of them is made visible, by isInList.
void DeviceSearchTableViewCell::setLoginInfo(const std::shared_ptr<WQDevice> &device)
{
    const std::string name = textOf(device->strName);
    lblInfo_->setText(name.empty() ? QString::number(device->NDevID()) : QString::fromStdString(name));
    btnSelect_->setVisible(!device->isInList);
    lblNotice_->setVisible(device->isInList);
    lblNotice_->setText(L("btnIsInList"));
}

// In a row 320 wide the name takes x 15 to 160, the notice 160 to 305 and the button 265 to 305.
// Button and notice overlap, which works because setLoginInfo() shows just one of them.
void DeviceSearchTableViewCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const double w = width();
    const double h = height();
    lblInfo_->setGeometry(QRectF(15, 0, (w - 30) / 2, h).toRect());
    btnSelect_->setGeometry(QRectF(w - 15 - 40, (h - 40) / 2, 40, 40).toRect());
    lblNotice_->setGeometry(QRectF(w - 15 - (w - 30) / 2, 0, (w - 30) / 2, h).toRect());
}

// The tap counts only when the release is still inside the row, so dragging off it cancels.
void DeviceSearchTableViewCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint()))
        emit tapped();
    QWidget::mouseReleaseEvent(event);
}

UIWQSearchView::UIWQSearchView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UIWQSearchView"));

    // The result page.
    vResultContanerView_ = new QWidget(this);
    vResultContanerView_->setObjectName(QStringLiteral("vResultContanerView"));
    fillBackground(vResultContanerView_, Qt::white);
    vResultContanerView_->hide(); // until the first result
    ivViewBg_ = new UIImageView(vResultContanerView_);
    setImageNamed(ivViewBg_, QStringLiteral("mainListBG.png"));
    const TitleBar topBar = makeTitleBar(vResultContanerView_);
    vTopToolView_ = topBar.bar;
    lblTitle_ = topBar.title;
    imgvTopToolBg_ = new UIImageView(vTopToolView_);
    setImageNamed(imgvTopToolBg_, QStringLiteral("mainTopBG.png"));
    // The picture is created after the title, so without lower() it would cover it.
    imgvTopToolBg_->lower();
    btnExit_ = new UIButton(vTopToolView_);
    btnExit_->setObjectName(QStringLiteral("btnExit"));
    setImageNamed(btnExit_, QStringLiteral("btnBackNormal"));
    setImageNamed(btnExit_, QStringLiteral("btnBackPressed"), UIButton::State::Highlighted);
    tvSearchDeviceListView_ = new QScrollArea(vResultContanerView_);
    tvSearchDeviceListView_->setObjectName(QStringLiteral("tvSearchDeviceListView"));
    tvSearchDeviceListView_->setFrameShape(QFrame::NoFrame);
    tvSearchDeviceListView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget() hands it to the scroll area, which then owns it.
    rowsView_ = new QWidget;
    tvSearchDeviceListView_->setWidget(rowsView_);
    // Transparent: the background picture shows between the rows.
    tvSearchDeviceListView_->viewport()->setAutoFillBackground(false);
    // setWidget() turns auto fill on for the widget it is given, so this must come after that
    // call.
    rowsView_->setAutoFillBackground(false);
    vSearchTopToolView_ = new QWidget(vResultContanerView_);
    fillBackground(vSearchTopToolView_, Qt::white);
    btnSearchSelectAll_ = new UIWQImageButton(vSearchTopToolView_);
    btnSearchSelectAll_->setObjectName(QStringLiteral("btnSearchSelectAll"));
    btnSearchSelectAll_->setTitleColor(Qt::black);
    btnSearchInverse_ = new UIWQImageButton(vSearchTopToolView_);
    btnSearchInverse_->setObjectName(QStringLiteral("btnSearchInverse"));
    btnSearchInverse_->setTitleColor(Qt::black);
    btnAddSelect_ = new UIButton(vSearchTopToolView_);
    btnAddSelect_->setObjectName(QStringLiteral("btnAddSelect"));
    btnAddSelect_->setTitleColor(Qt::white);
    setBackgroundNamed(btnAddSelect_, QStringLiteral("btn_normal_bg.png"));
    setBackgroundNamed(btnAddSelect_, QStringLiteral("btnSaveBGPressed_L.png"), UIButton::State::Highlighted);

    // The searching page, over the result page.
    vSearchingView_ = new QWidget(this);
    vSearchingView_->setObjectName(QStringLiteral("vSearchingView"));
    imgvSearchingBg_ = new UIRadarScan(vSearchingView_);
    btnSearchCancel_ = ViewFactory::mainFactory()->solidButtonWithFrame(
        QRectF(0, 0, ViewLayout::screenwidth() - 40, 50), L("btnStopSearch"), vSearchingView_);
    btnSearchCancel_->setObjectName(QStringLiteral("btnSearchCancel"));

    vModifyView_ = new UIWQDeviceModifyView(this);
    vModifyView_->setAddDelegate(this);
    vModifyView_->hide();
    // Three bubbles are made once and reused in turn by showDeviceFoundAnimation(). They belong to
    // the searching page and disappear with it.
    for (UIWQPopDevice *&pop : deviceFoundArray_) {
        pop = new UIWQPopDevice(vSearchingView_);
        pop->hide();
    }

    connect(btnExit_, &UIButton::clicked, this, [this] { onDismissClicked(); });
    connect(btnSearchCancel_, &UIButton::clicked, this, [this] { OnStopSearchClick(); });
    connect(btnAddSelect_, &UIButton::clicked, this, [this] { onSaveClicked(); });
    connect(btnSearchSelectAll_, &UIButton::clicked, this, [this] { OnSearchSelectAllClick(); });
    connect(btnSearchInverse_, &UIButton::clicked, this, [this] { OnSearchInverseClick(); });
}

UIWQSearchView::~UIWQSearchView()
{
    // A running worker's result has nowhere to go.
    ++search_->nCurrentSearchID;
    search_->isSearchingDevice = false;
}

// Null for a row outside the current list. The pointer is good only until the next reloadData(),
// which replaces the rows.
DeviceSearchTableViewCell *UIWQSearchView::cell(int row) const
{
    return row >= 0 && row < int(cells_.size()) ? cells_[size_t(row)] : nullptr;
}

// Clears first, so when the local read gives nothing the snapshot is empty and no found device can
// match a stored one.
void UIWQSearchView::takeSnapshot()
{
    deviceInfoList_.clear();
    AppDelegate *app = AppDelegate::shared();
    if (app && app->isUserLogin()) {
        deviceInfoList_ = CLDDatabaseManager::defaultManager().deviceList();
    } else if (auto stored = databaseManager_.getAllLoginInfo()) {
        deviceInfoList_ = std::move(*stored);
    }
}

void UIWQSearchView::startSearch()
{
    setImageNamed(btnSearchSelectAll_, unchecked());
    setImageNamed(btnSearchInverse_, checked());
    vSearchingView_->setGeometry(rect());
    layoutSearching();
    imgvSearchingBg_->startAnimation(QPointF(width() / 2.0, height() / 2.0));
    // The snapshot has to be ready before the scan starts, as deviceSearchResult() compares
    // against it and does not read the stores itself.
    takeSnapshot();
    vSearchingView_->show();
    vSearchingView_->raise();
    // Rows of an earlier search stay until reloadData(). Their handlers check the row against this
    // list, so once it is empty they do nothing.
    searchDeviceList_.clear();
    startDeviceSearch();
}

void UIWQSearchView::startDeviceSearch()
{
    // Each start and each stop raises the ID. If search 1 is stopped (ID 2) and a new one starts
    // (ID 3), the first worker still holds 1 and is dropped, even though isSearchingDevice is true
    // again; the flag alone could not tell them apart.
    const int generation = ++search_->nCurrentSearchID;
    search_->isSearchingDevice = true;
    // The worker holds its own reference, so the ID and the flag can still be read after the view
    // is gone.
    const std::shared_ptr<SearchState> state = search_;
    // Only carried through the worker and tested on the main thread, where the view is also
    // destroyed; testing it on the worker would prove nothing a moment later.
    QPointer<UIWQSearchView> self(this);
    platform::Dispatch::globalAsync([state, generation, self] {
        const std::optional<DeviceScanner::DeviceList> found = DeviceScanner::getLocalDeviceFromLan();
        if (generation != state->nCurrentSearchID || !state->isSearchingDevice)
            return;
        // A scan that gives no list is treated as an empty one and ends in the same toast as
        // finding no device.
        DeviceList list = found.value_or(DeviceList {});
        platform::Dispatch::mainAsync([state, generation, self, list = std::move(list)] {
            // Stopped while the result was on its way: dropped as well.
            if (!self || generation != state->nCurrentSearchID || !state->isSearchingDevice)
                return;
            state->isSearchingDevice = false;
            self->deviceSearchResult(list);
        });
    });
}

// Takes the answer on the main thread. For stored ID 7 and found IDs 9, 7 and 3, the list becomes
// 3, 9, 7, with 7 marked as already in the list.
void UIWQSearchView::deviceSearchResult(const DeviceList &found)
{
    searchDeviceList_.clear();
    isAllSearchDeviceInList_ = true;
    // The scanner answers in no particular order: new devices come first,
    // each group by device ID, so the list reads the same every time.
    DeviceList newDevices, listed;
    for (const std::shared_ptr<WQDevice> &f : found) {
        // Nulls are dropped here because the rest of the view uses the entries of
        // searchDeviceList_ without testing them.
        if (!f)
            continue;
        for (const std::shared_ptr<WQDevice> &d : deviceInfoList_) {
            if (d && d->NDevID() == f->NDevID()) {
                f->isInList = true;
                // The found device takes over the picture of its stored entry. The loop runs on
                // after a match, so with several stored entries of one ID the last picture stays.
                f->imageFace = d->imageFace;
            }
        }
        (f->isInList ? listed : newDevices).push_back(f);
    }
    const auto byID = [](const auto &a, const auto &b) { return a->NDevID() < b->NDevID(); };
    std::stable_sort(newDevices.begin(), newDevices.end(), byID);
    std::stable_sort(listed.begin(), listed.end(), byID);
    isAllSearchDeviceInList_ = newDevices.empty();
    searchDeviceList_ = std::move(newDevices);
    searchDeviceList_.insert(searchDeviceList_.end(), listed.begin(), listed.end());
    stopRadar();
    if (!searchDeviceList_.empty()) {
        vResultContanerView_->setGeometry(rect());
        vResultContanerView_->show();
        vResultContanerView_->raise();
        // Must come before reloadData(), which takes the row width from the list's viewport.
        layoutResult();
        onSearchSelectChange();
        reloadData();
        vSearchingView_->hide();
    } else {
        // Shown in the window rather than in this view, so it does not depend on the view staying
        // up. dismissBlock_ comes last because it may take the view down.
        ToastView::showToast(window(), L("noticeNoNewDEVFound"), ToastView::Center, 1000);
        if (dismissBlock_)
            dismissBlock_();
    }
}

void UIWQSearchView::stopRadar()
{
    imgvSearchingBg_->stopAnimation();
}

// Flips one device and changes only that row's picture instead of rebuilding the rows. This relies
// on cells_ and searchDeviceList_ having the same order and length, which reloadData() sets up.
void UIWQSearchView::onSearchItemSelectClick(int row)
{
    if (row < 0 || row >= int(searchDeviceList_.size()))
        return;
    WQDevice &d = *searchDeviceList_[size_t(row)];
    d.isSelect = !d.isSelect;
    setImageNamed(cells_[size_t(row)]->btnSelect(), d.isSelect ? checked() : unchecked());
    onSearchSelectChange();
}

// Marks the devices already in the list as well. onSearchSelectChange() leaves those out of its
// count, so they do not affect the buttons.
void UIWQSearchView::OnSearchSelectAllClick()
{
    if (searchDeviceList_.empty())
        return;
    for (auto it = searchDeviceList_.rbegin(); it != searchDeviceList_.rend(); ++it)
        (*it)->isSelect = true;
    onSearchSelectChange();
    reloadData();
}

// Clears every selection instead of flipping each one. The button is up only while all new devices
// are selected, so for them clearing and inverting give the same result.
void UIWQSearchView::OnSearchInverseClick()
{
    if (searchDeviceList_.empty())
        return;
    for (auto it = searchDeviceList_.rbegin(); it != searchDeviceList_.rend(); ++it)
        (*it)->isSelect = false;
    onSearchSelectChange();
    reloadData();
}

// Sets the bottom bar from the new devices alone. With two of three selected, "select all" shows
// unchecked and adding is enabled; with all three, the inverse button takes its place, checked;
// with none, adding is disabled.
void UIWQSearchView::onSearchSelectChange()
{
    isAllSearchDeviceInList_ = true;
    bool anySelected = false;
    bool allSelected = true;
    for (const std::shared_ptr<WQDevice> &d : searchDeviceList_) {
        if (d->isInList) {
            // This matters when every device is already in the list: that case returns before the
            // code below that chooses between the two buttons. In a mixed list that code overrides
            // it.
            btnSearchInverse_->hide();
            btnSearchSelectAll_->show();
            continue;
        }
        isAllSearchDeviceInList_ = false;
        anySelected = anySelected || d->isSelect;
        allSelected = allSelected && d->isSelect;
    }
    // allSelected starts as true and would stay so with no new device to test, so this case has to
    // be settled first.
    if (isAllSearchDeviceInList_) {
        setImageNamed(btnSearchSelectAll_, unchecked());
        setImageNamed(btnSearchInverse_, unchecked());
        btnAddSelect_->setEnabled(false);
        return;
    }
    if (!allSelected) {
        setImageNamed(btnSearchSelectAll_, unchecked());
        btnSearchSelectAll_->show();
        btnSearchInverse_->hide();
    } else {
        setImageNamed(btnSearchInverse_, checked());
        btnSearchInverse_->show();
        btnSearchSelectAll_->hide();
    }
    btnAddSelect_->setEnabled(anySelected);
}

// Rebuilds all rows from the devices' flags. Call it after anything that changes a name, an ID or
// isInList, since rows do not watch their device.
void UIWQSearchView::reloadData()
{
    // The old rows are deleted from the event loop, not on the spot, so a reload reached from a
    // row's own signal does not destroy the sender in mid-call.
    for (DeviceSearchTableViewCell *c : cells_)
        c->deleteLater();
    cells_.clear();
    const int w = tvSearchDeviceListView_->viewport()->width();
    rowsView_->setFixedSize(w, int(kHeaderHeight) + kRowHeight * int(searchDeviceList_.size()));
    for (size_t r = 0; r < searchDeviceList_.size(); ++r) {
        const std::shared_ptr<WQDevice> &d = searchDeviceList_[r];
        auto *c = new DeviceSearchTableViewCell(rowsView_);
        // Rows are placed kRowHeight apart but are one point shorter, which leaves a line of the
        // background picture between them.
        c->setGeometry(0, int(kHeaderHeight) + kRowHeight * int(r), w, kRowHeight - 1);
        c->setLoginInfo(d);
        setImageNamed(c->btnSelect(), d->isSelect ? checked() : unchecked());
        const int row = int(r);
        connect(c->btnSelect(), &UIButton::clicked, this, [this, row] { onSearchItemSelectClick(row); });
        connect(c, &DeviceSearchTableViewCell::tapped, this, [this, row] { didSelectRow(row); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        c->show();
        cells_.push_back(c);
    }
}

// Opens the edit form for a new device; rows already in the list do not react. The row is handed
// over with the device, and SaveWQDevice() uses an index to find the entry again.
void UIWQSearchView::didSelectRow(int row)
{
    if (row < 0 || row >= int(searchDeviceList_.size()) || searchDeviceList_[size_t(row)]->isInList)
        return;
    vModifyView_->setGeometry(rect());
    vModifyView_->setModifyDeviceInfo(searchDeviceList_[size_t(row)], row, 1006);
    // The block is kept by the form itself, so it holds a pointer that turns null with the form.
    QPointer<UIWQDeviceModifyView> modify(vModifyView_);
    vModifyView_->setDismissBlock([modify] {
        if (modify)
            modify->hide();
    });
    vModifyView_->show();
    vModifyView_->raise();
}

// Writes the edited values into the found device only; storing waits for onSaveClicked(). An index
// outside the list changes no device, yet the form still closes and the answer is still true. A
// changed ID does not move the row, as sorting happens only when a search result arrives.
bool UIWQSearchView::SaveWQDevice(const SavedDeviceEntry &entry)
{
    if (entry.index >= 0 && entry.index < int(searchDeviceList_.size())) {
        WQDevice &d = *searchDeviceList_[size_t(entry.index)];
        d.strName = entry.Name.toStdString();
        d.strServer = entry.Server.toStdString();
        d.nPort = entry.Port;
        d.strUsername = entry.Username.toStdString();
        d.strPassword = entry.Password.toStdString();
        d.setDevID(entry.DevID);
    }
    reloadData();
    vModifyView_->hide();
    return true;
}

void UIWQSearchView::onSaveClicked()
{
    // adding_ blocks a second press while a cloud add waits for its timer.
    if (adding_ || isAllSearchDeviceInList_ || searchDeviceList_.empty())
        return;
    AppDelegate *app = AppDelegate::shared();
    if (app && app->isUserLogin()) {
        adding_ = true;
        ProgressOverlay::show();
        CLDDatabaseManager &store = CLDDatabaseManager::defaultManager();
        for (const std::shared_ptr<WQDevice> &d : searchDeviceList_) {
            if (!d->isSelect || d->isInList || store.deviceExist(d.get()))
                continue;
            d->ServerStatu = -1; // waits for the list's cloud sync to bind it
            store.addDevices({ d });
        }
        // The add completes on the next tick, as the list expects.
        QPointer<UIWQSearchView> self(this);
        QTimer::singleShot(kAddTickMs, this, [self] {
            if (!self)
                return;
            if (AppDelegate *a = AppDelegate::shared()) {
                // Set before saveBlock_ runs, so whatever it calls already finds the list marked
                // as changed.
                a->_isListModify = true;
                a->_isToLoadDeviceList = true;
            }
            self->reloadData();
            ProgressOverlay::dismiss();
            // Cleared before saveBlock_, after which the view is not touched again, since the
            // block may close it.
            self->adding_ = false;
            if (self->saveBlock_)
                self->saveBlock_();
        });
        return;
    }
    // The local store gets the whole list in one call, with the isSelect and isInList flags on its
    // devices.
    if (!databaseManager_.addDeviceInfoArray(searchDeviceList_)) {
        // Some may have been stored: what the store now holds counts as in
        // the list, so a second press stores only the rest.
        takeSnapshot();
        // If 3 and 5 were selected and only 3 was stored, 3 now shows the notice while 5 stays
        // selected and adding stays enabled. The rows keep their places; nothing is sorted again
        // here.
        for (const std::shared_ptr<WQDevice> &f : searchDeviceList_)
            for (const std::shared_ptr<WQDevice> &d : deviceInfoList_)
                if (d && d->NDevID() == f->NDevID())
                    f->isInList = true;
        onSearchSelectChange();
        reloadData();
        FunctionTools::showAlertTitle(L("noticeAddFail"), QString());
        return;
    }
    if (app) {
        app->_isListModify = true;
        app->_isToLoadDeviceList = true;
    }
    if (saveBlock_)
        saveBlock_();
}

// The scan itself is not interrupted; raising the ID only makes its answer be ignored when it
// arrives.
void UIWQSearchView::OnStopSearchClick()
{
    ++search_->nCurrentSearchID;
    search_->isSearchingDevice = false;
    stopRadar();
    if (dismissBlock_)
        dismissBlock_();
}

// No search has to be called off here: the exit button is on the result page, which is raised only
// once a search has ended.
void UIWQSearchView::onDismissClicked()
{
    stopRadar();
    if (dismissBlock_)
        dismissBlock_();
}

// Puts a bubble of 40 to 64 points at a random place around the middle. On a page 320 wide, t is
// 110, so rx is 0 to 109 and the left edge falls between 51 and 269.
void UIWQSearchView::showDeviceFoundAnimation(const QString &idText)
{
    auto *rng = QRandomGenerator::global();
    const double w = vSearchingView_->width();
    const double h = vSearchingView_->height();
    const int side = 40 + int(rng->generate() % 25);
    const quint32 t = quint32(std::max(0.0, (w - 100) / 2));
    const quint32 u = quint32(std::max(0.0, (h - 100) / 2));
    // The test keeps a small page, where the range is 0, from dividing by zero.
    const quint32 rx = t ? rng->generate() % t : rng->generate();
    const quint32 ry = u ? rng->generate() % u : rng->generate();
    const double x = w / 2 + ((rng->generate() & 1) ? -double(rx) : double(rx));
    const double y = h / 2 + ((rng->generate() & 1) ? -double(ry) : double(ry));
    ++nSelectIndex_;
    // The fourth device takes over the bubble of the first, and so on.
    UIWQPopDevice *pop = deviceFoundArray_[nSelectIndex_ % 3];
    pop->setGeometry(QRectF(x, y, side, side).toRect());
    pop->setParent(vSearchingView_);
    pop->setTitle(idText);
    // Comes after setParent(), which hides a widget when its parent changes.
    pop->show();
    pop->StartCount();
}

void UIWQSearchView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    vSearchingView_->setGeometry(rect());
    vResultContanerView_->setGeometry(rect());
    // A hidden form can be left alone because didSelectRow() sizes it on opening.
    if (vModifyView_->isVisible())
        vModifyView_->setGeometry(rect());
    layoutSearching();
    layoutResult();
}

void UIWQSearchView::layoutSearching()
{
    const QRectF page = vSearchingView_->rect();
    imgvSearchingBg_->setGeometry(page.toRect());
    // The width follows the screen, not the page: with a 375 point screen the button is 335 wide,
    // at x 20 on a page of the same width and centred on a wider one.
    const double bw = ViewLayout::screenwidth() - 40;
    btnSearchCancel_->setGeometry(QRectF((page.width() - bw) / 2, page.height() - 20 - 50, bw, 50).toRect());
    btnSearchCancel_->setTitle(L("btnStopSearch"));
    btnSearchCancel_->raise();
}

void UIWQSearchView::layoutResult()
{
    const double w = vResultContanerView_->width();
    const double h = vResultContanerView_->height();
    layoutTitleBar({ vTopToolView_, lblTitle_ }, btnExit_, w);
    imgvTopToolBg_->setGeometry(QRectF(0, 0, w, kTopBarHeight).toRect());
    lblTitle_->setText(L("tabSearch"));
    ivViewBg_->setGeometry(QRectF(0, kTopBarHeight, w, h - kTopBarHeight).toRect());
    tvSearchDeviceListView_->setGeometry(
        QRectF(0, kTopBarHeight, w, std::max(0.0, h - kTopBarHeight - kBottomBarHeight)).toRect());
    vSearchTopToolView_->setGeometry(QRectF(0, h - kBottomBarHeight, w, kBottomBarHeight).toRect());
    // As wide as the room left of the add button allows, up to 150: "Select
    // all" beside its box at the bar's text size (a third of the bar shrank it).
    const double bw = std::clamp(0.6 * w - 20, 100.0, 150.0);
    const QRect choose = QRectF(10, (kBottomBarHeight - 35) / 2, bw, 35).toRect();
    btnSearchSelectAll_->setGeometry(choose);
    // Both buttons get the same frame, as onSearchSelectChange() shows one in place of the other.
    btnSearchInverse_->setGeometry(choose);
    btnSearchSelectAll_->setTitle(L("btnSelectAll"));
    btnSearchInverse_->setTitle(L("btnInverse"));
    btnAddSelect_->setGeometry(QRectF(w - 0.4 * w, 0, 0.4 * w, kBottomBarHeight).toRect());
    btnAddSelect_->setTitle(L("btnAddDeviceSelected"));
    // Read after the list has its new geometry, otherwise the rows would get the old width.
    const int rowWidth = tvSearchDeviceListView_->viewport()->width();
    rowsView_->setFixedWidth(rowWidth);
    for (DeviceSearchTableViewCell *c : cells_)
        c->resize(rowWidth, c->height());
}
