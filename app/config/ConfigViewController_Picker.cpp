// The configuration screen's device picker: where its list comes from, the
// rows, choosing a device, opening and closing. See ConfigViewController.h.
#include "app/config/ConfigViewController.h"

#include "app/screenkit/DevicePickerRows.h"
#include "app/screenkit/Presenter.h"
#include "app/shell/AppDelegate.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/GuideToSelect.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/UIWQDeviceSelectView.h"

#include "WQSDK/connect/WQDevice.h"

#include <QScrollArea>
#include <QVariantAnimation>

namespace {
constexpr int kAnimationMs = 250;
} // namespace

// The selected index is left as it was and may no longer fit the new list, so updateServerListData
// follows this call with afterReload, which brings it into range.
void ConfigViewController::reloadServerList()
{
    AppDelegate *app = AppDelegate::shared();
    // A missing app delegate counts as logged out.
    const bool loggedIn = app && app->isUserLogin();
    serverList_ = devicepicker::loadDevices(loggedIn, databaseManager_.get());
    reloadPickerRows();
}

void ConfigViewController::updateServerListData()
{
    // Returning here also skips the reset of _isListModify at the end, so a list change flagged
    // while the alarm device view is up is still pending at the next call.
    if (isAlarmDeviceViewShow_)
        return;
    AppDelegate *app = AppDelegate::shared();
    // The menu page reloads on each call and takes its selection from the position shared through
    // the app delegate. Other pages keep their own index and reload only when the list was flagged
    // as modified.
    if (nPageIndex_ == kPageMenu) {
        if (app)
            nServerSelectedIndex_ = app->_nListViewPosition;
        reloadServerList();
        afterReload();
    } else if (app && app->_isListModify) {
        reloadServerList();
        afterReload();
        ShowConfigView();
    }
    if (app)
        app->_isListModify = false;
}

void ConfigViewController::afterReload()
{
    // The list may have shrunk since the index was set, so it is clamped before it is used as a
    // subscript below. The empty list is handled separately because no index fits it.
    nServerSelectedIndex_ = devicepicker::clampPosition(nServerSelectedIndex_, serverList_.size());
    if (serverList_.empty()) {
        // Nothing to configure: neither the picker nor the menu take input.
        dsvDeviceSelect_->setEnabled(false);
        configTableView_->setEnabled(false);
        dsvDeviceSelect_->setContent(QString());
        return;
    }
    serverInfo_ = serverList_[size_t(nServerSelectedIndex_)];
    // Rows were already built during the reload, but with the index from before the clamp; this
    // pass marks the right one.
    reloadPickerRows();
    showPickedName();
    refreshUpdateBadge();
    dsvDeviceSelect_->setEnabled(true);
    configTableView_->setEnabled(true);
}

void ConfigViewController::setServerInfo(const std::shared_ptr<WQDevice> &device)
{
    serverInfo_ = device;
    showPickedName();
    refreshUpdateBadge();
}

void ConfigViewController::showPickedName()
{
    // Without a device the previous name stays on the selector.
    if (!serverInfo_)
        return;
    dsvDeviceSelect_->setContent(devicepicker::title(*serverInfo_));
}

void ConfigViewController::reloadPickerRows()
{
    // A table that has not been laid out yet reports width 0; the background's width then stands
    // in.
    const double w = tbvServerList_->width() > 0 ? tbvServerList_->width() : deviceSelectBackgroundView_->width();
    pickerRows_->reload(serverList_, nServerSelectedIndex_, w, kPickerRowHeight);
}

void ConfigViewController::didSelectServerRow(int row)
{
    if (row >= 0 && row < int(serverList_.size())) {
        nServerSelectedIndex_ = row;
        // Shared so that updateServerListData finds the same device when it next runs on the menu
        // page.
        if (AppDelegate *app = AppDelegate::shared())
            app->_nListViewPosition = row;
        serverInfo_ = serverList_[size_t(row)];
        refreshUpdateBadge();
        reloadPickerRows();
        showPickedName();
    }
    // This toggles, so a tap in the open picker closes it, even when the row was out of range and
    // nothing was chosen.
    onShowDeviceSelectView();
    reloadPickerRows();
}

bool ConfigViewController::isPickerOpen() const
{
    // The open state is read from the current height, not from a flag. While the closing animation
    // runs the picker therefore still counts as open, and another toggle heads for closed again.
    return deviceSelectBackgroundView_->height() > kPickerClosedHeight;
}

void ConfigViewController::onShowDeviceSelectView()
{
    double target = kPickerClosedHeight;
    double list = 0;
    double alpha = 0;
    QString image = QStringLiteral("btn_pb_drop_flag_normal.png");
    if (!isPickerOpen()) {
        // The open picker takes half the configuration view and the list gets what remains below
        // the closed strip. A view 600 high gives a target of 300 and a list of 300 minus
        // kPickerClosedHeight.
        target = configView_->height() / 2.0;
        list = target - kPickerClosedHeight;
        alpha = kVeilAlpha;
        image = QStringLiteral("btn_pb_close_flag_normal.png");
        guideToSelect_->hide(); // the user is choosing now
    }
    setImageNamed(dsvDeviceSelect_->btnAction(), image);
    // The veil covers the area just under the picker's frame.
    maskView_->setGeometry(configView_->rect());
    maskView_->show();
    // Keeps the picker above the veil; stackUnder works only between siblings, so both need the
    // same parent.
    maskView_->stackUnder(deviceSelectBackgroundView_);
    animatePicker(target, list, alpha);
}

void ConfigViewController::setPickerHeights(double height, double listHeight)
{
    QRect frame = deviceSelectBackgroundView_->geometry();
    frame.setHeight(int(height));
    deviceSelectBackgroundView_->setGeometry(frame);
    QRect listFrame = tbvServerList_->geometry();
    listFrame.setHeight(int(std::max(0.0, listHeight)));
    tbvServerList_->setGeometry(listFrame);
}

void ConfigViewController::animatePicker(double targetHeight, double listHeight, double veilAlpha)
{
    // Stopping midway does not emit finished, so the old run's end state is not applied over the
    // new one.
    if (pickerAnimation_)
        pickerAnimation_->stop();
    // Applies the exact end values, with or without animation. The veil goes only after closing,
    // so that it can fade out first.
    auto finish = [this, targetHeight, listHeight, veilAlpha] {
        setPickerHeights(targetHeight, listHeight);
        veilAlpha_ = veilAlpha;
        maskView_->update();
        if (targetHeight <= kPickerClosedHeight)
            maskView_->hide();
    };
    if (!Presenter::animationsEnabled()) {
        finish();
        return;
    }
    // Starting from the present values lets a reversed animation carry on without a jump.
    const double fromHeight = deviceSelectBackgroundView_->height();
    const double fromList = tbvServerList_->height();
    const double fromAlpha = veilAlpha_;
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(kAnimationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant &v) {
        const double t = v.toDouble();
        // Linear blend: from 40 to 300, t = 0.5 gives 170.
        setPickerHeights(fromHeight + (targetHeight - fromHeight) * t, fromList + (listHeight - fromList) * t);
        veilAlpha_ = fromAlpha + (veilAlpha - fromAlpha) * t;
        maskView_->update();
    });
    connect(animation, &QVariantAnimation::finished, this, finish);
    pickerAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
