/*
 * Shows one alarm time range as a row with a state picture, its times and a delete button.
 * setAlarTimeModel() keeps a copy of the range and redraws from it; the cell does not change the
 * range itself. A tap is only reported through tapped(), and the delete button is left for the
 * owner to connect, so the list behind the rows stays in the owner's hands.
 */
#include "app/config/alarmSettingCell.h"

#include "app/widgets/ImageLoader.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The delete picture tinted red and inset 8 points in its square.
QImage redDeletePicture()
{
    const QImage source = ImageLoader::imageNamed(QStringLiteral("btn_delete.png"));
    QImage tinted(source.size(), QImage::Format_ARGB32_Premultiplied);
    // A newly made QImage has undefined pixels, so it is cleared before anything is drawn on it.
    tinted.fill(Qt::transparent);
    QPainter p(&tinted);
    p.drawImage(0, 0, source);
    // SourceIn keeps the alpha already in the image and takes the colour from the fill, so only
    // the shape of the picture turns red.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(tinted.rect(), Qt::red);
    return tinted;
}

} // namespace

alarmSettingCell::alarmSettingCell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kReuseIdentifier));
    fillBackground(this, Qt::white);
    imgStatu_ = new UIImageView(this);
    imgStatu_->setObjectName(QStringLiteral("imgStatu"));
    timeLabel_ = new UILabel(this);
    timeLabel_->setObjectName(QStringLiteral("timeLabel"));
    timeLabel_->setTextColor(Qt::black);
    timeLabel_->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    deleButton_ = new UIButton(this, UIButton::ButtonType::System);
    deleButton_->setObjectName(QStringLiteral("deleButton"));
    deleButton_->setProperty("imageName", QStringLiteral("btn_delete"));
}

// The value is seconds since the epoch, with any fraction cut off. In a UTC zone 3661.9 reads
// "01:01:01"; a missing time reads as midnight.
QString alarmSettingCell::timeString(const std::optional<double> &time)
{
    if (!time)
        return QStringLiteral("00:00:00");
    return QDateTime::fromSecsSinceEpoch(qint64(*time)).toString(QStringLiteral("HH:mm:ss"));
}

void alarmSettingCell::setAlarTimeModel(const AlarmTimeModel &model)
{
    alarTimeModel_ = model;
    timeLabel_->setText(QStringLiteral("%1 - %2").arg(timeString(model.beginTime), timeString(model.endTime)));
    setImageNamed(imgStatu_, model.isSelect ? QStringLiteral("btn_setting_checked.png")
                                            : QStringLiteral("btn_setting_uncheck.png"));
}

void alarmSettingCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    // At 320 x 44 the square button starts at 261 and the picture inside it is 28 wide. The time
    // label runs from 55 to 246, which leaves 15 before the button.
    deleButton_->setGeometry(w - 15 - h, 0, h, h);
    // The picture keeps 8 points free on each side of the square.
    const int inner = std::max(1, h - 16);
    deleButton_->setImage(redDeletePicture().scaled(inner, inner, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    imgStatu_->setGeometry(15, (h - 30) / 2, 30, 30);
    timeLabel_->setGeometry(15 + 30 + 10, 0, std::max(0, w - 30 - h - 10 - 15 - 30), h);
}

void alarmSettingCell::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from passing on to the parent widget.
    event->accept();
}

void alarmSettingCell::mouseReleaseEvent(QMouseEvent *event)
{
    // A release can arrive after the finger has slid off the row; the check lets the user call off
    // a tap that way.
    if (rect().contains(event->position().toPoint()))
        emit tapped();
    event->accept();
}
