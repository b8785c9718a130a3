// The sensor manager's operations: each start raises the operation counter,
// runs AlarmDeviceSetting on a global block with copies of what it needs,
// and hands the outcome back to the main queue, where it counts only while
// the counter still holds the operation's id. A change to the sensor list
// travels with the result and is made just before its handler runs.
#include "app/alarmlist/AlarmDeviceManagerViewController.h"

#include "WQSDK/ResultCodes.h"
#include "app/alarmlist/AlarmDeviceCells.h"
#include "app/screenkit/Presenter.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/WQSelectSwitch.h"
#include "platform/Dispatch.h"

#include <QLineEdit>
#include <QPointer>

namespace {

using platform::Dispatch;

constexpr int kToastMs = 1000;
constexpr int kToastCentre = 1;

// Runs `then` on the main queue while the screen lives and the operation is
// current.
template <class Then>
void onMainWhileCurrent(const QPointer<AlarmDeviceManagerViewController> &self,
    const std::shared_ptr<OperationCounter> &counter, uint32_t opID, Then then)
{
    Dispatch::mainAsync([self, counter, opID, then = std::move(then)]() mutable {
        if (self && counter->isCurrent(opID))
            then(*self);
    });
}

// Runs work(opID) on a global block and then, on the main queue, done(result)
// while the screen lives and the operation is current.
template <class Work, class Done>
void runOperation(AlarmDeviceManagerViewController *screen, const std::shared_ptr<OperationCounter> &counter,
    uint32_t opID, Work work, Done done)
{
    QPointer<AlarmDeviceManagerViewController> self(screen);
    Dispatch::globalAsync([self, counter, opID, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work(*counter, opID);
        if (!counter->isCurrent(opID))
            return;
        onMainWhileCurrent(self, counter, opID,
            [result = std::move(result), done = std::move(done)](
                AlarmDeviceManagerViewController &s) { done(s, result); });
    });
}

ToastView *toast(QWidget *screen, const char *key)
{
    return ToastView::showToast(screen->window(), L(key), kToastCentre, kToastMs);
}

// The toast of a command's result other than 1001.
const char *failureKey(int command, int32_t result)
{
    static const char *const failKeys[] = { "noticeAddingFail", "noticeModifyFail", "noticeDeleteFail" };
    return result == ResultCode::CommandUnknown ? "noticeMsgVersionNoSuport" : failKeys[command];
}

} // namespace

void AlarmDeviceManagerViewController::setDeviceInfo(const std::shared_ptr<WQDevice> &device)
{
    if (!device)
        return;
    strName_ = device->strName;
    strUsername_ = device->strUsername;
    strPassword_ = device->strPassword;
    nPort_ = device->nPort;
    strIP_ = device->strServer;
    strDomain_ = device->strDomain;
    nDeviceID_ = device->nDevID;
    isMRMode_ = device->isMRMode.load();
}

AlarmDeviceTarget AlarmDeviceManagerViewController::target() const
{
    AlarmDeviceTarget t;
    t.nDeviceID = nDeviceID_;
    t.strIP = strIP_;
    t.nPort = nPort_;
    t.strDomain = strDomain_;
    t.strUsername = strUsername_;
    t.strPassword = strPassword_;
    return t;
}

void AlarmDeviceManagerViewController::getAlarmDeviceList()
{
    tbvAlarmDeviceList_->hide();
    ShowActivityView(L("lblGettingAlarmList"));
    const uint32_t opID = counter_->begin();
    const AlarmDeviceTarget t = target();
    const bool relay = isMRMode_;
    runOperation(
        this, counter_, opID,
        [t, relay](const OperationCounter &c, uint32_t op) { return AlarmDeviceSetting::getAlarmDeviceList(t, relay, c, op); },
        [](AlarmDeviceManagerViewController &s, const AlarmDeviceOutcome &o) {
            if (o.isMRMode)
                s.isMRMode_ = *o.isMRMode;
            if (o.devices) {
                s.isPTZXPIR_ = o.isPTZXPIR;
                s.nPTZXCount_ = o.nPTZXCount;
            }
            s.getAlarmDeviceListResult(o.devices);
        });
}

void AlarmDeviceManagerViewController::searchAlarmDevice()
{
    ShowSearchingActivityView();
    tbvNewAlarmDeviceList_->hide();
    const uint32_t opID = counter_->begin();
    const AlarmDeviceTarget t = target();
    const bool relay = isMRMode_;
    runOperation(
        this, counter_, opID,
        [t, relay](const OperationCounter &c, uint32_t op) { return AlarmDeviceSetting::searchAlarmDevice(t, relay, c, op); },
        [](AlarmDeviceManagerViewController &s, const std::optional<std::vector<AlarmDevice>> &found) {
            if (found)
                s.searchAlarmDeviceResult(*found);
        });
}

void AlarmDeviceManagerViewController::writeForm(AlarmDevice &d, bool withEnable) const
{
    d.strName = tfName_->text().toStdString();
    d.nAlarmLevel = nAlarmLevel_ + 1;
    d.nAlarmType = nAlarmType_;
    d.nPTZXID = nPTZXID_ - 1;
    if (withEnable)
        d.isAlarmEnable = swAlarmEnable_->isOn();
}

void AlarmDeviceManagerViewController::addAlarmDevice()
{
    startCommand(Command::Add);
}

void AlarmDeviceManagerViewController::modifyAlarmDevice()
{
    startCommand(Command::Modify);
}

void AlarmDeviceManagerViewController::deleteAlarmDevice()
{
    startCommand(Command::Delete);
}

void AlarmDeviceManagerViewController::startCommand(Command command)
{
    const uint32_t opID = counter_->begin();
    const bool add = command == Command::Add;
    const std::vector<AlarmDevice> &list = add ? newAlarmDeviceList_ : alarmDeviceList_;
    const int index = add ? nSelectNewDeviceIndex_ : nSelectDeviceIndex_;
    if (index < 0 || index >= int(list.size()))
        return;
    // The form edits a copy: the listed sensor keeps its values until the
    // camera has taken the new ones.
    AlarmDevice sent = list[size_t(index)];
    writeForm(sent, command != Command::Delete);
    ShowActivityView(L(add ? "noticeAddingDevice" : command == Command::Modify ? "noticeModifyingDevice"
                                                                                  : "noticeDeletingDevice"));
    const AlarmDeviceTarget t = target();
    const bool relay = isMRMode_;
    // The first route's refusal reaches the screen while the other route is
    // asked.
    const AlarmDeviceRefusal refused = [self = QPointer<AlarmDeviceManagerViewController>(this),
                                           counter = counter_, opID, command](int32_t result) {
        onMainWhileCurrent(self, counter, opID,
            [command, result](AlarmDeviceManagerViewController &s) { s.commandRefused(command, result); });
    };
    runOperation(
        this, counter_, opID,
        [t, relay, command, sent, refused](const OperationCounter &c, uint32_t op) {
            switch (command) {
            case Command::Add:
                return AlarmDeviceSetting::addAlarmDevice(t, relay, c, op, sent, refused);
            case Command::Modify:
                return AlarmDeviceSetting::modifyAlarmDevice(t, relay, c, op, sent, refused);
            case Command::Delete:
                break;
            }
            return AlarmDeviceSetting::deleteAlarmDevice(t, relay, c, op, sent, refused);
        },
        [command, sent, index](AlarmDeviceManagerViewController &s, const AlarmDeviceOutcome &o) {
            s.finishCommand(command, o, sent, index);
        });
}

void AlarmDeviceManagerViewController::finishCommand(
    Command command, const AlarmDeviceOutcome &outcome, const AlarmDevice &sent, int index)
{
    if (outcome.isMRMode)
        isMRMode_ = *outcome.isMRMode;
    if (outcome.result == ResultCode::DeviceOK) {
        const bool inList = index >= 0 && index < int(alarmDeviceList_.size());
        if (command == Command::Add)
            alarmDeviceList_.push_back(sent);
        else if (command == Command::Modify && inList)
            alarmDeviceList_[size_t(index)] = sent;
        else if (command == Command::Delete && inList)
            alarmDeviceList_.erase(alarmDeviceList_.begin() + index);
    }
    commandResult(command, outcome.result);
}

void AlarmDeviceManagerViewController::commandResult(Command command, int32_t result)
{
    ++delivered_;
    HideActivityView();
    static const char *const okKeys[] = { "noticeAddingOK", "noticeModifyOK", "noticeDeleteOK" };
    if (result == ResultCode::DeviceOK) {
        showAlarmDeviceList();
        tbvAlarmDeviceList_->reloadData();
        showCommandToast(okKeys[int(command)]);
        // The camera gives an added sensor its id and says nothing of it:
        // the sent record still holds -1, which a later change or delete
        // would name. The list is read again, as the camera now has it.
        if (command == Command::Add)
            getAlarmDeviceList();
    } else {
        showCommandToast(failureKey(int(command), result));
    }
}

void AlarmDeviceManagerViewController::commandRefused(Command command, int32_t result)
{
    ++delivered_;
    showCommandToast(failureKey(int(command), result));
}

void AlarmDeviceManagerViewController::showCommandToast(const char *key)
{
    if (commandToast_)
        commandToast_->dismiss();
    commandToast_ = toast(this, key);
}

void AlarmDeviceManagerViewController::addAlarmDeviceResult(int32_t result)
{
    commandResult(Command::Add, result);
}

void AlarmDeviceManagerViewController::modifyAlarmDeviceResult(int32_t result)
{
    commandResult(Command::Modify, result);
}

void AlarmDeviceManagerViewController::deleteAlarmDeviceResult(int32_t result)
{
    commandResult(Command::Delete, result);
}

void AlarmDeviceManagerViewController::getAlarmDeviceListResult(const std::optional<std::vector<AlarmDevice>> &list)
{
    ++delivered_;
    HideActivityView();
    if (!list) {
        // Neither route gave a list: say so before the screen goes, rather
        // than vanish without a word.
        toast(this, "noticeGetAlarmListFail");
        if (Presenter::isPresented(this))
            Presenter::dismiss(this, false);
        else
            hide();
        return;
    }
    alarmDeviceList_ = *list;
    tbvAlarmDeviceList_->reloadData();
    tbvAlarmDeviceList_->show();
}

void AlarmDeviceManagerViewController::searchAlarmDeviceResult(const std::vector<AlarmDevice> &list)
{
    ++delivered_;
    HideSearchingActivityView();
    newAlarmDeviceList_ = list;
    tbvNewAlarmDeviceList_->reloadData();
    tbvNewAlarmDeviceList_->show();
}

void AlarmDeviceManagerViewController::onBackClick()
{
    counter_->cancel();
    tbvAlarmDeviceList_->hide();
    if (Presenter::isPresented(this))
        Presenter::dismiss(this, false);
    else
        hide();
}

void AlarmDeviceManagerViewController::onBackToDeviceList()
{
    counter_->cancel(); // ends a learning run
    // The running command's result is dropped now, so its notice goes too.
    HideActivityView();
    HideSearchingActivityView();
    showAlarmDeviceList();
}
