// A row of the alarm message list; see AlarmMsgTableViewCell.h.
#include "app/alarmlist/AlarmMsgTableViewCell.h"

#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

namespace {

const char *const kDefaultFace = "alarm_face.png";

} // namespace

// The key comes from alarmTypeTextKey as a pointer that is null for an unknown kind. So 200 gives
// the localized text for "lblMotionAlarm", while 250 gives no text, and SetParam then leaves the
// type label alone.
std::optional<QString> alarmTypeText(int32_t alarmType)
{
    if (const char *key = alarmTypeTextKey(alarmType))
        return L(key);
    return std::nullopt;
}

AlarmMsgTableViewCell::AlarmMsgTableViewCell(QWidget *parent)
    : QWidget(parent)
    , vAlarmFaceContainer_(new QWidget(this))
    , ivAlarmFace_(new UIImageView(vAlarmFaceContainer_))
    , lblAlarmImageNotice_(new UILabel(vAlarmFaceContainer_))
    , lblAlarmTime_(new UILabel(this))
    , lblAlarmType_(new UILabel(this))
{
    setObjectName(QStringLiteral("AlarmMsgTableViewCell"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    lblAlarmImageNotice_->setTextAlignment(Qt::AlignCenter);
    lblAlarmImageNotice_->setTextColor(Qt::white);
    lblAlarmImageNotice_->setFont(systemFontOfSize(12));
    lblAlarmImageNotice_->setAdjustsFontSizeToFitWidth(true);
    lblAlarmImageNotice_->setMinimumScaleFactor(0.5);
    lblAlarmTime_->setFont(systemFontOfSize(15));
    lblAlarmTime_->setTextColor(QColor(51, 51, 51));
    lblAlarmTime_->setAdjustsFontSizeToFitWidth(true);
    lblAlarmTime_->setMinimumScaleFactor(0.6);
    lblAlarmType_->setFont(systemFontOfSize(14));
    lblAlarmType_->setTextColor(QColor(120, 120, 120));
    lblAlarmType_->setAdjustsFontSizeToFitWidth(true);
    lblAlarmType_->setMinimumScaleFactor(0.6);
}

void AlarmMsgTableViewCell::SetParam(const std::shared_ptr<AlarmMessage> &record)
{
    if (!record)
        return;
    // A record without a time empties the label, so a row that was filled before does not go on
    // showing the earlier record's time.
    lblAlarmTime_->setText(QString::fromStdString(record->strAccureTime.value_or(std::string())));
    if (const std::optional<QString> type = alarmTypeText(record->nAlarmType))
        lblAlarmType_->setText(QStringLiteral(" ") + *type);
    lblAlarmImageNotice_->setText(L("lblToLoadAlarmPic"));
    if (!record->imageData.isNull()) {
        lblAlarmImageNotice_->hide();
        ivAlarmFace_->setImage(record->imageData);
        // The picture now comes from the record and not from a named file, so the view's
        // "imageName" is emptied along with the change.
        ivAlarmFace_->setProperty("imageName", QString());
    } else {
        lblAlarmImageNotice_->show();
        setImageNamed(ivAlarmFace_, QString::fromLatin1(kDefaultFace));
    }
    // The hint and the picture are siblings in the frame; raising the hint keeps it on top, so its
    // white words are drawn over the default picture.
    lblAlarmImageNotice_->raise();
}

void AlarmMsgTableViewCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const double h = height();
    const double w = width();
    // Everything is derived from the row's height. With h = 100 the frame is 95 high and 118.75
    // wide, starts at y = 2.5, and the labels begin at x = 3 + 118.75 + 15 = 136.75. The time sits
    // at y = (100 - 63) / 2 = 18.5 and the type at 18.5 + 31.5 = 50.
    const double faceH = h * 0.95;
    const double faceW = faceH * 1.25;
    vAlarmFaceContainer_->setGeometry(QRectF(3, (h - faceH) / 2, faceW, faceH).toRect());
    ivAlarmFace_->setGeometry(vAlarmFaceContainer_->rect());
    lblAlarmImageNotice_->setGeometry(QRectF(0, 0, faceW, kHintHeight).toRect());
    const double x = 3 + faceW + 15;
    const double timeH = kTimeLabelHeight;
    const double timeY = (h - 3 * timeH) / 2;
    // A row narrower than the picture would give a negative width here, so both labels stop at 0.
    lblAlarmTime_->setGeometry(QRectF(x, timeY, std::max(0.0, w - x), timeH).toRect());
    lblAlarmType_->setGeometry(QRectF(x, timeY + 1.5 * timeH, std::max(0.0, w - x - 30), timeH).toRect());
}
