// The cloud recording search form (see CloudFileSearchViewController.h).
#include "app/playback/CloudFileSearchViewController.h"

#include "app/cloud/CLDDatabaseManager.h"
#include "app/playback/CloudFileViewController.h"
#include "app/playback/CloudScreenBar.h"
#include "app/playback/DateButton.h"
#include "app/playback/RecordTypeView.h"
#include "app/screenkit/MainWindow.h"
#include "app/screenkit/Presenter.h"
#include "app/screenkit/ProgressOverlay.h"
#include "app/widgets/DatePickerView.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"

#include "platform/Clock.h"

namespace {

// Collects a day, a start time and an end time for one camera and starts a cloud recording search
// with them. A tap on a row goes through openPicker, which puts a picker on the dimming layer and
// hands a confirmed value to the row's lambda; that stores the value and rewrites the row's text.
// searchButtonPressed packs the stored values into a CloudFileListInfo, blocks the form and leaves
// the exchange, the notices and the result list to CloudFileViewController::search, whose end
// callback unblocks it.
constexpr int kMargin = 20;

QString dayText(const QDateTime &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString timeText(const QDateTime &date)
{
    return date.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

CloudFileSearchViewController *CloudFileSearchViewController::cloudFileSearchViewControllerWithDevice(
    const std::shared_ptr<WQDevice> &device, const CLDService &service)
{
    return new CloudFileSearchViewController(device, service);
}

CloudFileSearchViewController::CloudFileSearchViewController(std::shared_ptr<WQDevice> device, CLDService service)
    : device_(std::move(device)), service_(std::move(service))
{
    setObjectName(QStringLiteral("CloudFileSearchViewController"));
    // Today on the client's clock, the whole day.
    date_ = QDateTime::fromMSecsSinceEpoch(qint64(platform::Clock::now() * 1000.0));
    // Both times take their day from date_ as it is now. Picking another day later changes date_
    // alone, so these two keep the day the form was made on.
    beginTime_ = QDateTime(date_.date(), QTime(0, 0, 0));
    endTime_ = QDateTime(date_.date(), QTime(23, 59, 59));

    fillBackground(this, QColor(240, 240, 240));
    // The form is still hidden, so Qt holds the resize event back until it is shown. resizeEvent
    // and layoutRows can therefore count on the children made below.
    resize(MainWindow::kPortrait);
    const CloudScreenBar bar = makeCloudScreenBar(this, L("cloudFileSearchViewControllerTitle"));
    navigationBar_ = bar.bar;
    title_ = bar.title;
    back_ = bar.back;
    connect(back_, &QAbstractButton::clicked, this, [this] { backItemPressed(); });

    // The box's blocks only change its height: the search's type stays 0.
    QPointer<CloudFileSearchViewController> self(this);
    // Both blocks end in layoutRows, which uses the rows and the search button without a null
    // check, so neither may run before the constructor has made those.
    recordTypeView_ = RecordTypeView::recordTypeViewWithBeginBlock(
        [self] {
            if (self)
                self->layoutRows();
        },
        [self](unsigned) {
            if (self)
                self->layoutRows();
        },
        this);

    dateButton_ = DateButton::dateButtonWithTitle(L("cloudFileSearchViewControllerDate"), dayText(date_), this);
    dateButton_->setObjectName(QStringLiteral("dateButton"));
    beginTimeButton_
        = DateButton::dateButtonWithTitle(L("cloudFileSearchViewControllerBegin"), timeText(beginTime_), this);
    beginTimeButton_->setObjectName(QStringLiteral("beginTimeButton"));
    endTimeButton_ = DateButton::dateButtonWithTitle(L("cloudFileSearchViewControllerEnd"), timeText(endTime_), this);
    endTimeButton_->setObjectName(QStringLiteral("endTimeButton"));
    connect(dateButton_->button(), &QAbstractButton::clicked, this, [this] { dateButtonPressed(); });
    connect(beginTimeButton_->button(), &QAbstractButton::clicked, this, [this] { beginTimeButtonPressed(); });
    connect(endTimeButton_->button(), &QAbstractButton::clicked, this, [this] { endTimeButtonPressed(); });

    // The y of 0 is only provisional; layoutRows places the button under the rows.
    searchButton_ = ViewFactory::mainFactory()->solidButtonWithFrame(
        QRectF(kMargin, 0, MainWindow::kPortrait.width() - 2 * kMargin, kRowHeight),
        L("cloudFileSearchViewControllerSearch"), this);
    searchButton_->setObjectName(QStringLiteral("searchButton"));
    connect(searchButton_, &QAbstractButton::clicked, this, [this] { searchButtonPressed(); });

    backgroundView_ = new QWidget(this);
    backgroundView_->setObjectName(QStringLiteral("backgroundView"));
    backgroundView_->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one widget, so the picker panel placed inside it does not inherit
    // the dimming colour. It must match the object name set above. An alpha of 102 out of 255 is
    // 40 % black.
    backgroundView_->setStyleSheet(QStringLiteral("#backgroundView { background-color: rgba(0, 0, 0, 102); }"));
    backgroundView_->hide();
}

void CloudFileSearchViewController::resizeEvent(QResizeEvent *)
{
    layoutCloudScreenBar({ navigationBar_, title_, back_ }, width());
    backgroundView_->setGeometry(rect());
    if (picker_)
        picker_->setFrame(DatePickerView::panelFrame(QSizeF(size())));
    layoutRows();
}

// Stacks the rows below the 44-point bar. With the box closed (status 0) it sits at y 64, the
// three rows at 134, 204 and 274 and the search button at 354; any other status doubles the box to
// 100 points and moves all of these down by 50.
void CloudFileSearchViewController::layoutRows()
{
    const int rowWidth = width() - 2 * kMargin;
    int y = 44 + kMargin;
    const int boxHeight = recordTypeView_->status() == 0 ? kRowHeight : 2 * kRowHeight;
    recordTypeView_->setGeometry(kMargin, y, rowWidth, boxHeight);
    y += boxHeight + kMargin;
    for (DateButton *row : { dateButton_, beginTimeButton_, endTimeButton_ }) {
        row->setGeometry(kMargin, y, rowWidth, kRowHeight);
        y += kRowHeight + kMargin;
    }
    // y has already moved one margin past the last row. Taking that back and adding 30 leaves a
    // gap of 30 points above the button instead of 20.
    searchButton_->setGeometry(kMargin, y - kMargin + 30, rowWidth, kRowHeight);
}

void CloudFileSearchViewController::backItemPressed()
{
    if (Presenter::isPresented(this))
        Presenter::dismiss(this, true);
}

// The visible dimming layer doubles as the "picker open" flag. pickerType is 0 for the day row and
// 1 for both time rows, and shown is the value the picker is given to start with.
void CloudFileSearchViewController::openPicker(const char *titleKey, unsigned pickerType, const QDateTime &shown,
    std::function<void(const QDateTime &)> taken)
{
    if (backgroundView_->isVisible())
        return; // one at a time
    QPointer<CloudFileSearchViewController> self(this);
    // Either answer takes the dimming layer away; the panel goes by itself.
    auto closeLayer = [self](const QDateTime &) {
        if (!self)
            return;
        self->backgroundView_->hide();
        self->picker_ = nullptr;
    };
    DatePickerView *panel = DatePickerView::datePickerViewWithTitle(L(titleKey), pickerType, shown, closeLayer,
        [self, closeLayer, taken = std::move(taken)](const QDateTime &picked) {
            // The rows' lambdas capture a bare this, so taken may run only while the form is
            // alive. The value is stored before the layer closes; closeLayer then checks the form
            // again for itself.
            if (self)
                taken(picked);
            closeLayer(picked);
        });
    panel->setObjectName(QStringLiteral("datePickerView"));
    // Being a child of the layer, the panel is raised, shown and hidden together with it.
    // setParent hides a widget, hence the explicit show() further down.
    panel->setParent(backgroundView_);
    panel->setCancelbuttonTitle(L("btnCancel"));
    panel->setConfirmButtonTitle(L("btnOK"));
    panel->setFrame(DatePickerView::panelFrame(QSizeF(size())));
    panel->show();
    picker_ = panel;
    backgroundView_->setGeometry(rect());
    backgroundView_->raise();
    backgroundView_->show();
}

void CloudFileSearchViewController::dateButtonPressed()
{
    openPicker("cloudFileSearchViewControllerDate", 0, date_, [this](const QDateTime &picked) {
        date_ = picked;
        dateButton_->setContent(dayText(date_));
    });
}

void CloudFileSearchViewController::beginTimeButtonPressed()
{
    openPicker("cloudFileSearchViewControllerBegin", 1, beginTime_, [this](const QDateTime &picked) {
        beginTime_ = picked;
        beginTimeButton_->setContent(timeText(beginTime_));
    });
}

void CloudFileSearchViewController::endTimeButtonPressed()
{
    openPicker("cloudFileSearchViewControllerEnd", 1, endTime_, [this](const QDateTime &picked) {
        endTime_ = picked;
        endTimeButton_->setContent(timeText(endTime_));
    });
}

// Does nothing while a search runs or when there is no device, which also keeps the dereference of
// device_ below valid.
void CloudFileSearchViewController::searchButtonPressed()
{
    if (searching_ || !device_)
        return;
    searching_ = true;
    // Keeps the mouse away from the form and its children, while searching_ stops calls that reach
    // this method by another way. searchEnded must undo both.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    ProgressOverlay::show();

    CloudFileListInfo info;
    info.record_type = int32_t(type_);
    info.user = CLDDatabaseManager::defaultManager().userInfo();
    info.device = *device_;
    info.date = date_;
    info.start_time = beginTime_;
    info.end_time = endTime_;
    QPointer<CloudFileSearchViewController> self(this);
    // Passing this as the context means that a form that has gone gets neither a list nor a
    // callback. After a failure the callback comes before the delayed notice, so the form takes
    // clicks again while that is still pending.
    CloudFileViewController::search(info, device_, this, [self] {
        if (self)
            self->searchEnded();
    });
}

void CloudFileSearchViewController::searchEnded()
{
    searching_ = false;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}
