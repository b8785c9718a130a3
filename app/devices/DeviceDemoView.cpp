/*
 * Builds the demo page and keeps its tiles in step with the records and the page width. A reload
 * throws away the old rows, makes one tile per record in pairs, and then shares its last step with
 * a resize: placing the tiles from the table's current width. Rows and tiles are held in two
 * parallel lists in record order, and a tile's click is passed to the owner's callback together
 * with the tile.
 */
#include "app/devices/DeviceDemoView.h"

#include "app/widgets/ActivityIndicatorView.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"

#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

DeviceDemoItem::DeviceDemoItem(QWidget *parent)
    : UIButton(parent)
{
    setObjectName(QStringLiteral("DeviceDemoItem"));
    setFocusPolicy(Qt::NoFocus);
    setBackgroundColor(Qt::white);
    setTitleColor(QColor(0, 129, 226));
    titleLabel()->setTextAlignment(Qt::AlignCenter);
    titleLabel()->setAdjustsFontSizeToFitWidth(true);
    imageView()->setContentMode(UIImageView::ContentMode::ScaleAspectFit);
}

// A null device is stored but leaves the title and picture as they were.
void DeviceDemoItem::setDevice(const std::shared_ptr<WQDevice> &device)
{
    device_ = device;
    if (!device_)
        return;
    const QString name = QString::fromStdString(textOf(device_->strName));
    setTitle(name.isEmpty() ? QString::number(device_->NDevID()) : name);
    if (device_->imageFace && !device_->imageFace->isNull()) {
        setImage(*device_->imageFace);
        // The property is cleared so that it does not go on naming a bundled picture while the
        // device's own is shown.
        setProperty("imageName", QString());
    } else {
        setImageNamed(this, QStringLiteral("deviceFace.png"));
    }
}

// The base class lays out first, so that these frames are the ones that stay. A tile 170 points
// high gives 136 to the picture and 34 to the name.
void DeviceDemoItem::layoutSubviews()
{
    UIButton::layoutSubviews();
    const double w = width(), h = height();
    setImageFrame(QRectF(0, 0, w, h * 4 / 5));
    setTitleFrame(QRectF(0, h * 4 / 5, w, h / 5));
}

DeviceDemoView::DeviceDemoView(QWidget *parent)
    : QWidget(parent)
    , top_(makeTitleBar(this))
{
    setObjectName(QStringLiteral("vDeviceDemoView"));
    fillBackground(this, QColor(240, 240, 240));
    top_.bar->setObjectName(QStringLiteral("vDeviceDemoTopView"));
    top_.title->setObjectName(QStringLiteral("lblDeviceDemoTitle"));
    btnDemoBack_ = new UIButton(top_.bar);
    btnDemoBack_->setObjectName(QStringLiteral("btnDemoBack"));
    setImageNamed(btnDemoBack_, QStringLiteral("btnBackNormal"));
    setImageNamed(btnDemoBack_, QStringLiteral("btnBackPressed"), UIButton::State::Highlighted);
    btnDemoFresh_ = new UIButton(top_.bar);
    btnDemoFresh_->setObjectName(QStringLiteral("btnDemoFresh"));
    btnDemoFresh_->setTitleColor(Qt::white);
    QFont font = btnDemoFresh_->titleLabel()->font();
    font.setPixelSize(15);
    btnDemoFresh_->titleLabel()->setFont(font);
    btnDemoFresh_->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    avFreshDemo_ = new ActivityIndicatorView(ActivityIndicatorView::Style::White, top_.bar);
    avFreshDemo_->setObjectName(QStringLiteral("avFreshDemo"));
    // Stopping the spinner does not hide it, and nothing in this class shows or hides it.
    avFreshDemo_->setHidesWhenStopped(false);

    tvDemoListView_ = new QScrollArea(this);
    tvDemoListView_->setObjectName(QStringLiteral("tvDemoListView"));
    tvDemoListView_->setFrameShape(QFrame::NoFrame);
    // No scroll bars, as on the phone: the items fill the table's width.
    tvDemoListView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tvDemoListView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tvDemoListView_->setWidgetResizable(true);
    content_ = new QWidget;
    fillBackground(content_, QColor(240, 240, 240));
    rowsLayout_ = new QVBoxLayout(content_);
    rowsLayout_->setContentsMargins(0, kSectionHeaderHeight, 0, 0);
    rowsLayout_->setSpacing(kSectionHeaderHeight);
    // The stretch takes up spare height, so a few rows stay at the top instead of spreading down
    // the page. It must remain the last item of the layout.
    rowsLayout_->addStretch(1);
    tvDemoListView_->setWidget(content_);
}

// A table 375 wide gives (375 - 30) / 2 = 172. The point lost in the division goes to the gap
// between the two tiles, which is then 11. Below 30 the result is held at 0.
int DeviceDemoView::rowHeight() const
{
    // Two square tiles a row with the same gap round each of them as
    // between the rows: at the screen's edges too, not only between them.
    return std::max(0, (tvDemoListView_->width() - 3 * kSectionHeaderHeight) / 2);
}

void DeviceDemoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTitleBar(top_, btnDemoBack_, width());
    // The refresh button and its spinner share the right end of the bar.
    const int buttonWidth = 64, margin = 6;
    btnDemoFresh_->setGeometry(width() - buttonWidth - margin, 0, buttonWidth, kTopHeight);
    const QSize spin = avFreshDemo_->size();
    // Centres the spinner on the button: at width 320 the button spans 250 to 314, and a spinner
    // 20 wide starts at 272, both with their middle at 282.
    avFreshDemo_->move(width() - margin - (buttonWidth + spin.width()) / 2, (kTopHeight - spin.height()) / 2);
    // The table gets its size before layoutRows, which reads the table's width.
    tvDemoListView_->setGeometry(0, kTopHeight, width(), std::max(0, height() - kTopHeight));
    layoutRows();
}

void DeviceDemoView::reloadData(const std::vector<std::shared_ptr<WQDevice>> &devices)
{
    for (QWidget *row : rows_) {
        rowsLayout_->removeWidget(row);
        row->hide();
        // Deletion waits for the event loop because a reload may be started from the click of a
        // tile in one of these rows. Until then the row is hidden, as leaving the layout does not
        // take it off the screen. Pointers to the old tiles must not be kept past a reload.
        row->deleteLater();
    }
    rows_.clear();
    items_.clear();
    // Five records make three rows, the last with a single tile at the left.
    for (size_t i = 0; i < devices.size(); i += 2) {
        auto *row = new QWidget(content_);
        row->setObjectName(QStringLiteral("demoRow"));
        for (size_t j = i; j < std::min(devices.size(), i + 2); ++j) {
            auto *item = new DeviceDemoItem(row);
            item->setDevice(devices[j]);
            // The callback is looked up at the click, so it may be set or replaced after the rows
            // are built.
            connect(item, &QAbstractButton::clicked, this, [this, item] {
                if (onItem)
                    onItem(item);
            });
            items_.push_back(item);
        }
        rows_.push_back(row);
        // The index counts the rows already placed, which puts the new one after them and before
        // the stretch.
        rowsLayout_->insertWidget(static_cast<int>(rows_.size()) - 1, row);
        // A widget added to a parent that is already visible stays hidden until it is shown.
        row->show();
    }
    layoutRows();
}

void DeviceDemoView::layoutRows()
{
    const int h = rowHeight();
    const int w = tvDemoListView_->width();
    size_t item = 0;
    for (QWidget *row : rows_) {
        row->setFixedHeight(h);
        // The row's children only tell how many tiles it holds; the tiles themselves are taken
        // from items_, which runs on from row to row in the same order.
        const QList<DeviceDemoItem *> pair = row->findChildren<DeviceDemoItem *>(Qt::FindDirectChildrenOnly);
        for (int k = 0; k < pair.size() && item < items_.size(); ++k, ++item)
            items_[item]->setGeometry(k == 0 ? kSectionHeaderHeight : w - kSectionHeaderHeight - h, 0, h, h);
    }
    // The table's content is as tall as its rows at once, not only after
    // the scroll area's next layout pass: until then a page taller than the
    // table shows its rows squeezed together and the last one cut off.
    const int rows = static_cast<int>(rows_.size());
    // Three rows of 145 need 10 + 3 * 155 = 475 points.
    content_->setMinimumHeight(kSectionHeaderHeight + rows * (h + kSectionHeaderHeight));
    rowsLayout_->activate();
}
