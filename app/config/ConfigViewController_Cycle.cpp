// The configuration screen's load and save cycle: operation ids, the busy
// overlay, the workers, the stored records of the network and recording
// panels, the result handlers and the failure toasts. See
// ConfigViewController.h.
#include "app/config/ConfigViewController.h"

#include "app/widgets/ResultText.h"
#include "app/config/IPConfigView.h"
#include "app/config/NetworkConfigView.h"
#include "app/config/DatetimeConfigView.h"
#include "app/config/RecordConfigView.h"
#include "app/widgets/ActivityIndicatorView.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/UILabel.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/DeviceConfigHellper.h"
#include "platform/Dispatch.h"

namespace {

constexpr int kToastMs = 1000;

// Stamps a network or recording record with the device it was read or
// written for; renew false keeps its time, so that a record shown again
// still ages from the last real read.
template <class Record>
void stampFor(Record &record, const WQDevice &device, bool renew)
{
    // stamp() sets the time along with the device's id, user and password, so the old time is put
    // aside first and restored when renew is false.
    const double kept = record.refreshTime;
    record.stamp(device.nDevID, device.strUsername, device.strPassword);
    if (!renew)
        record.refreshTime = kept;
}

} // namespace

// --- the busy overlay -------------------------------------------------------

void ConfigViewController::ShowActivityView(const QString &text)
{
    // Below the tool bar, so that the back button stays usable.
    const int bar = topToolView_->height();
    // The overlay takes the area under the bar. The height is held at zero when configView_ is
    // lower than the bar, for instance before the first layout, so it never goes negative.
    configActivityView_->setGeometry(0, bar, configView_->width(), std::max(0, configView_->height() - bar));
    const int boxW = 160;
    const int boxH = 100;
    configActivityContainter_->setGeometry((configActivityView_->width() - boxW) / 2,
        (configActivityView_->height() - boxH) / 2, boxW, boxH);
    // Positions inside the box are relative to it: the 37 pixel indicator starts at (160 - 37) / 2
    // = 61 in whole pixels, and the label, 150 wide, spans 60 to 90 of the box's 100 pixels of
    // height.
    activityIndicatorView_->setGeometry((boxW - 37) / 2, 15, 37, 37);
    lblConfigNotice_->setGeometry(5, 60, boxW - 10, 30);
    lblConfigNotice_->setText(text);
    activityIndicatorView_->startAnimating();
    configActivityView_->show();
    // Raised on each call because the overlay may have been shown before a panel was brought to
    // the front. A second call while it is up just changes the text and keeps the one overlay;
    // calls are not counted, so a single HideActivityView takes it away.
    configActivityView_->raise();
}

void ConfigViewController::HideActivityView()
{
    activityIndicatorView_->stopAnimating();
    configActivityView_->hide();
}

// Qt counts a widget as visible only while its ancestors are shown, so this is false on a hidden
// screen even when the overlay itself was not hidden.
bool ConfigViewController::isActivityShown() const
{
    return configActivityView_->isVisible();
}

// --- returning to the menu --------------------------------------------------

void ConfigViewController::ShowConfigView()
{
    // Every panel's running operation becomes stale; a firmware-update read
    // or start still reports.
    for (std::atomic<int32_t> OpIds::*id : { &OpIds::nWifiOPID, &OpIds::nNetworkOPID, &OpIds::nRecordOPID,
             &OpIds::nDatetimeOPID, &OpIds::nAccountOPID, &OpIds::nVerOPID, &OpIds::nAlarmandPromptOPID,
             &OpIds::nIPConfigOPID, &OpIds::m_nLoginID })
        ++((*ids_).*id);
    // The results made stale above are dropped before their handlers run, so none of them would
    // take the overlay away; it has to be done here.
    HideActivityView();
    DeviceConfigHellper::cancelConfig();
    nPageIndex_ = kPageMenu;
    serverInfoView_->hide();
    configView_->raise();
}

// --- failures ---------------------------------------------------------------

QString ConfigViewController::failureText(const char *prefixKey, int32_t code, int32_t reason)
{
    // The key for the cause is chosen from both numbers: code is the result of the call, reason
    // the refusal reason the device gave with it. The text is the translated prefix joined with
    // that cause.
    return LWithReason(prefixKey, resulttext::reasonKey(code, reason));
}

void ConfigViewController::showFailure(const char *prefixKey, int32_t code, int32_t reason)
{
    ToastView::showToast(window(), failureText(prefixKey, code, reason), ToastView::Center, kToastMs);
}

// --- workers ----------------------------------------------------------------

template <class Record>
void ConfigViewController::runRead(std::atomic<int32_t> OpIds::*id,
    std::function<std::shared_ptr<Record>(std::shared_ptr<WQDevice>)> get,
    std::function<void(const std::shared_ptr<Record> &)> handler)
{
    // Taking a new number makes every earlier operation under the same id stale. If the id stands
    // at 4, this read becomes 5; a second read started before it ends becomes 6, and the first
    // finds 6 where it expects 5 and is dropped without calling its handler.
    const int32_t mine = ++((*ids_).*id);
    // The worker holds its own share of the ids, so it can compare numbers even after the screen
    // is destroyed. The screen is held only by a QPointer, which is looked at on the main thread
    // alone, since widgets must not be touched from a worker.
    std::shared_ptr<OpIds> ids = ids_;
    // The device is taken when the operation starts, so a read already running stays with that
    // device if serverInfo_ changes meanwhile.
    std::shared_ptr<WQDevice> device = serverInfo_;
    QPointer<ConfigViewController> self(this);
    platform::Dispatch::globalAsync([ids, id, mine, device, get, handler, self] {
        std::shared_ptr<Record> record = get(device);
        if (((*ids).*id).load() != mine)
            return;
        platform::Dispatch::mainAsync([ids, id, mine, record, handler, self] {
            // Overtaken while it travelled: dropped here as on the worker.
            if (!self || ((*ids).*id).load() != mine)
                return;
            handler(record);
        });
    });
}

// Sends a record on a worker and hands the same record to the handler on the main thread, with the
// outcome written into it. It follows the id rule of runRead, so a newer read or write under the
// same id drops this one's result. Being dropped does not undo the request: the device may have
// taken it already.
template <class Record>
void ConfigViewController::runWrite(std::atomic<int32_t> OpIds::*id, const std::shared_ptr<Record> &record,
    std::function<int32_t(std::shared_ptr<WQDevice>, std::shared_ptr<Record>)> set,
    std::function<void(const std::shared_ptr<Record> &)> handler)
{
    // Left before the overlay goes up and before the id is raised, so an empty call neither blocks
    // the panel nor drops a running operation.
    if (!record)
        return;
    ShowActivityView(L("lblSettingConfig"));
    const int32_t mine = ++((*ids_).*id);
    std::shared_ptr<OpIds> ids = ids_;
    std::shared_ptr<WQDevice> device = serverInfo_;
    QPointer<ConfigViewController> self(this);
    platform::Dispatch::globalAsync([ids, id, mine, device, record, set, handler, self] {
        const int32_t result = set(device, record);
        // Asked for on the worker directly after the call it belongs to, then carried along by
        // value; by the time the main thread runs, another request may have been made.
        const int32_t reason = DeviceConfigHellper::lastRefusalReason();
        if (((*ids).*id).load() != mine)
            return;
        platform::Dispatch::mainAsync([ids, id, mine, record, result, reason, handler, self] {
            if (!self || ((*ids).*id).load() != mine)
                return;
            // Filled in only after the last check, so the record of a dropped write keeps the
            // nResult it was sent with.
            record->nResult = result;
            record->nReason = reason;
            handler(record);
        });
    });
}

// The common end of a panel's read. It accounts for the result, removes the overlay and tells the
// caller whether the record may be used. On false the failure has been reported and the menu is
// back, so callers just return. reusedOK is true for the network and recording panels, whose
// stored records can arrive with RecordReused in place of a device result.
template <class Record>
bool ConfigViewController::readSucceeded(const std::shared_ptr<Record> &record, bool reusedOK)
{
    ++handledResults_;
    HideActivityView();
    if (record && (record->nResult == ResultCode::LoginSuccess
            || (reusedOK && record->nResult == ResultCode::RecordReused)))
        return true;
    // Returning to the menu also raises the panel ids, so other operations still running for the
    // panels are dropped along with this failed one.
    ShowConfigView();
    if (!record)
        ToastView::showToast(window(), LWithReason("noticeGetConfigFail", resulttext::noRecordKey()),
            ToastView::Center, kToastMs);
    else
        showFailure("noticeGetConfigFail", record->nResult, record->nReason);
    return false;
}

// The common end of a write; record must not be null. takeOver runs only on success and before the
// return to the menu, so the stored data is up to date once the panel closes. It may be an empty
// function when there is nothing to take over.
template <class Record>
void ConfigViewController::writeFinished(const std::shared_ptr<Record> &record, const std::function<void()> &takeOver)
{
    ++handledResults_;
    HideActivityView();
    if (record->nResult != ResultCode::LoginSuccess) {
        // The panel stays open with the user's input.
        showFailure("noticeSetConfigFail", record->nResult, record->nReason);
        return;
    }
    if (takeOver)
        takeOver();
    ToastView::showToast(window(), L("noticeSetConfigOK"), ToastView::Center, kToastMs);
    ShowConfigView();
}

// --- the stored records of the network and recording panels ---------------

void ConfigViewController::getNetworkConfigResult(const std::shared_ptr<NetworkInfo> &record)
{
    // readSucceeded stands first because it must run for each result: it removes the overlay and
    // reports a failure. The test for the device comes after it, since the stamp below needs one.
    if (!readSucceeded(record, true) || !serverInfo_) {
        networkConfigView_->readFailed();
        return;
    }
    // False for a record shown again from store. Its time is then kept by stampFor, so reopening
    // the panel repeatedly cannot extend its life.
    const bool real = record->nResult == ResultCode::LoginSuccess;
    // On reuse startRead passes networkConfig_ itself, and there is nothing to copy. Otherwise the
    // contents are copied into the existing object, so that whoever shares it sees the new values.
    if (record != networkConfig_)
        *networkConfig_ = *record;
    stampFor(*networkConfig_, *serverInfo_, real);
    networkConfigView_->showConfig(*networkConfig_);
}

void ConfigViewController::getRecordConfigResult(const std::shared_ptr<RecordInfo> &record)
{
    if (!readSucceeded(record, true) || !serverInfo_)
        return;
    const bool real = record->nResult == ResultCode::LoginSuccess;
    // The same pointer comes in when startRead reuses the stored recording record; a record from
    // the device is a new object and is copied over it.
    if (record != recordConfig_)
        *recordConfig_ = *record;
    stampFor(*recordConfig_, *serverInfo_, real);
    recordConfigView_->showRecord(*recordConfig_);
}

// --- the recording panel's save and the card format -------------------------

void ConfigViewController::onRecordSaveClick()
{
    // Takes the focus away before the record is gathered, so that a control which commits its
    // input on losing focus has done so by then.
    if (QWidget *focus = focusWidget())
        focus->clearFocus();
    bool unchanged = false;
    const std::shared_ptr<RecordInfo> record = recordConfigView_->recordToSend(*recordConfig_, &unchanged);
    if (!unchanged) {
        setRecordConfig(record);
        return;
    }
    // Nothing to send: the success of a write without one.
    record->nResult = ResultCode::LoginSuccess;
    // This runs at once on the main thread, with no worker and no new id. The stored record is
    // still stamped afresh, as after a real save.
    writeFinished(record, [this, record] { takeSavedRecording(*record); });
}

void ConfigViewController::takeSavedRecording(const RecordInfo &sent)
{
    // The sent record holds only what the page sends: the card's sizes and
    // state, the version flag and the frame sizes offered stay as read, or
    // a reopen within 30 s would show a device without card or rows.
    recordConfig_->bAutoRecord = sent.bAutoRecord;
    recordConfig_->bAlarmRecord = sent.bAlarmRecord;
    recordConfig_->isAudioEnable = sent.isAudioEnable;
    recordConfig_->nFrameSize = sent.nFrameSize;
    // A save renews the time, so the next opening can reuse this record instead of asking the
    // device.
    if (serverInfo_)
        stampFor(*recordConfig_, *serverInfo_, true);
}

// The format goes through runWrite with an empty RecordInfo that is never sent: it only carries
// the result and the reason back to startFormatResult.
void ConfigViewController::startFormat()
{
    // The format shares the recording panel's id: it drops a load or save
    // still running, and a later one drops it.
    runWrite<RecordInfo>(&OpIds::nRecordOPID, std::make_shared<RecordInfo>(),
        [](std::shared_ptr<WQDevice> device, std::shared_ptr<RecordInfo>) {
            return DeviceConfigHellper::StartFormatSDCard(device);
        },
        [this](const std::shared_ptr<RecordInfo> &r) { startFormatResult(r->nResult, r->nReason); });
    // runWrite has just put up its general text for a save; this call replaces it with the one for
    // the format, so it has to come second.
    ShowActivityView(L("noticeToStartFormat"));
}

void ConfigViewController::startFormatResult(int32_t result, int32_t reason)
{
    ++handledResults_;
    HideActivityView();
    QString text;
    // The particular outcomes are matched on result or reason, because the device's code can
    // arrive in either. A result that is some other failure with reason DeviceNoUpdate still gives
    // the format's own failure text; only what matches neither goes to failureText.
    if (result == ResultCode::LoginSuccess)
        text = L("noticeFromatOK");
    else if (result == ResultCode::DeviceNoUpdate || reason == ResultCode::DeviceNoUpdate)
        text = L("noticeFromatFail"); // the device could not format its card
    else if (result == ResultCode::DeviceNoUpdateApMode || reason == ResultCode::DeviceNoUpdateApMode)
        text = LWithReason("noticeGetConfigFail", "noticeAPCanNotUpdate");
    else
        text = failureText("noticeGetConfigFail", result, reason);
    ToastView::showToast(window(), text, ToastView::Center, kToastMs);
    // The card changed, or may have: its sizes and state are read again
    // (quietly: a failed read leaves the panel as it is).
    runRead<RecordInfo>(&OpIds::nRecordOPID, &DeviceConfigHellper::GetRecordInfo,
        [this](const std::shared_ptr<RecordInfo> &r) {
            // No overlay was put up for this read, so there is none to remove, and readSucceeded
            // is not used because it would return to the menu on a failure.
            ++handledResults_;
            if (!r || r->nResult != ResultCode::LoginSuccess)
                return;
            // Only the card's four fields are taken over. The recording settings and the record's
            // time stay as they were, so this partial read does not make the whole record count as
            // fresh.
            recordConfig_->nDiskSize = r->nDiskSize;
            recordConfig_->nDiskRemainSize = r->nDiskRemainSize;
            recordConfig_->nRecordStat = r->nRecordStat;
            recordConfig_->bCanFormat = r->bCanFormat;
            recordConfigView_->showCard(*recordConfig_);
        });
}

// --- reads ------------------------------------------------------------------

void ConfigViewController::startRead(int32_t page)
{
    // Goes up before the page is chosen, so each branch has to end it: the reads through
    // readSucceeded, the reuse paths through the same handlers called directly, and an unknown
    // page in the default branch.
    ShowActivityView(L("lblGettingConfig"));
    using H = DeviceConfigHellper;
    const std::shared_ptr<WQDevice> d = serverInfo_;
    switch (page) {
    case kPageNetwork:
        // The stored record is matched against the device's id, user and password together, so one
        // read under an older password or from another device is not taken for this one.
        if (d && networkConfig_->canReuse(d->nDevID, d->strUsername, d->strPassword)) {
            // Marks the record as shown again, which the handler accepts but does not take for a
            // new read. The handler then runs before startRead returns, and no worker is started.
            networkConfig_->nResult = ResultCode::RecordReused;
            getNetworkConfigResult(networkConfig_);
            return;
        }
        runRead<NetworkInfo>(&OpIds::nNetworkOPID, &H::GetNetworkInfo,
            [this](const std::shared_ptr<NetworkInfo> &r) { getNetworkConfigResult(r); });
        return;
    case kPageRecord:
        if (d && recordConfig_->canReuse(d->nDevID, d->strUsername, d->strPassword)) {
            recordConfig_->nResult = ResultCode::RecordReused;
            getRecordConfigResult(recordConfig_);
            return;
        }
        runRead<RecordInfo>(&OpIds::nRecordOPID, &H::GetRecordInfo,
            [this](const std::shared_ptr<RecordInfo> &r) { getRecordConfigResult(r); });
        return;
    case kPageDateTime:
        // Only its date type is kept from a device (the panel fills its
        // controls from the record it gets).
        runRead<DateTimeInfo>(&OpIds::nDatetimeOPID, &H::GetDateTimeInfo,
            [this](const std::shared_ptr<DateTimeInfo> &r) {
                // On a failure readSucceeded has already reported it and returned to the menu, so
                // the panel's controls are left alone.
                if (readSucceeded(r, false))
                    datetimeConfigView_->showReading(*r);
            });
        return;
    case kPageAccount:
        runRead<AccountInfo>(&OpIds::nAccountOPID, &H::GetAccountInfo,
            [this](const std::shared_ptr<AccountInfo> &r) { getAccountConfigResult(r); });
        return;
    case kPageAlarmAndPrompt:
        runRead<AlarmPromptInfo>(&OpIds::nAlarmandPromptOPID, &H::GetAlarmPromptInfo,
            [this](const std::shared_ptr<AlarmPromptInfo> &r) { getAlarmAndPromptConfigResult(r); });
        return;
    case kPageVersion:
        runRead<VersionInfo>(&OpIds::nVerOPID, &H::GetVersionInfo,
            [this](const std::shared_ptr<VersionInfo> &r) { getVersionInfoResult(r); });
        return;
    case kPageIPConfig:
        runRead<IPConfigInfo>(&OpIds::nIPConfigOPID, &H::GetIPConfigInfo,
            [this](const std::shared_ptr<IPConfigInfo> &r) {
                if (!readSucceeded(r, false))
                    return;
                *ipConfigInfo_ = *r;
                // The panel is filled from the stored copy, which the line before has just
                // replaced; a failed read leaves both untouched.
                ipConfigView_->getIpConfigResult(*ipConfigInfo_);
            });
        return;
    default:
        // A page number without a read, such as the menu's, must not leave the overlay standing,
        // since no result would come to remove it.
        HideActivityView();
        return;
    }
}

// --- writes -----------------------------------------------------------------

void ConfigViewController::setNetworkConfig(const std::shared_ptr<NetworkInfo> &config)
{
    if (!config)
        return;
    // Keeps a second save from starting while this one runs. setNetworkConfigResult enables the
    // button again, on success and on failure.
    networkConfigView_->setSaveEnabled(false);
    // nResult is used as input here: a caller that found nothing to change passes the record with
    // LoginSuccess already set. A record with neither role flag names nothing to write and is
    // treated the same.
    if (config->nResult == ResultCode::LoginSuccess || (!config->isAPCheck && !config->isStationCheck)) {
        // Nothing changed: success without asking the device.
        config->nResult = ResultCode::LoginSuccess;
        ShowActivityView(L("lblSettingConfig"));
        setNetworkConfigResult(config);
        return;
    }
    writeNetworkRole(config);
}

// Sends one role and calls itself for the second. With both flags set, the first pass sends the
// access point's and the second, whose copy has isAPCheck false, the station's; that pass cannot
// ask for another, so there are at most two writes. The user gets one message, from
// setNetworkConfigResult, after the last write or the first that fails.
void ConfigViewController::writeNetworkRole(const std::shared_ptr<NetworkInfo> &config)
{
    // A request carries one role (the services send the access point's when
    // both flags are set): with both changed, the access point goes first
    // and the station follows once it was taken.
    auto role = std::make_shared<NetworkInfo>(*config);
    // Set only when the access point is not part of this request. For both flags true this gives
    // access point true and station false; for the station alone it stays true.
    role->isStationCheck = config->isStationCheck && !config->isAPCheck;
    runWrite<NetworkInfo>(&OpIds::nNetworkOPID, role, &DeviceConfigHellper::SetNetworkInfo,
        [this, config](const std::shared_ptr<NetworkInfo> &r) {
            // If the access point's write fails, the station's is not sent. If the station's fails
            // after it, what was stored for the access point stays, because the device did take
            // that part.
            if (r->nResult == ResultCode::LoginSuccess) {
                // The stored record takes what the device took, its mode
                // included, so a reopen within 30 s shows the device as it is.
                if (r->isAPCheck) {
                    networkConfig_->strAPName = r->strAPName;
                    networkConfig_->strAPPassword = r->strAPPassword;
                    networkConfig_->nWifiMode = NetworkConfigView::kModeAP;
                } else {
                    networkConfig_->strStationName = r->strStationName;
                    networkConfig_->strStationPassword = r->strStationPassword;
                    // After a save of both roles the mode ends here, since the station's pass runs
                    // last and overwrites the access point mode set by the first.
                    networkConfig_->nWifiMode = NetworkConfigView::kModeStation;
                }
                // The station flag is read from config and not from r, because r is the copy in
                // which it was cleared for the first pass.
                if (r->isAPCheck && config->isStationCheck) {
                    auto rest = std::make_shared<NetworkInfo>(*config);
                    rest->isAPCheck = false;
                    writeNetworkRole(rest);
                    return;
                }
            }
            setNetworkConfigResult(r);
        });
}

void ConfigViewController::setNetworkConfigResult(const std::shared_ptr<NetworkInfo> &record)
{
    ++handledResults_;
    HideActivityView();
    networkConfigView_->setSaveEnabled(true);
    if (record->nResult != ResultCode::LoginSuccess) {
        showFailure("noticeSetConfigFail", record->nResult, record->nReason);
        return;
    }
    if (serverInfo_)
        stampFor(*networkConfig_, *serverInfo_, true);
    // Taken from the stored record, as last read from the device, and not from the one just sent.
    // A version of 0 or below adds the text about changing the mode to the success message.
    const bool older = networkConfig_->nDeviceAppVersion < 1;
    // The panel closes before the alert is shown, so the menu is what lies behind it.
    ShowConfigView();
    FunctionTools::showAlertTitle(L("noticeMsgNetsettingSucceed"), older ? L("noticeMsgChangeMode") : QString());
}

void ConfigViewController::getWifiList()
{
    runRead<std::vector<WifiInfo>>(&OpIds::nWifiOPID,
        [](const std::shared_ptr<WQDevice> &device) -> std::shared_ptr<std::vector<WifiInfo>> {
            // An empty optional means the query failed and is passed on as a null pointer. A query
            // that worked but found no network gives an existing, empty list, so the panel can
            // tell the two apart.
            std::optional<std::vector<WifiInfo>> list = DeviceConfigHellper::GetDeviceVisibleWifiList(device);
            if (!list)
                return nullptr;
            return std::make_shared<std::vector<WifiInfo>>(std::move(*list));
        },
        [this](const std::shared_ptr<std::vector<WifiInfo>> &list) { networkConfigView_->getWifiListResult(list); });
}

void ConfigViewController::cancelWifiList()
{
    // Raising the number is all it takes: the search goes on in its worker, but its list is
    // dropped when it arrives. The other panels' operations have their own ids and are not
    // affected.
    ++ids_->nWifiOPID;
}

void ConfigViewController::setIPConfig(const std::shared_ptr<IPConfigInfo> &config)
{
    if (!config)
        return;
    // As with the network panel, LoginSuccess on the incoming record says that nothing changed.
    // The device is not asked, and the normal success path runs directly.
    if (config->nResult == ResultCode::LoginSuccess) {
        ShowActivityView(L("lblSettingConfig"));
        setIPConfigResult(config);
        return;
    }
    runWrite<IPConfigInfo>(&OpIds::nIPConfigOPID, config, &DeviceConfigHellper::SetIPConfigInfo,
        [this](const std::shared_ptr<IPConfigInfo> &r) { setIPConfigResult(r); });
}

void ConfigViewController::setIPConfigResult(const std::shared_ptr<IPConfigInfo> &record)
{
    ++handledResults_;
    HideActivityView();
    // Tested before the general failure, which would otherwise catch this code and show its
    // ordinary reason text instead of the one for an unsupported setting. Either way the panel
    // stays open with the input.
    if (record->nResult == ResultCode::CommandUnknown) {
        // The device answered that it does not know the write.
        ToastView::showToast(window(), LWithReason("noticeSetConfigFail", "noticeDeviceUnSupport"), ToastView::Center,
            kToastMs);
        return;
    }
    if (record->nResult != ResultCode::LoginSuccess) {
        showFailure("noticeSetConfigFail", record->nResult, record->nReason);
        return;
    }
    *ipConfigInfo_ = *record;
    // Reached only on success, after the stored record has taken the values sent.
    ShowConfigView();
    FunctionTools::showAlertTitle(L("StaticIpSuccess"), QString());
}

void ConfigViewController::setRecordConfig(const std::shared_ptr<RecordInfo> &config)
{
    runWrite<RecordInfo>(&OpIds::nRecordOPID, config, &DeviceConfigHellper::SetRecordInfo,
        [this](const std::shared_ptr<RecordInfo> &r) {
            writeFinished(r, [this, r] { takeSavedRecording(*r); });
        });
}

void ConfigViewController::setDatetimeConfig(const std::shared_ptr<DateTimeInfo> &config)
{
    runWrite<DateTimeInfo>(&OpIds::nDatetimeOPID, config, &DeviceConfigHellper::SetDateTimeInfo,
        [this](const std::shared_ptr<DateTimeInfo> &r) {
            // The time sent is shown only once the device took it. strDateTime is optional, and a
            // record without one shows an empty text.
            writeFinished(r, [this, r] {
                datetimeConfigView_->showDeviceTime(QString::fromStdString(r->strDateTime.value_or(std::string())));
            });
        });
}

void ConfigViewController::onDatetimeSaveClick(bool phoneTime)
{
    if (QWidget *focus = focusWidget())
        focus->clearFocus();
    // The panel builds the record from its controls; the date type comes from the stored record.
    setDatetimeConfig(datetimeConfigView_->recordToSend(phoneTime, datetimeConfig_->nDateType));
}

void ConfigViewController::setAccountConfig(const std::shared_ptr<AccountInfo> &config)
{
    // storeAccount runs as the take-over step, so a refused account never reaches the stores. It
    // gets the record that was sent, and it runs while the panel is still open, before the return
    // to the menu.
    runWrite<AccountInfo>(&OpIds::nAccountOPID, config, &DeviceConfigHellper::SetAcountInfo,
        [this](const std::shared_ptr<AccountInfo> &r) { writeFinished(r, [this, r] { storeAccount(*r); }); });
}

void ConfigViewController::setAlarmAndPromptConfig(const std::shared_ptr<AlarmPromptInfo> &config)
{
    // Ends in the page's own handler instead of directly in writeFinished, because the armed state
    // has to reach the device stores before the menu returns.
    runWrite<AlarmPromptInfo>(&OpIds::nAlarmandPromptOPID, config, &DeviceConfigHellper::SetAlarmPromptInfo,
        [this](const std::shared_ptr<AlarmPromptInfo> &r) { setAlarmAndPromptConfigResult(r); });
}

// The alarm page's handlers (ConfigViewController_Alarm.cpp) end their
// reading and sending through the same two steps.
template bool ConfigViewController::readSucceeded<AlarmPromptInfo>(const std::shared_ptr<AlarmPromptInfo> &, bool);
// The template's body is in this source file, so the version for this record type must be
// instantiated here for calls from other source files to link. A further record type used from
// elsewhere needs its own line.
template void ConfigViewController::writeFinished<AlarmPromptInfo>(
    const std::shared_ptr<AlarmPromptInfo> &, const std::function<void()> &);
// --- the firmware update ----------------------------------------------------
// Check and start share nUpdateDeviceOPID, which the return to the menu
// leaves alone: their message still comes on the menu.

void ConfigViewController::getDeviceUpdateInfo()
{
    ShowActivityView(L("noticeToUpdateChecking"));
    // The result goes to getDeviceUpdateResult without readSucceeded, so a failed check shows its
    // message but does not send the user back to the menu.
    runRead<DeviceUpdateInfo>(&OpIds::nUpdateDeviceOPID, &DeviceConfigHellper::GetDeviceUpdateInfo,
        [this](const std::shared_ptr<DeviceUpdateInfo> &r) { getDeviceUpdateResult(r); });
}

void ConfigViewController::startDeviceUpdate()
{
    ShowActivityView(L("noticeToStartUpdate"));
    // Shared with the check, so starting the update drops a check still on its way, and its
    // message cannot appear over that of the start.
    const int32_t mine = ++ids_->nUpdateDeviceOPID;
    std::shared_ptr<OpIds> ids = ids_;
    std::shared_ptr<WQDevice> device = serverInfo_;
    QPointer<ConfigViewController> self(this);
    platform::Dispatch::globalAsync([ids, mine, device, self] {
        const int32_t code = DeviceConfigHellper::StartDeviceUpdate(device);
        const int32_t reason = DeviceConfigHellper::lastRefusalReason();
        if (ids->nUpdateDeviceOPID.load() != mine)
            return;
        // The outcome is two plain numbers and no record, so the steps of runWrite are repeated
        // here: one comparison on the worker, a second on the main thread, where the screen may
        // also be gone.
        platform::Dispatch::mainAsync([ids, mine, code, reason, self] {
            if (self && ids->nUpdateDeviceOPID.load() == mine)
                self->startDeviceUpdateResult(code, reason);
        });
    });
}

// The account and version panels end their reads in their own file.
template bool ConfigViewController::readSucceeded<AccountInfo>(const std::shared_ptr<AccountInfo> &, bool);
// The handlers for these two record types are compiled in another source file and need the
// instantiations from here to link.
template bool ConfigViewController::readSucceeded<VersionInfo>(const std::shared_ptr<VersionInfo> &, bool);
