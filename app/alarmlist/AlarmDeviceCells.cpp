// The sensor manager's rows, table and drop-down button; see AlarmDeviceCells.h.
#include "app/alarmlist/AlarmDeviceCells.h"

#include "app/widgets/AppColor.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

const QColor kCheckedBlue(60, 109, 224); // RGB(0.234, 0.426, 0.879)

UILabel *centredLabel(QWidget *parent, double size)
{
    auto *label = new UILabel(parent);
    label->setFont(systemFontOfSize(size));
    label->setTextAlignment(Qt::AlignCenter);
    // Text too wide for the label may shrink to half the given size, for example from 15 to 7.5.
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    label->setTextColor(AppColor::darkBlackColor());
    return label;
}

} // namespace

OutlineBox::OutlineBox(QWidget *parent, double radius)
    : QWidget(parent)
    , radius_(radius)
    , label_(centredLabel(this, 15))
{
}

void OutlineBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 160), 1));
    p.setBrush(Qt::white);
    // The half-point inset puts the centre of the 1-wide outline inside the widget, so no side of
    // it is clipped. A radius of 0 gives square corners.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

void OutlineBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Leaves 2 at each side so that the text stays off the outline.
    label_->setGeometry(rect().adjusted(2, 0, -2, 0));
}

// --- RowTable ---------------------------------------------------------------

RowTable::RowTable(QWidget *parent)
    : QScrollArea(parent)
    , content_(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content keeps the size that reloadData() and resizeEvent() give it; the scroll area must
    // not stretch it to the viewport.
    setWidgetResizable(false);
    // The scroll area takes ownership of content_, which was made without a parent.
    setWidget(content_);
    viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns the content's background filling on. With both
    // backgrounds off, whatever lies behind the table shows through.
    content_->setAutoFillBackground(false);
}

// Holds one cell: a press that no button in the cell took lands here, and
// its release inside the row taps the row.
class RowTable::RowHost : public QWidget {
public:
    RowHost(QWidget *parent, RowTable *table, int row)
        : QWidget(parent)
        , table_(table)
        , row_(row)
    {
    }

protected:
    // Accepting the press keeps it from passing on to the widgets behind the row and makes the
    // matching release come here.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A pointer dragged out of the row before the release cancels the tap.
        if (rect().contains(event->position().toPoint()))
            emit table_->rowTapped(row_);
    }
    void resizeEvent(QResizeEvent *) override
    {
        // Only direct children are stretched, so the widgets inside a cell keep the places their
        // cell gave them.
        for (QWidget *cell : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            cell->setGeometry(rect());
    }

private:
    RowTable *table_;
    int row_;
};

QWidget *RowTable::rowAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    const auto cells = rows_[size_t(row)]->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // The cell is the host's first direct child, which relies on the data source using the parent
    // it was given. A row for which it made no widget gives null.
    return cells.isEmpty() ? nullptr : cells.first();
}

void RowTable::reloadData()
{
    // Deleting a host deletes its cell too, so pointers obtained earlier from rowAt() are invalid
    // after a reload.
    for (QWidget *row : rows_)
        delete row;
    rows_.clear();
    // A missing callback or a negative count gives an empty table.
    const int n = numberOfRows ? std::max(0, numberOfRows()) : 0;
    const double h = rowHeight ? rowHeight() : 50;
    const double w = viewport()->width();
    // The content's height sets the scroll range: 3 rows of 50 make it 150.
    content_->resize(int(w), int(n * h));
    for (int i = 0; i < n && cellForRow; ++i) {
        auto *host = new RowHost(content_, this, i);
        host->setGeometry(QRectF(0, i * h, w, h).toRect());
        // The cell's frame is relative to its host, so it starts at 0, 0 in every row.
        QWidget *cell = cellForRow(i, host, QRectF(0, 0, w, h));
        // The host's frame was rounded to whole pixels; the cell takes that size in place of the
        // fractional one it was offered.
        if (cell)
            cell->setGeometry(host->rect());
        // A child added to a parent that is already visible stays hidden until it is shown, as
        // happens on a reload while the table is on screen.
        host->show();
        rows_.push_back(host);
    }
}

void RowTable::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // The row height is asked for again, but the rows are not: the existing hosts are moved and
    // resized, and each then fits its cell in its own resizeEvent().
    const double h = rowHeight ? rowHeight() : 50;
    content_->resize(viewport()->width(), int(rows_.size() * h));
    for (size_t i = 0; i < rows_.size(); ++i)
        rows_[i]->setGeometry(QRectF(0, double(i) * h, viewport()->width(), h).toRect());
}

// --- UIDropDownSelectButton ------------------------------------------------------

UIDropDownSelectButton::UIDropDownSelectButton(QWidget *parent)
    : UIButton(parent)
{
    titleLabel()->setAdjustsFontSizeToFitWidth(true);
    titleLabel()->setMinimumScaleFactor(0.5);
    titleLabel()->setTextAlignment(Qt::AlignCenter);
}

void UIDropDownSelectButton::layoutSubviews()
{
    // Runs first so that the image and title frames set below are the ones that remain.
    UIButton::layoutSubviews();
    const double w = width();
    const double h = height();
    // At 120 x 40 the side is 36: the image starts at (84, 2) and the title covers 5 to 84. On a
    // button too narrow for both, the title's width stops at 0.
    const double side = w < 0.9 * h ? 0.9 * w : 0.9 * h;
    setImageFrame(QRectF(w - side, (h - side) / 2, side, side));
    setTitleFrame(QRectF(5, 0, std::max(0.0, w - side - 5), h));
}

// --- AlarmDeviceTableViewCell -----------------------------------------------------

AlarmDeviceTableViewCell::AlarmDeviceTableViewCell(QWidget *parent)
    : QWidget(parent)
    , container_(new QWidget(this))
    , idBox_(new OutlineBox(container_, 17.5))
    , addressBox_(new OutlineBox(container_))
    , nameBox_(new OutlineBox(container_))
    , ivFlag_(new UIImageView(container_))
    , lblAddNotice_(centredLabel(container_, 17))
{
    setObjectName(QStringLiteral("AlarmDeviceTableViewCell"));
    idBox_->label()->setObjectName(QStringLiteral("lblID"));
    addressBox_->label()->setObjectName(QStringLiteral("lblAddress"));
    nameBox_->label()->setObjectName(QStringLiteral("lblName"));
    lblAddNotice_->setObjectName(QStringLiteral("lblAddNotice"));
    // Replaces the dark colour that centredLabel() gave the notice.
    lblAddNotice_->setTextColor(QColor(0, 129, 226));
    setImageNamed(ivFlag_, QStringLiteral("btn_go_normal.png"));
    ivFlag_->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
}

UILabel *AlarmDeviceTableViewCell::lblID() const { return idBox_->label(); }
UILabel *AlarmDeviceTableViewCell::lblAddress() const { return addressBox_->label(); }
UILabel *AlarmDeviceTableViewCell::lblName() const { return nameBox_->label(); }

void AlarmDeviceTableViewCell::initInterface(const QRectF &frame)
{
    // The parts inside are placed by resizeEvent(), which follows from the new size.
    setGeometry(frame.toRect());
}

// Shows either the sensor's parts or the add notice. Both groups are switched on each call, so one
// cell can change between the two kinds of row.
void AlarmDeviceTableViewCell::setAlarmDevice(const std::optional<AlarmDevice> &device)
{
    const bool sensor = device.has_value();
    lblAddNotice_->setVisible(!sensor);
    for (QWidget *part : { static_cast<QWidget *>(idBox_), static_cast<QWidget *>(addressBox_),
             static_cast<QWidget *>(nameBox_), static_cast<QWidget *>(ivFlag_) })
        part->setVisible(sensor);
    if (!sensor) {
        lblAddNotice_->setText(L("btnAddAlarmDevice"));
        return;
    }
    // From here on the record is known to exist, which makes reading through device valid.
    lblID()->setText(QString::number(device->nIndex));
    lblAddress()->setText(QString::number(device->nAddress));
    lblName()->setText(QString::fromStdString(textOf(device->strName)));
}

void AlarmDeviceTableViewCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const double w = width();
    const double h = height();
    // The 4 left free at the top separates the row from the one above. The parts are children of
    // the container, so they are centred on its height: in a row of 54 it is 50 high and mid is
    // 25.
    container_->setGeometry(QRectF(0, 4, w, h - 4).toRect());
    const double ch = h - 4;
    const double mid = ch / 2;
    // A 35 square with the corner radius of 17.5 set in the constructor appears as a circle.
    idBox_->setGeometry(QRectF(8, mid - 17.5, 35, 35).toRect());
    addressBox_->setGeometry(QRectF(50, mid - 20, 80, 40).toRect());
    ivFlag_->setGeometry(QRectF(w - 38, mid - 15, 30, 30).toRect());
    // The name takes what is left, with 6 free on both sides: at width 320 it covers 136 to 276
    // and the arrow starts at 282.
    nameBox_->setGeometry(QRectF(136, mid - 20, std::max(0.0, w - 38 - 6 - 136), 40).toRect());
    lblAddNotice_->setGeometry(QRectF(0, 0, w, ch).toRect());
}

// --- AlarmDeviceNewTableViewCell -------------------------------------------------

AlarmDeviceNewTableViewCell::AlarmDeviceNewTableViewCell(QWidget *parent)
    : QWidget(parent)
    , container_(new QWidget(this))
    , line_(new QWidget(container_))
    , idBox_(new OutlineBox(container_, 17.5))
    , addressBox_(new OutlineBox(container_))
    , btnConfig_(new UIButton(container_))
{
    setObjectName(QStringLiteral("AlarmDeviceNewTableViewCell"));
    idBox_->label()->setObjectName(QStringLiteral("lblID"));
    addressBox_->label()->setObjectName(QStringLiteral("lblAddress"));
    btnConfig_->setObjectName(QStringLiteral("btnConfig"));
    btnConfig_->setBackgroundColor(QColor(0, 129, 226));
    btnConfig_->setTitleColor(Qt::white);
    // Used once setAlarmDevice() disables the button for a sensor already on the camera.
    btnConfig_->setTitleColor(QColor(230, 230, 230), UIButton::State::Disabled);
    btnConfig_->setCornerRadius(4);
    // A plain child widget paints no background of its own until this is on; it then fills itself
    // with the palette's Window colour, set below.
    line_->setAutoFillBackground(true);
    QPalette p = line_->palette();
    p.setColor(QPalette::Window, AppColor::borderGrayColor());
    line_->setPalette(p);
}

UILabel *AlarmDeviceNewTableViewCell::lblID() const { return idBox_->label(); }
UILabel *AlarmDeviceNewTableViewCell::lblAddress() const { return addressBox_->label(); }

void AlarmDeviceNewTableViewCell::initInterface(const QRectF &frame)
{
    setGeometry(frame.toRect());
}

void AlarmDeviceNewTableViewCell::setAlarmDevice(const AlarmDevice &device)
{
    lblID()->setText(QString::number(device.nIndex));
    lblAddress()->setText(QString::number(device.nAddress));
    // A sensor the camera has already carries its id.
    const bool onCamera = device.nID >= 0;
    // Caption, enabled state and colour follow the same test: an nID of 0 or more gives a grey,
    // disabled "btnAdded", and -1 gives a blue "btnConfig" that can be pressed. All three are set
    // every time, so an earlier sensor leaves nothing behind.
    btnConfig_->setTitle(L(onCamera ? "btnAdded" : "btnConfig"));
    btnConfig_->setEnabled(!onCamera);
    btnConfig_->setBackgroundColor(onCamera ? AppColor::deepGrayColor() : QColor(0, 129, 226));
}

void AlarmDeviceNewTableViewCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // This is the container's width, 5 less at each side, and the parts below are measured within
    // it. At 320 the button covers 237 to 317 and the address box 45 to 229, 8 short of it.
    const double w = width() - 10;
    const double h = height();
    container_->setGeometry(QRectF(5, 0, w, h).toRect());
    line_->setGeometry(QRectF(0, h - 1, w, 1).toRect());
    idBox_->setGeometry(QRectF(3, h / 2 - 17.5, 35, 35).toRect());
    btnConfig_->setGeometry(QRectF(w - 83, h / 2 - 15, 80, 30).toRect());
    addressBox_->setGeometry(QRectF(45, h / 2 - 20, std::max(0.0, w - 83 - 8 - 45), 40).toRect());
}

// --- SelectItemTableViewCell -----------------------------------------------------

SelectItemTableViewCell::SelectItemTableViewCell(QWidget *parent)
    : QWidget(parent)
    , lblTitle_(new UILabel(this))
    , ivCheck_(new UIImageView(this))
{
    setObjectName(QStringLiteral("SelectItemTableViewCell"));
    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    lblTitle_->setFont(systemFontOfSize(15));
    lblTitle_->setAdjustsFontSizeToFitWidth(true);
    lblTitle_->setMinimumScaleFactor(0.5);
    ivCheck_->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
    setAttribute(Qt::WA_StyledBackground, false);
}

void SelectItemTableViewCell::initInterface(const QRectF &frame, int style)
{
    // The style is stored first because both resizeEvent() and setOn() choose by it.
    style_ = style;
    setGeometry(frame.toRect());
    // Applies the present state again, since its picture and title colour depend on the style.
    setOn(on_);
}

void SelectItemTableViewCell::setOn(bool on)
{
    on_ = on;
    // Styles 1 and 2 show the state by picture and title colour. In other styles a picture is used
    // only for off; on removes it, and paintEvent() fills the row in blue instead.
    if (style_ == 1 || style_ == 2) {
        setImageNamed(ivCheck_, on ? QStringLiteral("btn_setting_checked.png") : QStringLiteral("btn_setting_uncheck.png"));
        lblTitle_->setTextColor(on ? kCheckedBlue : AppColor::darkBlackColor());
    } else if (!on) {
        setImageNamed(ivCheck_, QStringLiteral("btn_setting_uncheck.png"));
    } else {
        ivCheck_->setImage({});
        // Emptied together with the image so that the two agree.
        ivCheck_->setProperty("imageName", QString());
    }
    // The blue fill is painted by this widget itself, so changing the children alone would not
    // redraw it.
    update();
}

void SelectItemTableViewCell::setOn(bool on, const QString &title)
{
    lblTitle_->setText(title);
    setOn(on);
}

void SelectItemTableViewCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const double w = width();
    const double h = height();
    // The mark is a square of at most 40, smaller in a lower row. For 320 x 50, style 2 puts it at
    // 275 to 315 with the title at 10 to 270; style 1 puts it at 5 to 45 with the title at 50 to
    // 315.
    const double side = std::min(40.0, h);
    if (style_ == 2) {
        ivCheck_->setGeometry(QRectF(w - side - 5, (h - side) / 2, side, side).toRect());
        lblTitle_->setGeometry(QRectF(10, 0, std::max(0.0, w - side - 20), h).toRect());
    } else if (style_ == 1) {
        ivCheck_->setGeometry(QRectF(5, (h - side) / 2, side, side).toRect());
        lblTitle_->setGeometry(QRectF(side + 10, 0, std::max(0.0, w - side - 15), h).toRect());
    } else {
        // Mark and title both cover the whole row here, one over the other.
        ivCheck_->setGeometry(rect());
        lblTitle_->setGeometry(rect());
    }
}

void SelectItemTableViewCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // Must use the same style test as setOn(), which shows no picture in just this case.
    if (style_ != 1 && style_ != 2 && on_) {
        p.fillRect(rect(), kCheckedBlue);
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    p.setPen(AppColor::borderGrayColor());
    // Drawn last so that the separator stays visible along the bottom of a blue row too.
    p.drawLine(0, height() - 1, width(), height() - 1);
}
