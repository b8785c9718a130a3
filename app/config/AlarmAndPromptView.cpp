/*
 * Moves alarm settings between a device record, the fields_ copy and the panel's items.
 * takeReading fills fields_ and the schedule view, initAlarmUI then puts the fields into the
 * switches, and recordToSave collects the items again and builds the outgoing record; takeSent
 * refreshes the panel from a sent record. The area grid takes another path, through the model
 * stored with AppDelegate. Changes to the main switch or the schedule end in reloadData, which
 * stacks the rows by hand and sizes the scrolled content.
 */
#include "app/config/AlarmAndPromptView.h"

#include "app/screenkit/AlarmAreaModel.h"
#include "app/shell/AppDelegate.h"
#include "app/config/AlarmMenuItem.h"
#include "app/config/UIAlarmAndPromtItem.h"
#include "app/config/vSetAlarmTime.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "app/widgets/WQSelectSwitch.h"

#include <QResizeEvent>
#include <QScrollArea>

namespace {

constexpr int kTableTopGap = 15; // points under the title bar

} // namespace

AlarmAndPromptView::AlarmAndPromptView(QWidget *parent)
    : ConfigPanelView(QStringLiteral("alarmAndPromptView"), "lblAlarmAndPrompt", QStringLiteral("btnAlarmAndPromptBack"), parent)
{
    table_ = new QScrollArea(this);
    table_->setObjectName(QStringLiteral("alarmAndPromptTableView"));
    table_->setFrameShape(QFrame::NoFrame);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // reloadData sizes the content itself, so the scroll area must not stretch it to the viewport.
    table_->setWidgetResizable(false);
    table_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    table_->viewport()->setAutoFillBackground(false);
    content_ = new QWidget();
    table_->setWidget(content_);
    // The order of these cells matters: the items below are put in by index, and reloadData treats
    // index 1 as the schedule row.
    for (int i = 0; i < 5; ++i) {
        auto *cell = new QWidget(content_);
        cell->setObjectName(QStringLiteral("AlarmTableViewCell"));
        cell->setProperty("row", i);
        fillBackground(cell, Qt::white);
        rows_.push_back(cell);
    }

    aiAlarmMainSwitch_ = new UIAlarmAndPromtItem(rows_[0]);
    aiAlarmMainSwitch_->setObjectName(QStringLiteral("aiAlarmMainSwitch"));
    AlarmTimeView_ = vSetAlarmTime::AlarmviewWithframe(QRect(), rows_[1]);
    AlarmTimeView_->setModebuttonHeight(alarmTimeModebuttonHeight, alarmTimeAddbuttonHeight, alarmTimeCellHeight);
    btnArea_ = new AlarmMenuItem(rows_[2]);
    btnArea_->setObjectName(QStringLiteral("btnArea"));
    aiAlarmSoundSwitch_ = new UIAlarmAndPromtItem(rows_[3]);
    aiAlarmSoundSwitch_->setObjectName(QStringLiteral("aiAlarmSoundSwitch"));
    aiLuangage_ = new UIAlarmAndPromtItem(UIAlarmAndPromtItem::kStyleLanguage, rows_[4]);
    aiLuangage_->setObjectName(QStringLiteral("aiLuangage"));
    // Made with the page, never among its rows.
    aiAlarmMotionSwitch_ = new UIAlarmAndPromtItem(this);
    aiAlarmMotionSwitch_->setObjectName(QStringLiteral("aiAlarmMotionSwitch"));
    aiAlarmMotionSwitch_->hide();
    // Though hidden, this item still carries a value: initAlarmUI puts the input mode in and
    // recordToSave reads it back for the outgoing record.
    aiIOMode_ = new UIAlarmAndPromtItem(UIAlarmAndPromtItem::kStyleIOMode, this);
    aiIOMode_->setObjectName(QStringLiteral("aiIOMode"));
    aiIOMode_->hide();

    footer_ = new QWidget(content_);
    footer_->setObjectName(QStringLiteral("AlatmTableviewFooterview"));
    ViewFactory *factory = ViewFactory::mainFactory();
    btnSave_ = factory->solidButtonWithFrame(QRectF(), L("btnSave"), footer_);
    btnSave_->setObjectName(QStringLiteral("btnAlarmAndPromptSave"));
    btnSensors_ = factory->solidButtonWithFrame(QRectF(), L("btnManageAlarmDevice"), footer_);
    btnSensors_->setObjectName(QStringLiteral("btnAlarmDeviceManage"));

    // The motion alarm follows the main switch; the schedule row comes and
    // goes with it.
    aiAlarmMainSwitch_->setChangeBlock([this] {
        aiAlarmMotionSwitch_->setOn(aiAlarmMainSwitch_->isOn());
        reloadData();
    });
    // Brings fields_ up to date before the layout runs, since reloadData takes the schedule row's
    // height from _isExpand; all day closes the list whatever open says.
    AlarmTimeView_->setChangeBlock([this](bool allday, const std::vector<AlarmTimeModel> &ranges, bool open) {
        fields_._alarmTimedata = ranges;
        fields_.isAlarmTimeAllday = allday;
        fields_._isExpand = !allday && open;
        reloadData();
    });
    initSurfacelanguage();
    showTable(false);
}

void AlarmAndPromptView::initSurfacelanguage()
{
    aiAlarmMainSwitch_->setTitle(L("lblAlarmMianSwitch"));
    aiAlarmMotionSwitch_->setTitle(L("lblAlarmMotion"));
    aiAlarmSoundSwitch_->setTitle(L("lblAlarmAudio"));
    aiLuangage_->setTitle(L("lblLanguange"));
    aiLuangage_->btnLanSwitchButton()->setOnText(L("lblLanguageCN"));
    aiLuangage_->btnLanSwitchButton()->setOffText(L("lblLanguageEN"));
    aiIOMode_->setTitle(L("lblIOMode"));
    btnArea_->setParamFace(QString(), L("str_alarm_area"));
    AlarmTimeView_->initSurfacelanguage();
    btnSave_->setTitle(L("btnSave"));
    btnSensors_->setTitle(L("btnManageAlarmDevice"));
}

// Fills fields_ and the schedule view but not the switches, so initAlarmUI has to follow to show
// them. The fields are replaced even when the result is false.
bool AlarmAndPromptView::takeReading(const AlarmPromptInfo &r)
{
    Fields &f = fields_;
    takeSwitches(r);
    // Must stay after takeSwitches, which copies the record's own motion flag into the same field.
    f.bMotionAlarmSwitch = r.bMainAlarmSwitch; // the motion alarm always follows the main switch
    f.canAlarmArea = r.canSetAlarmArea;
    AlarmTimeView_->setCansetTime(f.canAlarmArea);
    f._alarmTimedata = r.alarmTimeArr;
    AlarmTimeView_->setDataArr(f._alarmTimedata);

    auto model = std::make_shared<AlarmAreaModel>();
    model->row = r.AlarmAreaRow;
    model->column = r.AlarmAreaColumn;
    for (const std::string &cell : r.alarmAreaArr)
        model->alarmArray.push_back(QString::fromStdString(cell));
    AppDelegate::storeAlarmArea(model);

    f.isAlarmTimeAllday = r.isAlldayAlarm;
    AlarmTimeView_->setIsallday(f.isAlarmTimeAllday);
    f._isExpand = !f.isAlarmTimeAllday;
    return f.hasExternalIOCtrl || f.hasSoundCtrl || f.hasAlarmCtrl;
}

void AlarmAndPromptView::initAlarmUI()
{
    const Fields &f = fields_;
    aiAlarmMainSwitch_->setEnabled(f.hasAlarmCtrl);
    // Without alarm control the item is disabled and keeps its position. The main switch has to be
    // set before the lines below, because they and reloadData ask the item, not the field, whether
    // it is on.
    if (f.hasAlarmCtrl)
        aiAlarmMainSwitch_->setOn(f.bMainAlarmSwitch);
    aiAlarmMotionSwitch_->setEnabled(aiAlarmMainSwitch_->isOn());
    aiAlarmMotionSwitch_->setOn(f.bMotionAlarmSwitch);
    aiAlarmSoundSwitch_->setOn(f.bAlarmAudioSwitch);
    aiLuangage_->setLanguage(f.nLanguage);
    aiIOMode_->setIOMode(f.nIOMode);
    // showTable(false) hides this button and showTable(true) does not bring it back, so a table
    // that was hidden and shown again needs this call too.
    btnSensors_->setVisible(f.hasExternalIOCtrl && f.nIOMode == kSensorIOMode);
    reloadData();
}

std::shared_ptr<AlarmPromptInfo> AlarmAndPromptView::recordToSave()
{
    Fields &f = fields_;
    f.bMotionAlarmSwitch = aiAlarmMotionSwitch_->isOn();
    f.bAlarmAudioSwitch = aiAlarmSoundSwitch_->isOn();
    f.nLanguage = aiLuangage_->getLanguage();
    f.nIOMode = aiIOMode_->getIOMode();
    f.bMainAlarmSwitch = aiAlarmMainSwitch_->isOn();

    auto info = std::make_shared<AlarmPromptInfo>();
    info->hasSoundCtrl = f.hasSoundCtrl;
    info->hasExternalIOCtrl = f.hasExternalIOCtrl;
    info->bSoundMainSwitch = f.bSoundMainSwitch;
    info->bAlarmAudioSwitch = f.bAlarmAudioSwitch;
    info->nIOMode = f.nIOMode;
    info->nLanguage = f.nLanguage;
    info->hasAlarmCtrl = f.hasAlarmCtrl;
    info->bMainAlarmSwitch = f.bMainAlarmSwitch;
    info->bMotionAlarmSwitch = f.bMotionAlarmSwitch;
    // No item on this panel edits these two flags; they go out as the last record taken left them.
    info->bPRIAlarmSwitch = f.bPRIAlarmSwitch;
    info->bSmokeAlarmSwitch = f.bSmokeAlarmSwitch;

    // The schedule view holds the ranges the user switched on and off by
    // tapping their rows; they are the ones to send.
    f._alarmTimedata = AlarmTimeView_->dataArr();
    // With all day on, three ranges still go out as three, each unselected. The flags are cleared
    // in the fields' copy, so this has to come after the assignment from the view.
    if (f.isAlarmTimeAllday)
        for (AlarmTimeModel &range : f._alarmTimedata)
            range.isSelect = false;
    info->alarmTimeArr = f._alarmTimedata;
    info->isAlldayAlarm = f.isAlarmTimeAllday;

    info->canSetAlarmArea = f.canAlarmArea;
    // Without a stored model the area members keep the defaults of a new AlarmPromptInfo. With
    // one, the count is worked out from the grid: 4 rows by 5 columns give 20.
    if (std::shared_ptr<AlarmAreaModel> model = AppDelegate::storedAlarmArea()) {
        info->AlarmAreaRow = model->row;
        info->AlarmAreaColumn = model->column;
        info->AlarmAreaCount = model->row * model->column;
        for (const QString &cell : model->alarmArray)
            info->alarmAreaArr.push_back(cell.toStdString());
    }
    return info;
}

// Leaves the schedule and canAlarmArea alone, so takeSent can use it without disturbing what
// recordToSave stored there.
void AlarmAndPromptView::takeSwitches(const AlarmPromptInfo &r)
{
    Fields &f = fields_;
    f.hasSoundCtrl = r.hasSoundCtrl;
    f.bSoundMainSwitch = r.bSoundMainSwitch;
    f.bAlarmAudioSwitch = r.bAlarmAudioSwitch;
    f.nLanguage = r.nLanguage;
    f.hasExternalIOCtrl = r.hasExternalIOCtrl;
    f.nIOMode = r.nIOMode;
    f.hasAlarmCtrl = r.hasAlarmCtrl;
    f.bMainAlarmSwitch = r.bMainAlarmSwitch;
    f.bMotionAlarmSwitch = r.bMotionAlarmSwitch;
    f.bPRIAlarmSwitch = r.bPRIAlarmSwitch;
    f.bSmokeAlarmSwitch = r.bSmokeAlarmSwitch;
}

void AlarmAndPromptView::takeSent(const AlarmPromptInfo &r)
{
    takeSwitches(r);
    initAlarmUI();
}

void AlarmAndPromptView::showTable(bool shown)
{
    table_->setVisible(shown);
    btnSave_->setVisible(shown);
    if (!shown)
        btnSensors_->hide();
}

void AlarmAndPromptView::reloadData()
{
    const int w = table_->viewport()->width() > 0 ? table_->width() : width();
    const bool mainOn = aiAlarmMainSwitch_->isOn();
    int y = 0;
    for (int i = 0; i < 5; ++i) {
        QWidget *cell = rows_[size_t(i)];
        int h = kRowHeight;
        if (i == 1) {
            // Leaving before y is advanced lets the later rows move up without a gap;
            // alarmViewheight_ keeps its last value meanwhile.
            if (!mainOn) {
                cell->hide();
                continue;
            }
            // The closed schedule takes 2 * 50 = 100; open with three ranges it adds 40 and 3 *
            // 40, giving 260. The count comes from the view's own list, not from fields_.
            h = 2 * alarmTimeModebuttonHeight;
            if (fields_._isExpand)
                h += alarmTimeAddbuttonHeight + alarmTimeCellHeight * int(AlarmTimeView_->dataArr().size());
            alarmViewheight_ = unsigned(h);
        }
        cell->setGeometry(0, y, w, h);
        cell->show();
        // Only the item itself is stretched over the cell; widgets deeper down are not direct
        // children and keep the frames their item gives them.
        for (QWidget *item : cell->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            item->setGeometry(0, 0, w, h);
        y += h;
    }
    footer_->setGeometry(0, y, w, kFooterHeight);
    btnSave_->setGeometry(20, 20, w - 40, 50);
    btnSensors_->setGeometry(20, 90, w - 40, 50);
    // With the main switch on and the schedule closed, the rows take 50 + 100 + 3 * 50 = 300 and
    // the footer brings the content to 460.
    content_->resize(w, y + kFooterHeight);
}

void AlarmAndPromptView::resizeEvent(QResizeEvent *event)
{
    ConfigPanelView::resizeEvent(event);
    const int top = toolBar()->height() + kTableTopGap;
    // The clamp keeps the height from going negative while the panel is shorter than its bar and
    // gap. The table gets its frame before reloadData, which reads the row width from it.
    table_->setGeometry(0, top, width(), std::max(0, height() - top));
    reloadData();
}
