#include "app/devices/DeviceInfoTableViewCell_2.h"

#include "app/cloud/WQDeviceCloud.h"
#include "app/devices/DeviceListWidgets.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include "WQSDK/connect/FunctionTools.h"
#include "WQSDK/connect/WQDevice.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

QString updateMarkName()
{
    return FunctionTools::prefersChineseLanguage() ? QStringLiteral("DeviceEnableUpdate.png")
                                                   : QStringLiteral("upgrade.png");
}

BedgeButton *rowButton(QWidget *parent, const char *name, const char *titleKey, const char *image)
{
    auto *b = new BedgeButton(parent, true);
    b->setObjectName(QLatin1String(name));
    b->setTitleColor(QColor(110, 110, 110));
    if (titleKey)
        b->setTitle(L(titleKey));
    if (image)
        setImageNamed(b, QLatin1String(image));
    return b;
}

} // namespace

DeviceInfoTableViewCell_2::DeviceInfoTableViewCell_2(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DeviceInfoTableViewCell"));
    fillBackground(this, QColor(238, 238, 238));

    imgPlayFace_ = new UIImageView(this);
    imgPlayFace_->setObjectName(QStringLiteral("imgPlayFace"));
    fillBackground(imgPlayFace_, QColor(60, 60, 60));
    // A picture of another shape than the frame (a fisheye camera's round
    // one) is shown whole, never stretched.
    imgPlayFace_->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
    imgPlayGo_ = new UIImageView(imgPlayFace_);
    imgPlayGo_->setObjectName(QStringLiteral("imgPlayGo"));
    imgPlayGo_->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
    setImageNamed(imgPlayGo_, QStringLiteral("btn_play_normal.png"));

    IDStatuContentView_ = new QWidget(imgPlayFace_);
    IDStatuContentView_->setObjectName(QStringLiteral("IDStatuContentView"));
    fillBackground(IDStatuContentView_, QColor(0, 0, 0, 178));
    imgIDIcon_ = new UIImageView(IDStatuContentView_);
    imgIDIcon_->setObjectName(QStringLiteral("imgIDIcon"));
    lblDeviceID_ = new UILabel(IDStatuContentView_);
    lblDeviceID_->setObjectName(QStringLiteral("lblDeviceID"));
    lblDeviceID_->setTextColor(Qt::white);
    // The name keeps its size: the strip gives a long one its lines.
    imgDeviceUpdate_ = new UIImageView(IDStatuContentView_);
    imgDeviceUpdate_->setObjectName(QStringLiteral("imgDeviceUpdate"));
    imgDeviceUpdate_->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
    imgOnlineStatu_ = new UIImageView(IDStatuContentView_);
    imgOnlineStatu_->setObjectName(QStringLiteral("imgOnlineStatu"));
    lblOnlineStatu_ = new UILabel(IDStatuContentView_);
    lblOnlineStatu_->setObjectName(QStringLiteral("lblOnlineStatu"));
    lblOnlineStatu_->setAdjustsFontSizeToFitWidth(true);

    vCtrContentView_ = new QWidget(this);
    vCtrContentView_->setObjectName(QStringLiteral("vCtrContentView"));
    fillBackground(vCtrContentView_, Qt::white);
    btnCloudService_ = new UIButton(vCtrContentView_);
    btnCloudService_->setObjectName(QStringLiteral("btnCloudService"));
    lblCloudService_ = new UILabel(vCtrContentView_);
    lblCloudService_->setObjectName(QStringLiteral("lblCloudService"));
    lblCloudService_->setText(L("lblCloudService"));
    lblCloudService_->setTextColor(QColor(110, 110, 110));
    lblCloudService_->setAdjustsFontSizeToFitWidth(true);
    btnDelete_ = rowButton(vCtrContentView_, "btnDelete", "deviceInfoTableViewCellDelete", "popdelet.png");
    btnEdit_ = rowButton(vCtrContentView_, "btnEdit", "deviceInfoTableViewCellEdit", "popedit.png");
    btnSetAlarm_ = rowButton(vCtrContentView_, "btnSetAlarm", nullptr, nullptr);
    btnAlarmMsg_ = rowButton(vCtrContentView_, "btnAlarmMsg", "deviceInfoTableViewCellMessage", "message.png");
    for (QWidget *&line : vSeperator_) {
        line = new QWidget(vCtrContentView_);
        fillBackground(line, QColor(220, 220, 220));
    }
    // Only a phone set to Chinese offers the cloud service.
    const bool chinese = FunctionTools::prefersChineseLanguage();
    btnCloudService_->setVisible(chinese);
    lblCloudService_->setVisible(chinese);
}

void DeviceInfoTableViewCell_2::fillCommon(const WQDevice &device)
{
    const QString name = QString::fromStdString(textOf(device.strName));
    lblDeviceID_->setText(name.isEmpty() ? QStringLiteral("ID:%1").arg(device.NDevID()) : name);
    layoutParts(); // the update mark follows the name
    deviceUpdateImageChange(device.DeviceSoftwareUpdateStatu);
    updataAlarmMessageCount(device.nAlarmMsgCount);
    if (device.imageFace)
        imgPlayFace_->setImage(*device.imageFace);
    else
        imgPlayFace_->setImage(QImage());
    updataAlarmStatu(device);
    onlineStatChange(device.nOnlineStat);
}

void DeviceInfoTableViewCell_2::setLoginInfo(const WQDevice &device)
{
    fillCommon(device);
    const int64_t service = WQDeviceCloud::serviceID(device).value_or(0);
    setImageNamed(btnCloudService_, service < 1 ? QStringLiteral("btn_cloud_disable.png")
                                                : QStringLiteral("btn_cloud_enable.png"));
}

void DeviceInfoTableViewCell_2::setDevice(const WQDevice &device)
{
    fillCommon(device);
    const int64_t service = WQDeviceCloud::serviceID(device).value_or(0);
    setImageNamed(btnCloudService_, service >= 1 ? QStringLiteral("btn_cloud_enable.png")
            : service == 0                       ? QStringLiteral("btn_cloud_disable.png")
                                                 : QStringLiteral("btn_cloud_disable2.png"));
}

std::string DeviceInfoTableViewCell_2::lookOf(const WQDevice &device, bool cloud, bool rowState)
{
    // Every field fillCommon and the two setters read.
    std::string look = textOf(device.strName);
    look += '\x1f' + std::to_string(device.NDevID());
    if (rowState) {
        look += '\x1f' + std::to_string(device.DeviceSoftwareUpdateStatu);
        look += '\x1f' + std::to_string(device.nAlarmMsgCount > 0);
        look += '\x1f' + std::to_string(device.imageFace ? device.imageFace->cacheKey() : 0);
        look += '\x1f' + std::to_string(device.nOnlineStat);
    }
    look += '\x1f' + std::to_string(isArmed(device.isAlarmOn));
    look += '\x1f' + std::to_string(WQDeviceCloud::serviceID(device).value_or(0));
    look += '\x1f' + std::to_string(cloud);
    return look;
}

DeviceInfoTableViewCell_2::OnlineLook DeviceInfoTableViewCell_2::onlineLook(int32_t state)
{
    switch (state) {
    case 100:
        return { "lblonline", "online_on.png", Qt::white };
    case 102:
        return { "lblonlineLan", "online_on.png", Qt::white };
    case 103:
        return { "lblonlineWan", "online_on.png", Qt::white };
    case 101:
        return { "lblOffline", "online_off.png", QColor(150, 150, 150) };
    default:
        return { "lblReady", "online_on.png", QColor::fromRgbF(0.24f, 0.47f, 0.88f) };
    }
}

void DeviceInfoTableViewCell_2::onlineStatChange(int32_t state)
{
    const OnlineLook look = onlineLook(state);
    lblOnlineStatu_->setText(L(look.key));
    lblOnlineStatu_->setTextColor(look.colour);
    setImageNamed(imgOnlineStatu_, QLatin1String(look.dot));
    layoutParts(); // the state's word takes the room it needs
}

void DeviceInfoTableViewCell_2::updataAlarmMessageCount(int32_t count)
{
    btnAlarmMsg_->setIsShowBedge(count > 0);
}

void DeviceInfoTableViewCell_2::deviceUpdateImageChange(int32_t state)
{
    setImageNamed(imgDeviceUpdate_, state == 2 ? updateMarkName() : QString());
    layoutParts(); // the name has the mark's room when there is none
}

bool DeviceInfoTableViewCell_2::isArmed(int32_t alarmState)
{
    return alarmState == 2 || alarmState == 20;
}

void DeviceInfoTableViewCell_2::updataAlarmStatu(const WQDevice &device)
{
    if (isArmed(device.isAlarmOn)) {
        btnSetAlarm_->setTitle(L("deviceInfoTableViewCellDisarm"));
        setImageNamed(btnSetAlarm_, QStringLiteral("icon_removal.png"));
    } else {
        btnSetAlarm_->setTitle(L("deviceInfoTableViewCellArm"));
        setImageNamed(btnSetAlarm_, QStringLiteral("icon_protection.png"));
    }
}

void DeviceInfoTableViewCell_2::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void DeviceInfoTableViewCell_2::mouseReleaseEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint()))
        emit tapped();
    QWidget::mouseReleaseEvent(event);
}

void DeviceInfoTableViewCell_2::layoutParts()
{
    const int w = width();
    const int h = height();
    const int faceW = std::max(0, w - 30);
    const int faceH = std::max(0, h - 60);
    imgPlayFace_->setGeometry(15, 15, faceW, faceH);
    imgPlayGo_->setGeometry(faceW / 2 - 25, faceH / 2 - 25, 50, 50);
    // The state stands at the strip's right end, its dot before its word.
    // The name's room is what the longest state word of the language leaves
    // (so that it does not change with the state: "Hall fisheye" shrank
    // beside "Online (relay)" and not beside "Ready"), less the update
    // mark's room. The name keeps its size: it goes on two lines beside the
    // state when one does not hold it, and, longer still, on two lines
    // across the strip with the state on a line of its own below; only what
    // those do not hold is cut.
    const int wordW = lblOnlineStatu_->sizeHint().width();
    const int stateRoom = longestStateWidth() + 14;
    const bool updateMark = !imgDeviceUpdate_->image().isNull();
    const int markRoom = updateMark ? 20 : 0;
    const QFontMetricsF nameMetrics(lblDeviceID_->font());
    const int twoLines = int(std::ceil(nameMetrics.height() + nameMetrics.lineSpacing()));
    const int besideW = std::max(0, faceW - 4 - stateRoom - 6 - 20 - markRoom);
    const int acrossW = std::max(0, faceW - 4 - 20 - markRoom);
    int stripH = kStripHeight;
    int nameY = 0;
    int nameH = kStripHeight;
    int stateY = 0;
    int stateH = kStripHeight;
    lblDeviceID_->setGeometry(20, 0, besideW, kStripHeight);
    if (lblDeviceID_->isElided()) {
        lblDeviceID_->setGeometry(20, kStripAir, besideW, twoLines);
        if (!lblDeviceID_->isElided()) {
            stripH = twoLines + 2 * kStripAir;
            nameY = kStripAir;
            nameH = twoLines;
            stateH = stripH;
        } else {
            lblDeviceID_->setGeometry(20, kStripAir, acrossW, twoLines);
            nameY = kStripAir;
            nameH = lblDeviceID_->drawnLines().size() > 1 ? twoLines : int(std::ceil(nameMetrics.height()));
            stateY = nameY + nameH;
            stateH = kStateLineHeight;
            stripH = stateY + stateH + kStripAir;
        }
    }
    lblDeviceID_->setGeometry(20, nameY, lblDeviceID_->width(), nameH);
    IDStatuContentView_->setGeometry(0, faceH - stripH, faceW, stripH);
    const QRect drawn = lblDeviceID_->textRect();
    const int firstLineMid = nameY + drawn.y() + int(nameMetrics.height() / 2);
    imgIDIcon_->setGeometry(5, firstLineMid - 5, 10, 10);
    imgDeviceUpdate_->setGeometry(20 + drawn.x() + drawn.width() + 4, firstLineMid - 8, 16, 16);
    const int stateX = faceW - 4 - wordW - 14;
    imgOnlineStatu_->setGeometry(stateX, stateY + stateH / 2 - 5, 10, 10);
    lblOnlineStatu_->setGeometry(stateX + 14, stateY, wordW, stateH);

    const int barW = std::max(0, w - 30);
    vCtrContentView_->setGeometry(15, 15 + faceH, barW, 45);
    // The action group is 203 points wide at the right of the bar, four
    // equal buttons, each word under its image. Where a word would not fit
    // a quarter of that (English "Messages") the group grows to the left
    // into the room the cloud-service entry leaves (all of it when that
    // entry is hidden, its label's when not), so that every word shows
    // whole at the row's text size.
    const ActionGroup group = actionGroup(barW, !btnCloudService_->isHidden(),
        lblCloudService_->isHidden() ? QString() : lblCloudService_->text());
    const int cloudW = std::max(0, barW - group.width);
    btnCloudService_->setGeometry(5, 9, 27, 27);
    // A label squeezed below a short word's width would show only its
    // ellipsis: the button alone stands for the entry then.
    // Its word at the size of the buttons' words beside it (it shrank to
    // 10 pixels on its own).
    lblCloudService_->setFont(systemFontOfSize(group.textSize));
    const int cloudWords = lblCloudService_->sizeHint().width();
    const int labelW = std::min(std::max(52, cloudWords), cloudW - kCloudLabelX);
    lblCloudService_->setGeometry(kCloudLabelX, 0, labelW >= 24 ? labelW : 0, 45);
    BedgeButton *buttons[] = { btnDelete_, btnEdit_, btnSetAlarm_, btnAlarmMsg_ };
    const int groupX = barW - group.width;
    // Where the i-th quarter of the group begins.
    const auto quarterX = [&](int i) { return groupX + int(std::lround(i * group.width / 4.0)); };
    for (int i = 0; i < 4; ++i) {
        buttons[i]->titleLabel()->setFont(systemFontOfSize(group.textSize));
        buttons[i]->setGeometry(quarterX(i), 4, quarterX(i + 1) - quarterX(i) - 2, 36);
    }
    for (int i = 0; i < 3; ++i)
        vSeperator_[i]->setGeometry(quarterX(i + 1) - 1, 11, 1, 22);
}

int DeviceInfoTableViewCell_2::longestStateWidth() const
{
    int widest = 0;
    for (int32_t state : { 0, 100, 101, 102, 103 })
        widest = std::max(widest, lblOnlineStatu_->widthFor(L(onlineLook(state).key)));
    return widest;
}

DeviceInfoTableViewCell_2::ActionGroup DeviceInfoTableViewCell_2::actionGroup(int barWidth, bool cloudShown,
    const QString &cloudWord)
{
    // Every word the four buttons can show, arm and disarm both, so that
    // a row keeps its layout when its alarm state changes.
    const QString words[] = { L("deviceInfoTableViewCellDelete"), L("deviceInfoTableViewCellEdit"),
        L("deviceInfoTableViewCellArm"), L("deviceInfoTableViewCellDisarm"), L("deviceInfoTableViewCellMessage") };
    // The quarter a word needs: the word, the label's air at its sides and
    // the gap to the next button.
    const auto quarterFor = [&](int textSize) {
        const QFontMetricsF metrics(systemFontOfSize(textSize));
        double widest = 0;
        for (const QString &word : words)
            widest = std::max(widest, metrics.horizontalAdvance(word));
        return int(std::ceil(widest)) + 2 * UILabel::kSideAir + 2;
    };
    // Room to the left of the group: the bar's 5-point margin, or the
    // cloud-service button when that entry shows.
    const int room = std::max(kGroupWidth, barWidth - (cloudShown ? kCloudLabelX : 5));
    ActionGroup group { kGroupWidth, kTextSize };
    int needed = 0; // the width the group's own words need
    for (int size = kTextSize; size >= UILabel::kReadablePixelSize; --size) {
        group.textSize = size;
        needed = quarterFor(size) * 4;
        group.width = std::max(kGroupWidth / 4 * 4, needed);
        if (group.width <= room)
            break;
    }
    // No room for whole words: the widest the bar allows, the words elide.
    group.width = std::min(group.width, room / 4 * 4);
    // In the group's own width when the words fit it.
    if (group.width == kGroupWidth / 4 * 4)
        group.width = kGroupWidth;
    // The cloud entry's word whole on one line beside it (in a row narrowed
    // by the list's scroll bar "云服务" broke as "云服/务"): the group gives
    // up what its own words do not need.
    if (!cloudWord.isEmpty()) {
        const QFontMetricsF metrics(systemFontOfSize(group.textSize));
        const int cloud = int(std::ceil(metrics.horizontalAdvance(cloudWord))) + 2 * UILabel::kSideAir;
        const int left = barWidth - kCloudLabelX - cloud;
        if (group.width > left)
            group.width = std::max(std::min(group.width, needed), left / 4 * 4);
    }
    return group;
}
