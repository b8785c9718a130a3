// The playback tab's form, device picker, type chooser, day and time
// pickers and the device-side search; see RecFileSearchViewController.h.
// The list's downloads are in RecFileSearchViewController_Download.cpp.
#include "app/playback/RecFileSearchViewController.h"

#include "app/screenkit/HelpPages.h"
#include "app/playback/RecFileTableViewCell.h"
#include "app/playback/UIWQPlaybackItemView.h"
#include "app/screenkit/PlayBackDeviceTableViewCell.h"
#include "app/screenkit/PlayDelegate.h"
#include "app/settings/ClientSettings.h"
#include "app/shell/AppDelegate.h"
#include "app/stores/DataBaseManager.h"
#include "app/widgets/ActivityIndicatorView.h"
#include "app/widgets/DatePickerView.h"
#include "app/widgets/GuideToSelect.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/ResultText.h"
#include "app/widgets/Localization.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/UIWQDeviceSelectView.h"
#include "app/widgets/ViewFactory.h"
#include "app/widgets/WebPageView.h"

#include "WQSDK/ResultCodes.h"
#include "WQSDK/connect/LoginHandle.h"
#include "WQSDK/connect/WQDevice.h"
#include "WQSDK/settings/RecordFileHelper.h"
#include "platform/Dispatch.h"
#include "platform/PlatformInfo.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace {

// The colours and sizes here are shared by the form and the list. Both row-height constants are
// multiplied by the number of entries to get a table's content height, and that height decides in
// rowWidth() whether a scroll bar takes part of the width, so rows must be laid out with these
// same values.
const QColor kAccent(0, 129, 226);
const QColor kBackground(240, 240, 240);
const QColor kBorder(210, 210, 210);
constexpr int kRowGap = 20;
constexpr int kRowHeight = 50;
constexpr int kBarHeight = 44;
constexpr int kDeviceRowHeight = 50;
constexpr int kFileRowHeight = 80;

// Qt paints a plain child widget's palette background only when autoFillBackground is on, so both
// settings are needed. The palette is copied, changed and set back, which leaves the widget's
// other colour roles as they were.
void fill(QWidget *w, const QColor &colour)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}

// A white frame with the form's rounded light-grey border.
class FrameView : public QWidget {
public:
    explicit FrameView(QWidget *parent) : QWidget(parent) { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the one-pixel pen on whole pixels: a frame 280 wide is stroked
        // from 0.5 to 279.5, which stays inside the widget instead of being cut off at its edge.
        // The fill comes first so that the border is drawn over it.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.fillPath(shape, Qt::white);
        painter.setPen(QPen(kBorder, 1));
        painter.drawPath(shape);
    }
};

// A table: a scroll area whose rows the screen places itself.
QScrollArea *makeTable(QWidget *parent, const char *name)
{
    auto *table = new QScrollArea(parent);
    table->setObjectName(QString::fromLatin1(name));
    table->setFrameShape(QFrame::NoFrame);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With widgetResizable off the scroll area leaves the content widget's size alone, so whoever
    // fills the table must resize the content to its rows. Without that resize the area has
    // nothing to scroll.
    table->setWidgetResizable(false);
    auto *content = new QWidget;
    table->setWidget(content);
    return table;
}

// The width rows of the table get: its visible part's, less the scroll
// bar's when the rows are taller than the table (rows laid out at the
// table's outer width ran under the bar: "Downloac").
int rowWidth(const QScrollArea *table, int contentHeight)
{
    // The bar is predicted from the content height rather than read from the widget, because the
    // rows are sized before the content is. A table 464 high with six rows of 80 holds 480, so the
    // bar's width is taken off; five rows make 400 and get the full width.
    const int inner = table->width() - 2 * table->frameWidth();
    const bool bar = table->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn
        || (table->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && contentHeight > table->height() - 2 * table->frameWidth());
    return std::max(0, inner - (bar ? table->verticalScrollBar()->sizeHint().width() : 0));
}

// Keeps as many row cells in the table's content as there are entries
// (cells are only added or taken at the end); made() wires a new one.
template <typename Cell, typename Made>
std::vector<Cell *> fitRows(std::vector<Cell *> rows, size_t count, QWidget *content, Made made)
{
    // Deleting a cell also takes it out of the content's child list, so the vector and the
    // children stay in step. Cells that remain are reused with the connections they already have.
    while (rows.size() > count) {
        delete rows.back();
        rows.pop_back();
    }
    while (rows.size() < count) {
        auto *cell = new Cell(content);
        // The callback runs before the cell is pushed, so rows.size() is still the index the new
        // cell is about to get.
        made(cell, int(rows.size()));
        rows.push_back(cell);
    }
    return rows;
}

// The first preferred language begins with "zh-": the form offers the source row.
bool chineseFirst()
{
    const std::vector<std::string> languages = platform::PlatformInfo::preferredLanguages();
    // rfind with start position 0 can match only at the very beginning, which makes it a prefix
    // test: "zh-Hans-CN" passes, "en-US" and a bare "zh" do not. An empty language list counts as
    // not Chinese.
    return !languages.empty() && languages.front().rfind("zh-", 0) == 0;
}

QString twoDigits(int v)
{
    return QString::asprintf("%02d", v);
}

// Limits a time to one day, 0 to 86399 (23:59:59). An invalid QTime reports -1 for its parts, and
// the negative sum that results becomes midnight here.
int32_t clampDay(int32_t seconds)
{
    return std::clamp(seconds, 0, 86399);
}

// Splits seconds since midnight into clock fields. 3725 gives 1 hour, 3725 / 60 % 60 = 2 minutes
// and 5 seconds. The input must already lie within the day, otherwise the hour runs past 23.
void setSeconds(int32_t seconds, int16_t &h, int16_t &m, int16_t &s)
{
    h = int16_t(seconds / 3600);
    m = int16_t(seconds / 60 % 60);
    s = int16_t(seconds % 60);
}

} // namespace

// The search's batches, on the main thread; holds the screen weakly.
class RecFileSearchViewController::SearchReceiver : public RecFileSearchDelegate {
public:
    // The generation is fixed when the search starts and handed back with each batch, so the
    // screen can tell a batch of the current search from a late one of a search that was replaced
    // or closed.
    SearchReceiver(RecFileSearchViewController *screen, int32_t generation) : screen_(screen), generation_(generation)
    {
    }
    void onReceiveFile(int32_t, int32_t, const RecFileList &list) override
    {
        if (screen_)
            screen_->onReceiveFile(generation_, list);
    }

private:
    // A QPointer turns null when the widget is destroyed. The SDK side may hold the receiver
    // longer than the screen lives, and a batch arriving then is dropped.
    QPointer<RecFileSearchViewController> screen_;
    const int32_t generation_;
};

// The widgets are built first because initSearchParam() writes texts and images into both the form
// and the list. The layout is called directly at the end since Qt holds back the resize event of a
// widget that is not yet shown.
RecFileSearchViewController::RecFileSearchViewController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RecFileSearchViewController"));
    fill(this, kBackground);
    date_ = QDateTime::currentDateTime();
    beginTime_ = QDateTime(date_.date(), QTime(0, 0, 0));
    endTime_ = QDateTime(date_.date(), QTime(23, 59, 59));
    QPointer<RecFileSearchViewController> self(this);
    // Posted on any thread: the new login is fetched on a worker.
    handleObserver_ = platform::NotificationCenter::defaultCenter().addObserver(kCamHandleChange, [self](const std::any &) {
        // The hop to the main thread comes before the pointer is tested, so the test and the call
        // happen on the thread that also destroys the widget. Testing on the posting thread would
        // leave a gap in which the screen could go away.
        platform::Dispatch::mainAsync([self] {
            if (self)
                self->ReGetHandle();
        });
    });
    buildForm();
    buildList();
    initSearchParam();
    resize(320, 568 - 60);
    initInterface();
}

RecFileSearchViewController::~RecFileSearchViewController()
{
    // A running search's results find the generation moved on.
    ++*nSearchThreadID_;
    for (auto &[row, downloader] : usingDownloaders_)
        downloader->StopDownLoadRecFile();
    // Ends the subscription made in the constructor. A callback already queued on the main thread
    // still runs, and finds its QPointer null.
    handleObserver_.remove();
}

// Creates the widgets of the search form and wires their clicks, leaving sizes to initInterface()
// and texts to refreshTexts(). Order of creation matters among siblings: Qt stacks a later child
// above an earlier one, so the mask lies over the rows and the device frame over the mask.
void RecFileSearchViewController::buildForm()
{
    vSearchParamView_ = new QScrollArea(this);
    vSearchParamView_->setObjectName(QStringLiteral("vSearchParamView"));
    vSearchParamView_->setFrameShape(QFrame::NoFrame);
    vSearchParamView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vSearchParamView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    form_ = new QWidget;
    fill(form_, kBackground);
    vSearchParamView_->setWidget(form_);

    // The bar stays put above the form, which scrolls under it inside its
    // own area when the open type chooser makes it taller than the screen.
    vTopTitleView_ = new QWidget(this);
    vTopTitleView_->setObjectName(QStringLiteral("vTopTitleView"));
    fill(vTopTitleView_, kAccent);
    lblTitle_ = new UILabel(vTopTitleView_);
    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    lblTitle_->setTextColor(Qt::white);
    lblTitle_->setFont(systemFontOfSize(18));
    lblTitle_->setTextAlignment(Qt::AlignCenter);
    btnWebHelp_ = new UIButton(vTopTitleView_);
    btnWebHelp_->setObjectName(QStringLiteral("btnWebHelp"));
    setImageNamed(btnWebHelp_, QStringLiteral("icon_helpsetting.png"));
    connect(btnWebHelp_, &QAbstractButton::clicked, this, [this] { helpClick(); });
    btnShowFileListView_ = new UIButton(vTopTitleView_);
    btnShowFileListView_->setObjectName(QStringLiteral("btnShowFileListView"));
    btnShowFileListView_->setTitleColor(Qt::white);
    btnShowFileListView_->titleLabel()->setFont(systemFontOfSize(14));
    btnShowFileListView_->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    connect(btnShowFileListView_, &QAbstractButton::clicked, this, [this] { onShowFileListViewClick(); });

    // The mode is captured by value, so one handler serves the day, start and end rows, and the
    // picker learns from it which value it is editing.
    auto row = [this](const char *name, int mode) {
        auto *item = new UIWQPlaybackItemView(form_);
        item->setObjectName(QString::fromLatin1(name));
        connect(item->btnAction(), &QAbstractButton::clicked, this, [this, mode] { showDateTimeSelectView(mode); });
        return item;
    };

    // The type frame: the type row (or the source row) over the chooser.
    typeSelectionBackgroundView_ = new FrameView(form_);
    typeSelectionBackgroundView_->setObjectName(QStringLiteral("typeSelectionBackgroundView"));
    pbtnTypeSelection_ = new UIWQPlaybackItemView(typeSelectionBackgroundView_);
    pbtnTypeSelection_->setObjectName(QStringLiteral("pbtnTypeSelection"));
    connect(pbtnTypeSelection_->btnAction(), &QAbstractButton::clicked, this,
        [this] { onRecTypeSelectClick(); });
    RecordFileTypeView_ = new QWidget(typeSelectionBackgroundView_);
    RecordFileTypeView_->setObjectName(QStringLiteral("RecordFileTypeView"));
    fill(RecordFileTypeView_, kBackground);
    auto source = [this](const char *name) {
        auto *b = new UIButton(RecordFileTypeView_);
        b->setObjectName(QString::fromLatin1(name));
        b->setBackgroundColor(Qt::white);
        b->setCornerRadius(5);
        b->setBorder(1, kBorder);
        b->setTitleColor(Qt::darkGray);
        b->setTitleColor(kAccent, UIButton::State::Selected);
        b->setTitleColor(Qt::gray, UIButton::State::Disabled);
        return b;
    };
    btnSelectCloud_ = source("btnSelectCloud");
    btnSelectLocal_ = source("btnSelectLocal");
    btnSelectLocal_->setSelected(true);
    // The cloud source can be chosen only when the first preferred language is Chinese, the same
    // test that makes the source row visible in initInterface(). Otherwise the local source stays
    // selected and onSearchClick() takes the local path.
    btnSelectCloud_->setEnabled(chineseFirst());
    connect(btnSelectCloud_, &QAbstractButton::clicked, this, [this] { onbtnSselectCloudClick(); });
    connect(btnSelectLocal_, &QAbstractButton::clicked, this, [this] { onRecTypeSelectClick(); });
    vTypeContainer_ = new QWidget(typeSelectionBackgroundView_);
    vTypeContainer_->setObjectName(QStringLiteral("vTypeContainer"));
    // The value passed here ends up in nSearchType_ and from there goes unchanged into
    // getRecordFiles(). The values are 0, 1 and 3, not consecutive, so they cannot double as
    // indexes into the three buttons.
    auto type = [this](const char *name, int value) {
        auto *b = new UIWQImageButton(vTypeContainer_);
        b->setObjectName(QString::fromLatin1(name));
        b->setTitleColor(Qt::black);
        connect(b, &QAbstractButton::clicked, this, [this, value] { onRecTypeClick(value); });
        return b;
    };
    btnSearchTypeAll_ = type("btnSearchTypeAll", 0);
    btnSearchTypeAuto_ = type("btnSearchTypeAuto", 1);
    btnSearchTypeAlarm_ = type("btnSearchTypeAlarm", 3);

    pbtnDateSelection_ = row("pbtnDateSelection", kPickDay);
    pbtnTimeSelection_ = row("pbtnTimeSelection", kPickStart);
    pbtnTimeEndSelection_ = row("pbtnTimeEndSelection", kPickEnd);

    searchButton_ = ViewFactory::mainFactory()->solidButtonWithFrame(QRectF(20, 0, 280, kRowHeight), L("btnSearchFile"), form_);
    searchButton_->setObjectName(QStringLiteral("searchButton"));
    searchButton_->setCornerRadius(25);
    connect(searchButton_, &QAbstractButton::clicked, this, [this] { onSearchClick(); });

    // The mask under the open device picker, then the device frame above it.
    MaskView_ = new QWidget(form_);
    MaskView_->setObjectName(QStringLiteral("MaskView"));
    MaskView_->setAttribute(Qt::WA_StyledBackground);
    MaskView_->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 178);"));
    MaskView_->hide();
    // The same shade over the bar, which lies outside the form.
    barMask_ = new QWidget(vTopTitleView_);
    barMask_->setObjectName(QStringLiteral("barMask"));
    barMask_->setAttribute(Qt::WA_StyledBackground);
    barMask_->setStyleSheet(MaskView_->styleSheet());
    barMask_->hide();
    deviceSelectBackgroundView_ = new FrameView(form_);
    deviceSelectBackgroundView_->setObjectName(QStringLiteral("deviceSelectBackgroundView"));
    dsvDeviceSelect_ = new UIWQDeviceSelectView(deviceSelectBackgroundView_);
    dsvDeviceSelect_->setObjectName(QStringLiteral("dsvDeviceSelect"));
    connect(dsvDeviceSelect_->btnAction(), &QAbstractButton::clicked, this,
        [this] { onShowDeviceSelectView(); });
    tbvServerList_ = makeTable(deviceSelectBackgroundView_, "tbvServerList");
    // The picker's cells are managed by this helper object. A tap reaches selectDevice() with the
    // row number, which is an index into serverList_ at that moment.
    deviceRows_ = std::make_unique<DevicePickerRows>(tbvServerList_->widget(),
        QStringLiteral("PlayBackDeviceTableViewCell"), [this](int row) { selectDevice(row); });
    fill(tbvServerList_->widget(), Qt::white);

    hint_ = new GuideToSelect(form_);
    hint_->setObjectName(QStringLiteral("guideToSelect"));
    hint_->hide();
}

// The result list is a child of this same widget, created after the form and so stacked above it.
// It is shown and hidden as a full-size layer by showRecFileList() and closeFileList(), not opened
// as a page of its own.
void RecFileSearchViewController::buildList()
{
    vRecFileListView_ = new QWidget(this);
    vRecFileListView_->setObjectName(QStringLiteral("vRecFileListView"));
    fill(vRecFileListView_, kBackground);
    vTopToolView_ = new QWidget(vRecFileListView_);
    vTopToolView_->setObjectName(QStringLiteral("vTopToolView"));
    fill(vTopToolView_, kAccent);
    lblRecFileListView_ = new UILabel(vTopToolView_);
    lblRecFileListView_->setObjectName(QStringLiteral("lblRecFileListView"));
    lblRecFileListView_->setTextColor(Qt::white);
    lblRecFileListView_->setFont(systemFontOfSize(18));
    lblRecFileListView_->setTextAlignment(Qt::AlignCenter);
    lblRecFileListView_->setAdjustsFontSizeToFitWidth(true);
    btnCloseFileListView_ = new UIButton(vTopToolView_);
    btnCloseFileListView_->setObjectName(QStringLiteral("btnCloseFileListView"));
    setImageNamed(btnCloseFileListView_, QStringLiteral("btnBackNormal"));
    connect(btnCloseFileListView_, &QAbstractButton::clicked, this, [this] { onHideFileListViewClick(); });
    btnCancelSearch_ = new UIButton(vTopToolView_);
    btnCancelSearch_->setObjectName(QStringLiteral("btnCancelSearch"));
    btnCancelSearch_->setTitleColor(Qt::white);
    btnCancelSearch_->titleLabel()->setFont(systemFontOfSize(15));
    btnCancelSearch_->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    btnCancelSearch_->hide();
    connect(btnCancelSearch_, &QAbstractButton::clicked, this, [this] { onCancelSearchClick(); });
    tbvRecFileListView_ = makeTable(vRecFileListView_, "tbvRecFileListView");
    fill(tbvRecFileListView_->widget(), kBackground);
    avLoadingFilesList_ = new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, vRecFileListView_);
    avLoadingFilesList_->setObjectName(QStringLiteral("avLoadingFilesList"));
    // With this set, starting and stopping the spinner also shows and hides it, so the search code
    // never handles its visibility separately. The stop that follows gives it its hidden initial
    // state.
    avLoadingFilesList_->setHidesWhenStopped(true);
    avLoadingFilesList_->stopAnimating();
    vRecFileListView_->hide();
}

// Sets the search back to today, the default time range and all types. The fields are assigned
// before refreshTexts(), which reads them to fill the rows.
void RecFileSearchViewController::initSearchParam()
{
    const QDate today = QDate::currentDate();
    nYear_ = int16_t(today.year());
    nMonth_ = int16_t(today.month());
    nDay_ = int16_t(today.day());
    range_ = TimeRange {};
    nSearchType_ = 0;
    refreshTexts();
}

// Writes each localised text again from its key and picks the arrow images from the open flags, so
// it can run at any time without closing a chooser or changing a choice. The rows' values are
// redone through onRecTypeSelectChange() and freshDateTimeView().
void RecFileSearchViewController::refreshTexts()
{
    lblTitle_->setText(L("tabPlayback"));
    dsvDeviceSelect_->setTitle(L("lblSelectedDevice"));
    setImageNamed(dsvDeviceSelect_->btnAction(),
        QString::fromLatin1(devicePickerOpen_ ? "btn_pb_close_flag_normal.png" : "btn_pb_drop_flag_normal.png"));
    pbtnTypeSelection_->setTitle(L("lblRecType"));
    setImageNamed(pbtnTypeSelection_->btnAction(),
        QString::fromLatin1(typeChooserOpen_ ? "btn_pb_close_flag_normal.png" : "btn_pb_drop_flag_normal.png"));
    pbtnDateSelection_->setTitle(L("lblSelectedDate"));
    pbtnTimeSelection_->setTitle(L("lblStartTime"));
    pbtnTimeEndSelection_->setTitle(L("lblEndTime"));
    for (UIWQPlaybackItemView *item : { pbtnDateSelection_, pbtnTimeSelection_, pbtnTimeEndSelection_ })
        setImageNamed(item->btnAction(), QStringLiteral("btn_go_normal.png"));
    searchButton_->setTitle(L("btnSearchFile"));
    btnShowFileListView_->setTitle(L("btnShowFileList"));
    btnSearchTypeAll_->setTitle(L("lblAll"));
    btnSearchTypeAuto_->setTitle(L("lblAuto"));
    btnSearchTypeAlarm_->setTitle(L("lblAlarm"));
    btnCancelSearch_->setTitle(L("btnCancel"));
    hint_->setHintText(L("lblChooseDeviceHint"));
    btnSelectCloud_->setTitle(L("cloudRecFile"));
    btnSelectLocal_->setTitle(L("tfCardRecFile"));
    // A cell's tag is the row index given to it by setRecord(). The comparison guards against a
    // cell whose index is beyond the list, and the cast to size_t turns a negative tag into a huge
    // number that fails the same test.
    for (RecFileTableViewCell *cell : fileRows())
        if (size_t(cell->tag()) < recFileList_.size())
            cell->setRecord(*recFileList_[size_t(cell->tag())], cell->tag());
    onRecTypeSelectChange();
    freshDateTimeView();
    setListTitle();
}

void RecFileSearchViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Nothing in the layout has changed then.
    if (event->spontaneous())
        return;
    // The tab controller reloads the device picker when it brings the tab
    // to the front; the page is shown with the tab screen long before.
    initInterface();
}

void RecFileSearchViewController::resizeEvent(QResizeEvent *)
{
    initInterface();
}

// --- layout -----------------------------------------------------------------

void RecFileSearchViewController::initInterface()
{
    // Lays out the whole screen from its current width and height, and can be repeated freely.
    // Fixed pieces are placed first, the rows that move with the type chooser are left to
    // placeFormRows(), and both tables are reloaded at the end because their row widths depend on
    // the table sizes set here.
    const int w = width();
    const int h = height();
    vSearchParamView_->setGeometry(0, kBarHeight, w, std::max(0, h - kBarHeight));
    vTopTitleView_->setGeometry(0, 0, w, kBarHeight);
    barMask_->setGeometry(vTopTitleView_->rect());
    lblTitle_->setGeometry(60, 0, w - 120, 44);
    btnWebHelp_->setGeometry(10, 2, 40, 40);
    btnShowFileListView_->setGeometry(w - 15 - 44, 2, 44, 40);

    const int rowWidth = w - 40;
    const int top = kRowGap;
    // The device frame, closed (an open picker keeps its height).
    const int deviceHeight = devicePickerOpen_ ? deviceSelectBackgroundView_->height() : kRowHeight;
    deviceSelectBackgroundView_->setGeometry(20, top, rowWidth, deviceHeight);
    // The hint is fitted round the closed height of the device row, even while the picker is open.
    hint_->surround(QRect(20, top, rowWidth, kRowHeight));
    dsvDeviceSelect_->setFrame(QRectF(1, 1, rowWidth - 2, kRowHeight - 2));
    tbvServerList_->setGeometry(0, kRowHeight, rowWidth, std::max(0, deviceHeight - kRowHeight));

    // The two header rows share one place in the type frame and exactly one is visible: the cloud
    // and local pair for a Chinese first language, the single type row otherwise. Both are still
    // given geometry, so either can be shown without further layout.
    const bool sourceRow = chineseFirst();
    RecordFileTypeView_->setVisible(sourceRow);
    pbtnTypeSelection_->setVisible(!sourceRow);
    RecordFileTypeView_->setGeometry(0, 0, rowWidth, kRowHeight);
    btnSelectCloud_->setGeometry(0, 0, rowWidth / 2, kRowHeight);
    // The right half takes the remainder, so an odd width leaves no gap: 281 splits into 140 and
    // 141.
    btnSelectLocal_->setGeometry(rowWidth / 2, 0, rowWidth - rowWidth / 2, kRowHeight);
    pbtnTypeSelection_->setFrame(QRectF(1, 1, rowWidth - 2, kRowHeight - 2));
    vTypeContainer_->setGeometry(0, kRowHeight, rowWidth, kRowHeight);
    // Each type as wide as its box and word need (at least a third of the
    // row up to 80), the gaps even: "Alarm" shrank in a third.
    const int bh = 30;
    UIButton *const types[] = { btnSearchTypeAll_, btnSearchTypeAuto_, btnSearchTypeAlarm_ };
    // Where a title begins, right of its box (the box stops growing with
    // the width well below 80).
    const int box = int(std::ceil(UIWQImageButton::frameFor(QSizeF(80, bh)).title.left()));
    int widths[3];
    int used = 0;
    for (int i = 0; i < 3; ++i) {
        // The title's size hint is added to where it starts, so a long translation widens its
        // button beyond the basic width. At a row width of 280 a third is 93, which the limit cuts
        // to 80; a title starting at 30 and 60 wide would raise that to 90.
        widths[i] = std::max(std::min(80, rowWidth / 3), box + types[i]->titleLabel()->sizeHint().width());
        used += widths[i];
    }
    // Three buttons leave four gaps, counting both ends. With widths of 80 in a row of 280, 40 is
    // left over and each gap is 10, putting the buttons at 10, 100 and 190. When the titles use up
    // the row the gap is held at 0 rather than going negative.
    const int gap = std::max(0, (rowWidth - used) / 4);
    int x = gap;
    for (int i = 0; i < 3; ++i) {
        types[i]->setGeometry(x, (kRowHeight - bh) / 2, widths[i], bh);
        x += widths[i] + gap;
    }
    placeFormRows(typeChooserOpen_);

    vRecFileListView_->setGeometry(rect());
    vTopToolView_->setGeometry(0, 0, w, 44);
    btnCloseFileListView_->setGeometry(5, 0, 40, 40);
    btnCancelSearch_->setGeometry(w - 75, 2, 70, 40);
    lblRecFileListView_->setGeometry(50, 0, w - 130, 44);
    tbvRecFileListView_->setGeometry(0, 44, w, std::max(0, h - 44));
    const QSize spinner = avLoadingFilesList_->size();
    avLoadingFilesList_->move((w - spinner.width()) / 2, (h - spinner.height()) / 2);
    // The picker overlay belongs to the window, not to this widget, so it gets no automatic layout
    // from here and is stretched to its parent by hand. The pointer is null when no picker is
    // open.
    if (datetimeSelectView_ && datetimeSelectView_->parentWidget())
        datetimeSelectView_->setGeometry(datetimeSelectView_->parentWidget()->rect());
    reloadDeviceTable();
    reloadFileTable();
}

// Places everything below the device row. On a screen 320 by 508 the type frame is at 90, the
// three rows at 160, 230 and 300 and the button at 370, giving a content height of 440. An open
// chooser adds 50 to each row below it and makes 490, more than the 464 under the bar, so the form
// scrolls.
void RecFileSearchViewController::placeFormRows(bool typeOpen)
{
    const int w = width();
    const int rowWidth = w - 40;
    const int top = kRowGap;
    const int typeY = top + kRowHeight + kRowGap;
    typeSelectionBackgroundView_->setGeometry(20, typeY, rowWidth, typeOpen ? 2 * kRowHeight : kRowHeight);
    vTypeContainer_->setVisible(typeOpen);
    const int shift = typeOpen ? kRowHeight : 0;
    int y = typeY + kRowHeight + kRowGap + shift;
    for (UIWQPlaybackItemView *item : { pbtnDateSelection_, pbtnTimeSelection_, pbtnTimeEndSelection_ }) {
        item->setFrame(QRectF(20, y, rowWidth, kRowHeight));
        y += kRowHeight + kRowGap;
    }
    searchButton_->setGeometry(20, y, rowWidth, kRowHeight);
    const int contentHeight = y + kRowHeight + kRowGap;
    // A form taller than its area scrolls there (the wheel, a drag of the
    // bar-less area); one that fits does not move.
    const int area = vSearchParamView_->height();
    // The form is never shorter than its area, so its background, and the mask sized from it,
    // reach the bottom even when the rows end higher up.
    form_->resize(w, std::max(area, contentHeight));
    vSearchParamView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vSearchParamView_->verticalScrollBar()->setEnabled(contentHeight > area);
    // The button the open chooser pushed down is brought back into sight.
    if (typeOpen)
        vSearchParamView_->ensureWidgetVisible(searchButton_, 0, kRowGap / 2);
    // This has to follow the form's resize, since the mask copies the form's rectangle. An older
    // size would leave a strip unshaded.
    MaskView_->setGeometry(form_->rect());
    if (devicePickerOpen_) {
        // QRect::bottom() is the last row of pixels inside the rectangle, hence the 1 added to get
        // the edge. With the type chooser closed the end-time row ends at 350, so the frame grows
        // from 20 to 350 and the device list gets 330 - 50 = 280.
        const int bottom = pbtnTimeEndSelection_->geometry().bottom() + 1;
        deviceSelectBackgroundView_->setGeometry(20, top, rowWidth, bottom - top);
        tbvServerList_->setGeometry(0, kRowHeight, rowWidth, bottom - top - kRowHeight);
    }
}

// --- device picker ----------------------------------------------------------

void RecFileSearchViewController::updateServerListData()
{
    // Loads the devices again and brings the form into line with the result. The selection comes
    // from the position kept in AppDelegate, which selectDevice() writes back, so the choice is
    // carried over between reloads.
    AppDelegate *app = AppDelegate::shared();
    nServerSelectedIndex_ = app ? app->_nListViewPosition : 0;
    DataBaseManager local;
    serverList_ = devicepicker::loadDevices(app && app->isUserLogin(), &local);
    if (!serverList_.empty()) {
        // The stored position may date from a longer list. It is brought into range before it is
        // used as an index on the next line.
        nServerSelectedIndex_ = devicepicker::clampPosition(nServerSelectedIndex_, serverList_.size());
        dsvDeviceSelect_->setContent(devicepicker::title(*serverList_[size_t(nServerSelectedIndex_)]));
        btnSelectCloud_->setEnabled(chineseFirst());
        searchButton_->setEnabled(true);
        form_->setEnabled(true);
        vTopTitleView_->setEnabled(true);
    } else {
        // With no device there is nothing to search, so the form and the bar are disabled and the
        // recordings of the earlier device are dropped. The selected index keeps its old value
        // here, which is why the search and ReGetHandle() compare it with the list size before
        // using it.
        searchButton_->setEnabled(false);
        form_->setEnabled(false);
        vTopTitleView_->setEnabled(false);
        {
            std::lock_guard<std::mutex> lock(recListLock_);
            recFileList_.clear();
        }
        reloadFileTable();
        setListTitle();
        dsvDeviceSelect_->setContent(QString());
    }
    reloadDeviceTable();
}

// The width is computed from the full height of the list, so the rows make room for a scroll bar
// when the devices do not all fit.
void RecFileSearchViewController::reloadDeviceTable()
{
    deviceRows_->reload(serverList_, nServerSelectedIndex_,
        rowWidth(tbvServerList_, int(serverList_.size()) * kDeviceRowHeight), kDeviceRowHeight);
}

const std::vector<PlayBackDeviceTableViewCell *> &RecFileSearchViewController::deviceRows() const
{
    return deviceRows_->rows();
}

// Works as a toggle: an open picker closes and a closed one opens. In both directions the flag is
// changed before initInterface(), because the layout reads it to choose between the one-row frame
// and the one reaching down over the time rows.
void RecFileSearchViewController::onShowDeviceSelectView()
{
    if (devicePickerOpen_) {
        devicePickerOpen_ = false;
        setImageNamed(dsvDeviceSelect_->btnAction(), QStringLiteral("btn_pb_drop_flag_normal.png"));
        MaskView_->hide();
        barMask_->hide();
        initInterface();
        return;
    }
    devicePickerOpen_ = true;
    MaskView_->show();
    barMask_->show();
    // The mask goes directly beneath the device frame and the frame is then raised to the top. The
    // rows below are shaded and get no clicks, while the device list stays usable.
    MaskView_->stackUnder(deviceSelectBackgroundView_);
    deviceSelectBackgroundView_->raise();
    setImageNamed(dsvDeviceSelect_->btnAction(), QStringLiteral("btn_pb_close_flag_normal.png"));
    initInterface();
}

void RecFileSearchViewController::selectDevice(int row)
{
    if (row < 0 || size_t(row) >= serverList_.size())
        return;
    nServerSelectedIndex_ = row;
    // The choice is stored in the app's shared position as well, where updateServerListData()
    // picks it up at the next reload.
    if (AppDelegate *app = AppDelegate::shared())
        app->_nListViewPosition = row;
    btnSelectLocal_->setSelected(true);
    btnSelectCloud_->setSelected(false);
    dsvDeviceSelect_->setContent(devicepicker::title(*serverList_[size_t(row)]));
    // onShowDeviceSelectView() is a toggle, so calling it without this check would open a closed
    // picker when the device is selected in some other way.
    if (devicePickerOpen_)
        onShowDeviceSelectView();
    reloadDeviceTable();
}

// --- type -------------------------------------------------------------------

void RecFileSearchViewController::onRecTypeClick(int type)
{
    // The type is stored before the refresh, which folds the chooser away and then reads
    // nSearchType_ to mark the button and fill the type row. The type buttons can be clicked only
    // while the chooser is open, so the toggle always closes it here.
    nSearchType_ = type;
    refreshTypeSelectionFrame();
}

// Serves both the plain type row and the local source button. Cloud is deselected first because
// refreshTypeSelectionFrame() will not open the chooser while it is selected.
void RecFileSearchViewController::onRecTypeSelectClick()
{
    btnSelectLocal_->setSelected(true);
    btnSelectCloud_->setSelected(false);
    refreshTypeSelectionFrame();
}

void RecFileSearchViewController::refreshTypeSelectionFrame()
{
    // The chooser opens only if it was closed and the cloud source is not selected; in the other
    // cases it ends up closed. With the local source selected this is a plain toggle.
    typeChooserOpen_ = !(typeChooserOpen_ || btnSelectCloud_->isSelected());
    setImageNamed(pbtnTypeSelection_->btnAction(),
        QString::fromLatin1(typeChooserOpen_ ? "btn_pb_close_flag_normal.png" : "btn_pb_drop_flag_normal.png"));
    placeFormRows(typeChooserOpen_);
    onRecTypeSelectChange();
}

void RecFileSearchViewController::onRecTypeSelectChange()
{
    // A value other than 1 or 3 falls back to 0, all types. This guarantees that one entry of the
    // table below matches, so one button is checked and the type row has a text.
    if (nSearchType_ != 1 && nSearchType_ != 3)
        nSearchType_ = 0;
    const struct {
        UIButton *button;
        int type;
        const char *key;
    } types[] = { { btnSearchTypeAll_, 0, "lblAll" }, { btnSearchTypeAuto_, 1, "lblAuto" },
        { btnSearchTypeAlarm_, 3, "lblAlarm" } };
    for (const auto &t : types) {
        const bool chosen = t.type == nSearchType_;
        setImageNamed(t.button, QString::fromLatin1(chosen ? "btn_signle_checked.png" : "btn_signle_uncheck.png"));
        if (chosen)
            pbtnTypeSelection_->setContent(L(t.key));
    }
}

// --- day and times ----------------------------------------------------------

RecFileSearchViewController::TimeRange RecFileSearchViewController::chooseTime(
    TimeRange r, int mode, int hour, int minute, int second)
{
    // Works on a copy of the range and returns it with the start earlier than the end, whichever
    // of the two was picked. The picked value is kept where possible, and the other end is moved
    // only when there is no room left beside it.
    const int32_t chosen = clampDay(hour * 3600 + minute * 60 + second);
    if (mode == kPickStart) {
        setSeconds(chosen, r.nStartHour, r.nStartMin, r.nStartSec);
        if (r.start() < r.end())
            return r;
        // The start steps back before the end: to the hour before the end's
        // when the hours crossed, else to the minute before the end's.
        const bool crossed = r.nStartHour > r.nEndHour;
        // Only the hour or the minute is lowered; the smaller fields stay as picked. With the end
        // at 08:15:00, a picked 09:40:20 becomes 07:40:20. With the end at 10:05:00, a picked
        // 10:07:30 becomes 10:04:30. An end in hour 0, or at minute 0 of the same hour, leaves
        // nothing to subtract from.
        if (crossed ? r.nEndHour >= 1 : r.nEndMin >= 1) {
            const int32_t start = crossed ? (r.nEndHour - 1) * 3600 + r.nStartMin * 60 + r.nStartSec
                                          : r.nEndHour * 3600 + (r.nEndMin - 1) * 60 + r.nStartSec;
            setSeconds(start, r.nStartHour, r.nStartMin, r.nStartSec);
            return r;
        }
        // No room before the end: the end moves to a minute after the start.
        const int32_t end = std::min(chosen + 60, 86399);
        setSeconds(end, r.nEndHour, r.nEndMin, r.nEndSec);
        // Near midnight the end stops at 23:59:59 and the start has to give way instead. A picked
        // 23:59:30 against an end of 23:00:00 yields an end of 86399 and a start of 86339, which
        // is 23:58:59. Earlier in the day the picked start is unchanged.
        setSeconds(std::min(chosen, end - 60), r.nStartHour, r.nStartMin, r.nStartSec);
        return r;
    }
    setSeconds(chosen, r.nEndHour, r.nEndMin, r.nEndSec);
    if (r.start() < r.end())
        return r;
    // The end steps past the start: to the hour after the start's when the
    // hours crossed, else to the minute after the start's.
    const bool crossed = r.nEndHour < r.nStartHour;
    // The limits 22 and 58 leave room for adding one without leaving the day or the hour. With the
    // start at 09:40:00, a picked 08:15:00 becomes 10:15:00; with the start at 10:07:00, a picked
    // 10:05:30 becomes 10:08:30.
    if (crossed ? r.nStartHour <= 22 : r.nStartMin <= 58) {
        const int32_t end = crossed ? (r.nStartHour + 1) * 3600 + r.nEndMin * 60 + r.nEndSec
                                    : r.nStartHour * 3600 + (r.nStartMin + 1) * 60 + r.nEndSec;
        setSeconds(end, r.nEndHour, r.nEndMin, r.nEndSec);
        return r;
    }
    // No room after the start: the start moves to a minute before the end.
    const int32_t start = std::max(chosen - 60, 0);
    setSeconds(start, r.nStartHour, r.nStartMin, r.nStartSec);
    // Right after midnight the start stops at 0 and the end is pushed up to keep a minute between
    // them. A picked 00:00:20 against a start in hour 23 gives 00:00:00 to 00:01:00.
    setSeconds(std::max(chosen, start + 60), r.nEndHour, r.nEndMin, r.nEndSec);
    return r;
}

QDateTime RecFileSearchViewController::dayAt(int hour, int minute, int second) const
{
    return QDateTime(QDate(nYear_, nMonth_, nDay_), QTime(hour, minute, second));
}

// Opens the picker as a shaded layer over the whole window, with the panel as its child. The mode
// is remembered in a field because the confirm callback delivers only a date and time, and
// confirmDateTime() needs it to know what was being edited.
void RecFileSearchViewController::showDateTimeSelectView(int mode)
{
    nDatetimePickerMode_ = mode;
    QWidget *host = window();
    if (!host)
        return;
    // Only one overlay is kept at a time. The earlier one is removed through the event loop, so
    // this also works when the call comes from one of its own event handlers.
    if (datetimeSelectView_)
        datetimeSelectView_->deleteLater();
    auto *overlay = new QWidget(host);
    overlay->setObjectName(QStringLiteral("datetimeSelectView"));
    overlay->setAttribute(Qt::WA_StyledBackground);
    overlay->setStyleSheet(QStringLiteral("#datetimeSelectView { background-color: rgba(0, 0, 0, 102); }"));
    overlay->setGeometry(host->rect());
    datetimeSelectView_ = overlay;

    QDateTime shown;
    const char *titleKey = "lblSelectedDate";
    unsigned type = 0;
    if (mode == kPickDay) {
        shown = dayAt(0, 0, 0);
    } else {
        type = 1;
        titleKey = mode == kPickStart ? "lblStartTime" : "lblEndTime";
        shown = mode == kPickStart ? dayAt(range_.nStartHour, range_.nStartMin, range_.nStartSec)
                                   : dayAt(range_.nEndHour, range_.nEndMin, range_.nEndSec);
    }
    // Both callbacks can run long after this method has returned, so they hold weak pointers to
    // the screen and the overlay and test them first.
    QPointer<RecFileSearchViewController> self(this);
    QPointer<QWidget> layer(overlay);
    // Used for cancelling and, after the value has been taken over, for confirming. Deleting the
    // overlay removes the panel inside it too, and deleteLater() lets the button's click handler
    // finish first.
    auto close = [layer](const QDateTime &) {
        if (layer)
            layer->deleteLater();
    };
    DatePickerView *panel = DatePickerView::datePickerViewWithTitle(L(titleKey), type, shown, close,
        [self, close](const QDateTime &picked) {
            if (self)
                self->confirmDateTime(picked);
            close(picked);
        });
    panel->setObjectName(QStringLiteral("datetimeContainerView"));
    panel->setParent(overlay);
    panel->setCancelbuttonTitle(L("btnCancel"));
    panel->setConfirmButtonTitle(L("btnOK"));
    panel->setFrame(DatePickerView::panelFrame(QSizeF(host->size())));
    overlay->show();
    overlay->raise();
    panel->show();
}

// Takes over a picked value. Day mode changes only the date fields; the two time modes go through
// chooseTime(), so picking one end may also move the other. An unknown mode returns before
// anything is changed.
void RecFileSearchViewController::confirmDateTime(const QDateTime &picked)
{
    const QTime t = picked.time();
    switch (nDatetimePickerMode_) {
    case kPickDay:
        date_ = picked;
        nYear_ = int16_t(picked.date().year());
        nMonth_ = int16_t(picked.date().month());
        nDay_ = int16_t(picked.date().day());
        break;
    case kPickStart:
    case kPickEnd:
        range_ = chooseTime(range_, nDatetimePickerMode_, t.hour(), t.minute(), t.second());
        break;
    default:
        return;
    }
    // The dates the cloud search reads follow the numeric fields and the day.
    beginTime_ = dayAt(range_.nStartHour, range_.nStartMin, range_.nStartSec);
    endTime_ = dayAt(range_.nEndHour, range_.nEndMin, range_.nEndSec);
    // Both time rows are rewritten, not just the edited one, so that a correction made by
    // chooseTime() is visible to the user.
    freshDateTimeView();
}

// Shows the numeric fields that the local search passes on. Month and day are padded, so month 3
// and day 7 appear as 03-07.
void RecFileSearchViewController::freshDateTimeView()
{
    pbtnDateSelection_->setContent(QString::number(nYear_) + QLatin1Char('-') + twoDigits(nMonth_) + QLatin1Char('-')
        + twoDigits(nDay_));
    auto clock = [](int h, int m, int s) {
        return twoDigits(h) + QLatin1Char(':') + twoDigits(m) + QLatin1Char(':') + twoDigits(s);
    };
    pbtnTimeSelection_->setContent(clock(range_.nStartHour, range_.nStartMin, range_.nStartSec));
    pbtnTimeEndSelection_->setContent(clock(range_.nEndHour, range_.nEndMin, range_.nEndSec));
}

// --- search -----------------------------------------------------------------

void RecFileSearchViewController::onSearchClick()
{
    if (btnSelectCloud_->isSelected())
        searchCloudButtonPressed();
    else
        onSearchLocalFile();
}

// Clears the old results, opens the list page with its spinner and starts a worker that logs in
// and then searches. Results return to the main thread in three steps: loginEnded(), batches
// through onReceiveFile(), and searchEnded(). Each carries the generation taken here and is
// ignored once that number is out of date.
void RecFileSearchViewController::onSearchLocalFile()
{
    tbvRecFileListView_->hide();
    avLoadingFilesList_->startAnimating();
    avLoadingFilesList_->raise();
    {
        std::lock_guard<std::mutex> lock(recListLock_);
        recFileList_.clear();
    }
    reloadFileTable();
    // Raising the counter makes an earlier search stale at once: its queued callbacks fail their
    // comparison, and its worker stops after the login if it has not yet begun to search.
    const int32_t generation = ++*nSearchThreadID_;
    searching_ = true;
    searchCancelled_ = false;
    partial_ = false;
    setListTitle();
    showRecFileList();
    // The list page is already up at this point, so this exit has to undo it. Clearing searching_
    // before closeFileList() keeps that method from cancelling SDK operations for a search that
    // never began.
    if (nServerSelectedIndex_ < 0 || size_t(nServerSelectedIndex_) >= serverList_.size()) {
        // Nothing to search: no spinner left turning over an empty list.
        searching_ = false;
        avLoadingFilesList_->stopAnimating();
        setListTitle();
        showToast(L("noticeSelectDevice"));
        closeFileList();
        return;
    }
    receiver_ = std::make_shared<SearchReceiver>(this, generation);
    std::shared_ptr<WQDevice> device = serverList_[size_t(nServerSelectedIndex_)];
    std::shared_ptr<RecFileSearchDelegate> receiver = receiver_;
    // The form's values are copied on the main thread, so the worker does not read fields the user
    // may be changing, and the whole search uses one consistent set of values.
    const int type = nSearchType_;
    const int16_t y = nYear_, mo = nMonth_, d = nDay_;
    const TimeRange r = range_;
    // The counter is shared by ownership, not reached through the screen, so the worker can still
    // read it after the screen is destroyed. The destructor raises it once more, which ends such a
    // worker after its login.
    std::shared_ptr<std::atomic<int32_t>> current = nSearchThreadID_;
    QPointer<RecFileSearchViewController> self(this);
    platform::Dispatch::globalAsync([=] {
        std::shared_ptr<LoginHandle> handle = RecordFileHelper::getRecordOPHandle(device);
        const bool loggedIn = handle && handle->nResult == ResultCode::LoginSuccess;
        // The login result is reported in both cases, before the search starts: on success the
        // list appears and the handle is kept for playback, on failure the page closes with a
        // message.
        platform::Dispatch::mainAsync([self, generation, handle] {
            if (self)
                self->loginEnded(generation, handle);
        });
        // The counter is checked again because the login can take a while, and the user may have
        // closed the list or started another search in the meantime.
        if (!loggedIn || current->load() != generation)
            return;
        const int32_t result = RecordFileHelper::getRecordFiles(handle, receiver, 0, type, y, mo, d, r.nStartHour,
            r.nStartMin, r.nStartSec, r.nEndHour, r.nEndMin, r.nEndSec);
        // Queued after the search's last batch.
        platform::Dispatch::mainAsync([self, generation, result] {
            if (self)
                self->searchEnded(generation, result);
        });
    });
}

// On success keeps the handle that openRecording() later gives to the player. On failure ends the
// search; a missing handle is reported as a failed connection.
void RecFileSearchViewController::loginEnded(int32_t generation, const std::shared_ptr<LoginHandle> &handle)
{
    if (generation != nSearchThreadID_->load())
        return;
    if (handle && handle->nResult == ResultCode::LoginSuccess) {
        tbvRecFileListView_->show();
        lLoginHandel_ = handle;
        return;
    }
    // Cleared before closeFileList(), which would otherwise take the search for a running one and
    // cancel the SDK's record operations although the worker has already finished.
    searching_ = false;
    avLoadingFilesList_->stopAnimating();
    setListTitle();
    // A search the user cancelled while it logged in ends without a word.
    if (!searchCancelled_)
        showToast(L(resulttext::reasonKey(handle ? handle->nResult : ResultCode::ConnectFailed)));
    closeFileList();
}

void RecFileSearchViewController::onReceiveFile(int32_t generation, const RecFileList &list)
{
    if (generation != nSearchThreadID_->load() || list.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(recListLock_);
        recFileList_.insert(recFileList_.end(), list.begin(), list.end());
    }
    // sortRecList() takes recListLock_ itself, and std::mutex is not recursive, so it has to be
    // called after the block above has released the lock. Sorting before the reload matters
    // because rows are matched to records by index.
    sortRecList();
    reloadFileTable();
}

void RecFileSearchViewController::sortRecList()
{
    std::lock_guard<std::mutex> lock(recListLock_);
    // A stable sort leaves recordings with the same id in the order they arrived, so rows do not
    // swap places when further batches come in.
    std::stable_sort(recFileList_.begin(), recFileList_.end(),
        [](const auto &a, const auto &b) { return a->nFileID < b->nFileID; });
}

// Finishes the search after its last batch. An empty result closes the page, with a message unless
// the user cancelled; a non-empty one stays on show. The SDK's result is compared with the same
// success code as the login.
void RecFileSearchViewController::searchEnded(int32_t generation, int32_t result)
{
    if (generation != nSearchThreadID_->load())
        return;
    searching_ = false;
    sortRecList();
    tbvRecFileListView_->show();
    avLoadingFilesList_->stopAnimating();
    // Cut short by the device or by the user: what came is not the whole day.
    partial_ = !recFileList_.empty() && (searchCancelled_ || result != ResultCode::LoginSuccess);
    setListTitle();
    reloadFileTable();
    if (recFileList_.empty()) {
        if (!searchCancelled_)
            showToast(L("strNoFilesFound"));
        closeFileList();
    }
}

void RecFileSearchViewController::onCancelSearchClick()
{
    if (!searching_)
        return;
    // Set before the SDK is told to stop, and left set until the next search starts. loginEnded()
    // and searchEnded() read it to stay silent, and searchEnded() also uses it to mark the list as
    // partial. The generation is not raised, so what has arrived so far is kept.
    searchCancelled_ = true;
    // Ends the SDK's waits of this search (and its login) at their next
    // check; the worker then reports the end as usual.
    RecordFileHelper::cancelRecordOperations();
}

void RecFileSearchViewController::setListTitle()
{
    // A running search takes precedence over the partial mark, which only has a meaning once the
    // search has ended. The cancel button follows the same flag.
    const char *key = searching_ ? "lblFileListLoading" : partial_ ? "lblFileListPartial" : "lblFileList";
    lblRecFileListView_->setText(L(key));
    btnCancelSearch_->setVisible(searching_);
}

// --- list -------------------------------------------------------------------

void RecFileSearchViewController::showRecFileList()
{
    // Hiding the tab bar here is undone by ShowTabView() in closeFileList(), so the two methods
    // have to be used as a pair. The delegate is optional.
    if (playDelegate_)
        playDelegate_->hideTabView(1003);
    vRecFileListView_->setGeometry(rect());
    vRecFileListView_->show();
    vRecFileListView_->raise();
    avLoadingFilesList_->raise();
    setListTitle();
}

void RecFileSearchViewController::onShowFileListViewClick()
{
    if (recFileList_.empty()) {
        showToast(L("RecListIsNull"), 1000);
        return;
    }
    showRecFileList();
}

void RecFileSearchViewController::onHideFileListViewClick()
{
    // Leaving the list would end the downloads, so with any in progress the user is asked first.
    // The screen may be gone by the time the answer comes, which is why the closure holds a weak
    // pointer.
    if (!usingDownloaders_.empty()) {
        QPointer<RecFileSearchViewController> self(this);
        askBeforeStopping("lblifCancelDownload", [self] {
            if (!self)
                return;
            self->StopAllDownload();
            // All three containers are emptied before the page closes, so no download state
            // belonging to the old rows is left when the list is opened again.
            self->usingDownloaders_.clear();
            self->reuseDownloaders_.clear();
            self->VideoPaths_.clear();
            self->closeFileList();
        });
        return;
    }
    closeFileList();
}

void RecFileSearchViewController::closeFileList()
{
    // A search still running no longer touches the screen; its SDK waits
    // end too, so the device is not kept searching for nobody.
    ++*nSearchThreadID_;
    // This holds only when the list is closed in the middle of a search. loginEnded() and
    // searchEnded() clear the flag before they get here, so finished searches skip the cancel.
    if (searching_) {
        searching_ = false;
        RecordFileHelper::cancelRecordOperations();
    }
    avLoadingFilesList_->stopAnimating();
    setListTitle();
    if (playDelegate_)
        playDelegate_->ShowTabView(1003);
    // The page is only hidden and recFileList_ is kept, so the button in the title bar can open
    // the same results again without a new search.
    vRecFileListView_->hide();
}

// Matches the cells to recFileList_: surplus ones are removed, missing ones are created, and each
// is then given its position and record again. An empty list leaves no cells and a content height
// of 0.
void RecFileSearchViewController::reloadFileTable()
{
    QWidget *content = tbvRecFileListView_->widget();
    const int w = rowWidth(tbvRecFileListView_, int(recFileList_.size()) * kFileRowHeight);
    const std::vector<RecFileTableViewCell *> rows
        = fitRows(fileRows(), recFileList_.size(), content, [this](RecFileTableViewCell *cell, int) {
              // The connections are made once, when the cell is created. The row comes with the
              // signal instead of being captured, so a reused cell reports the index it was last
              // given.
              connect(cell, &RecFileTableViewCell::tapped, this, [this](int row) { openRecording(row); });
              connect(cell, &RecFileTableViewCell::download, this, [this](int row) { DownOneRecfile(row); });
          });
    for (size_t i = 0; i < recFileList_.size(); ++i) {
        rows[i]->initInterface(QRectF(0, double(i) * kFileRowHeight, w, kFileRowHeight));
        rows[i]->setRecord(*recFileList_[i], int(i));
        rows[i]->show();
    }
    content->resize(w, int(recFileList_.size()) * kFileRowHeight);
}

void RecFileSearchViewController::reloadFileRow(const std::shared_ptr<RecFileInfo> &record)
{
    // The search compares shared pointers, so it finds this very record object and not another
    // with equal contents. Sorting may have moved it since, which is why the row is looked up each
    // time.
    const auto it = std::find(recFileList_.begin(), recFileList_.end(), record);
    const std::vector<RecFileTableViewCell *> rows = fileRows();
    const size_t row = size_t(it - recFileList_.begin());
    // A record no longer in the list, for instance after a new search, gives the end iterator and
    // is ignored.
    if (it != recFileList_.end() && row < rows.size())
        rows[row]->setRecord(*record, int(row));
}

// Qt keeps children in the order they were added, so the cell at position i is row i. Raising or
// restacking a cell would change that order and mix up the rows for the methods that index this
// vector.
std::vector<RecFileTableViewCell *> RecFileSearchViewController::fileRows() const
{
    std::vector<RecFileTableViewCell *> rows;
    for (QObject *child : tbvRecFileListView_->widget()->children())
        if (auto *cell = qobject_cast<RecFileTableViewCell *>(child))
            rows.push_back(cell);
    return rows;
}

void RecFileSearchViewController::openRecording(int row)
{
    // Running downloads have to stop before playback. After the user agrees, the method calls
    // itself, so it plays only once usingDownloaders_ is empty, and the row is checked against the
    // list as it is then.
    if (!usingDownloaders_.empty()) {
        QPointer<RecFileSearchViewController> self(this);
        askBeforeStopping("lblCancelDownloadAndPlay", [self, row] {
            if (!self)
                return;
            self->StopAllDownload();
            self->openRecording(row);
        });
        return;
    }
    // Playback needs a logged-in handle, which comes from a successful search or from
    // ReGetHandle(). Without one the tap does nothing.
    if (row < 0 || size_t(row) >= recFileList_.size() || !lLoginHandel_)
        return;
    nFileSelectedIndex_ = row;
    if (playDelegate_)
        playDelegate_->PlayFileDelegateStartPlayWithHandle(recFileList_, row, lLoginHandel_);
}

// --- help and the login's renewal ------------------------------------------

QString RecFileSearchViewController::helpPageUrl(const QString &language, bool systemVersion8OrLater)
{
    // The leading colons select the free function of the same name. Without them lookup would stop
    // at this class's own two-argument member and the call would not compile.
    return ::helpPageUrl(language, systemVersion8OrLater, "/playback.php", "/playbacken.php");
}

void RecFileSearchViewController::helpClick()
{
    const std::vector<std::string> languages = platform::PlatformInfo::preferredLanguages();
    const QString language = languages.empty() ? QString() : QString::fromStdString(languages.front());
    // The help page is created at the first click and reused afterwards. Title, window and address
    // are set every time, so a changed language takes effect.
    if (!webViewhelp_) {
        webViewhelp_ = WebPageView::webPageView();
        webViewhelp_->setObjectName(QStringLiteral("webViewhelp"));
    }
    webViewhelp_->setTitle(L("tabPlayback"));
    webViewhelp_->addToWindow(window());
    webViewhelp_->setUrl(helpPageUrl(language, platform::PlatformInfo::isSystemVersionAtLeast(8)));
}

// Replaces the playback handle after a handle-change notification. It uses the device selected
// when it runs, and does nothing when the index does not fit the device list.
void RecFileSearchViewController::ReGetHandle()
{
    if (nServerSelectedIndex_ < 0 || size_t(nServerSelectedIndex_) >= serverList_.size())
        return;
    std::shared_ptr<WQDevice> device = serverList_[size_t(nServerSelectedIndex_)];
    QPointer<RecFileSearchViewController> self(this);
    platform::Dispatch::globalAsync([self, device] {
        std::shared_ptr<LoginHandle> handle = RecordFileHelper::getRecordOPHandle(device);
        // A failed login leaves the previous handle in place and shows no message, as the user did
        // not ask for this login.
        if (!handle || handle->nResult != ResultCode::LoginSuccess)
            return;
        // The handle is stored on the main thread, where openRecording() and loginEnded() also use
        // it, so the field needs no lock.
        platform::Dispatch::mainAsync([self, handle] {
            if (self)
                self->lLoginHandel_ = handle;
        });
    });
}

// Toasts are placed on the top-level window and not on this widget, so they remain visible when
// the list page is closed right after the call.
void RecFileSearchViewController::showToast(const QString &text, int ms)
{
    ToastView::showToast(window(), text, ToastView::Center, ms);
}
