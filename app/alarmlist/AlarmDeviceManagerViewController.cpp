// The sensor manager's pages, form, pick lists and notices; the operations
// are in AlarmDeviceManagerViewController_Operations.cpp.
#include "app/alarmlist/AlarmDeviceManagerViewController.h"

#include "app/alarmlist/AlarmDeviceCells.h"
#include "app/screenkit/Presenter.h"
#include "app/widgets/ActivityIndicatorView.h"
#include "app/widgets/AppColor.h"
#include "app/widgets/GestureRecognizer.h"
#include "app/widgets/IconTextField.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "app/widgets/WQSelectSwitch.h"

#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>

namespace {

constexpr double kTitleHeight = 44;
constexpr double kRowHeight = 60;
constexpr double kPickRowHeight = 50;
// Applies to both directions: the list unrolls and rolls up again in half a second. hidePickList()
// also uses it as the delay before it takes the overlay away.
constexpr int kPickAnimationMs = 500;
const QColor kTitleBlue(0, 129, 226);

// A plain view painting one colour (with alpha) over its area.
class TintView : public QWidget {
public:
    // With the defaults the view is a plain square-cornered tint without a border, as the pick
    // list backgrounds use it; the two notices pass a radius of 5 and a white border.
    TintView(QWidget *parent, QColor colour, double radius = 0, QColor border = Qt::transparent)
        : QWidget(parent)
        , colour_(colour)
        , radius_(radius)
        , border_(border)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A fully transparent border has alpha 0 and switches the pen off, so no outline is
        // stroked around the fill.
        p.setPen(border_.alpha() ? QPen(border_, 1) : QPen(Qt::NoPen));
        p.setBrush(colour_);
        // The half pixel inset puts the middle of the 1 pixel pen on pixel centres, so the border
        // falls wholly inside the widget and is not cut off at its edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    }

private:
    QColor colour_;
    double radius_;
    QColor border_;
};

UIButton *backButton(QWidget *bar, const char *name)
{
    auto *b = new UIButton(bar);
    b->setObjectName(QLatin1String(name));
    setImageNamed(b, QStringLiteral("btnBackNormal"));
    setImageNamed(b, QStringLiteral("btnBackPressed"), UIButton::State::Highlighted);
    return b;
}

// A page of the screen: its background, the accent title bar with the
// named title and back button, and a table of sensor rows under the bar.
struct Page {
    QWidget *view;
    TitleBar bar;
    UIButton *back;
    RowTable *table;
};

// Builds what the three pages share. Everything hangs in the Qt parent tree below the screen, so
// the returned struct only carries pointers and may be copied and dropped. A null table name gives
// a page without a table, which the form uses.
Page makePage(QWidget *screen, const char *name, const char *title, const char *back, const char *table)
{
    Page p;
    p.view = new QWidget(screen);
    p.view->setObjectName(QLatin1String(name));
    fillBackground(p.view, AppColor::MainViewbackGroundColor());
    p.bar = makeTitleBar(p.view);
    fillBackground(p.bar.bar, kTitleBlue);
    p.bar.title->setObjectName(QLatin1String(title));
    p.back = backButton(p.bar.bar, back);
    // Callers that pass a null name must not touch the table pointer; the row height and the
    // object name are set only when there is a table.
    p.table = table ? new RowTable(p.view) : nullptr;
    if (p.table) {
        p.table->setObjectName(QLatin1String(table));
        p.table->rowHeight = [] { return kRowHeight; };
    }
    return p;
}

// The frame is only a starting size and the title is empty: layoutForm() places the button and
// initInferface() gives it its text.
UIButton *ensureButton(QWidget *parent, const char *name)
{
    auto *b = ViewFactory::mainFactory()->solidButtonWithFrame(QRectF(0, 0, 120, 40), QString(), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// The border is a style sheet value such as "1px solid black", inserted as it stands into the
// field's style.
QLineEdit *formField(QWidget *parent, const char *name, const QString &border)
{
    auto *f = ViewFactory::mainFactory()->textFieldWithFrame(QRectF(0, 0, 100, 40), QImage(), QString(), parent);
    f->setObjectName(QLatin1String(name));
    f->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: %1; padding-left: 4px; }").arg(border));
    return f;
}

} // namespace

// The widgets of one pick list. The button lies in the form's scrolled content while the overlay,
// with background and table inside it, lies over the whole screen. Qt parents own the widgets;
// this struct only points at them.
struct AlarmDeviceManagerViewController::PickParts {
    QWidget *overlay = nullptr; // vAlarmDeviceTypeSelectView, ...
    QWidget *background = nullptr; // imgAlarmDeviceTypeSelectViewBG, ...
    RowTable *table = nullptr; // tbvAlarmDeviceTypeSelectList, ...
    UIDropDownSelectButton *button = nullptr; // ddsbType, ...
    // Animations are started with DeleteWhenStopped and so delete themselves. The guarded pointer
    // turns null when that happens, which lets the next show or hide test it before calling
    // stop().
    QPointer<QPropertyAnimation> animation;
};

AlarmDeviceManagerViewController::AlarmDeviceManagerViewController(QWidget *parent)
    : QWidget(parent)
    , counter_(std::make_shared<OperationCounter>())
{
    setObjectName(QStringLiteral("AlarmDeviceManagerViewController"));
    fillBackground(this, AppColor::MainViewbackGroundColor());
    // Qt holds back the resize event of a widget that is not shown yet, so this does not run
    // layoutPages() before the pages exist. That is also why the constructor calls layoutPages()
    // itself further down.
    resize(320, 568);
    buildListPage();
    buildLearningPage();
    buildFormPage();
    // Must follow buildFormPage(), because the drop-down buttons are children of formContent_. It
    // must also come before initInferface() and layoutPages(), which both reach into the pick
    // lists through parts() and would dereference a null pointer.
    for (PickList l : { PickList::Type, PickList::Level, PickList::Preset })
        buildPickList(l);
    buildNotices();
    initInferface();
    tbvAlarmDeviceList_->hide();
    layoutPages();
    bringToFront(vAlarmDeviceListView_);
}

// The destructor is defined here because the header only declares PickParts and TitleBar, and the
// unique_ptr members need the complete types to delete them.
AlarmDeviceManagerViewController::~AlarmDeviceManagerViewController()
{
    counter_->cancel(); // running exchanges end their waits
}

// --- building ------------------------------------------------------------------

void AlarmDeviceManagerViewController::buildListPage()
{
    const Page page = makePage(this, "vAlarmDeviceListView", "lblListTitle", "btnBack", "tbvAlarmDeviceList");
    vAlarmDeviceListView_ = page.view;
    // Kept on the heap since the header knows TitleBar only by name. The copy holds the same
    // widget pointers as the page's own struct, so layoutPages() can place the bar later.
    listBar_ = std::make_unique<TitleBar>(page.bar);
    btnBack_ = page.back;
    tbvAlarmDeviceList_ = page.table;
    connect(btnBack_, &UIButton::clicked, this, &AlarmDeviceManagerViewController::onBackClick);
    // One row more than there are sensors: with three sensors, rows 0 to 2 show them and row 3 is
    // the add row. The cell builder and the tap handler below draw the same line at the list's
    // size, so the three must change together.
    tbvAlarmDeviceList_->numberOfRows = [this] { return int(alarmDeviceList_.size()) + 1; };
    tbvAlarmDeviceList_->cellForRow = [this](int row, QWidget *parent, const QRectF &frame) {
        auto *cell = new AlarmDeviceTableViewCell(parent);
        cell->initInterface(frame);
        if (row < int(alarmDeviceList_.size())) {
            // The index is written whenever a cell is built, so after a reload it matches the
            // sensor's present place in the list even if sensors were added or removed before it.
            alarmDeviceList_[size_t(row)].nIndex = row;
            cell->setAlarmDevice(alarmDeviceList_[size_t(row)]);
        } else {
            // An empty optional is how the cell is told that it is the add row.
            cell->setAlarmDevice(std::nullopt);
        }
        return cell;
    };
    connect(tbvAlarmDeviceList_, &RowTable::rowTapped, this, [this](int row) {
        if (row < int(alarmDeviceList_.size())) {
            showModifyDeviceView(row);
        } else {
            // The add row opens the learning page first and then starts the search, so the page is
            // already in front when the search begins.
            showAddDeviceView();
            searchAlarmDevice();
        }
    });
}

void AlarmDeviceManagerViewController::buildLearningPage()
{
    const Page page = makePage(this, "vAddDeviceView", "lblAddDeviceListTitle", "btnAddDeviceBack", "tbvNewAlarmDeviceList");
    vAddDeviceView_ = page.view;
    learnBar_ = std::make_unique<TitleBar>(page.bar);
    btnAddDeviceBack_ = page.back;
    tbvNewAlarmDeviceList_ = page.table;
    connect(btnAddDeviceBack_, &UIButton::clicked, this, &AlarmDeviceManagerViewController::onBackToDeviceList);
    // Unlike the sensor list there is no extra row here; an empty result simply gives an empty
    // table.
    tbvNewAlarmDeviceList_->numberOfRows = [this] { return int(newAlarmDeviceList_.size()); };
    tbvNewAlarmDeviceList_->cellForRow = [this](int row, QWidget *parent, const QRectF &frame) {
        auto *cell = new AlarmDeviceNewTableViewCell(parent);
        cell->initInterface(frame);
        newAlarmDeviceList_[size_t(row)].nIndex = row;
        cell->setAlarmDevice(newAlarmDeviceList_[size_t(row)]);
        // The row is captured when the cell is built, so it fits the list only until the list
        // changes. showAddNewDeviceView() checks it against the current size before using it.
        connect(cell->btnConfig(), &UIButton::clicked, this, [this, row] { onAddClick(row); });
        return cell;
    };

    searchActivityView_ = new QWidget(vAddDeviceView_);
    searchActivityView_->setObjectName(QStringLiteral("searchActivityView"));
    // Created before the labels and the spinner, so that as the lowest sibling it is painted
    // behind them. layoutPages() finds it again by this object name, which must therefore stay the
    // same in both places.
    auto *bg = new TintView(searchActivityView_, QColor(0, 0, 0, 170), 5, Qt::white);
    bg->setObjectName(QStringLiteral("ivSearchActivityContainterBG"));
    lblSearchNotice_ = new UILabel(searchActivityView_);
    lblSearchNotice_->setObjectName(QStringLiteral("lblSearchNotice"));
    lblSearchNoticeIndicator_ = new UILabel(searchActivityView_);
    lblSearchNoticeIndicator_->setObjectName(QStringLiteral("lblSearchNoticeIndicator"));
    for (UILabel *l : { lblSearchNotice_, lblSearchNoticeIndicator_ }) {
        l->setTextColor(Qt::white);
        l->setTextAlignment(Qt::AlignCenter);
        l->setFont(systemFontOfSize(15));
        l->setAdjustsFontSizeToFitWidth(true);
        l->setMinimumScaleFactor(0.5);
    }
    searchactivityIndicatorView_ = new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge, searchActivityView_);
    searchActivityView_->hide();
}

void AlarmDeviceManagerViewController::buildFormPage()
{
    const Page page = makePage(this, "vModifyDeviceView", "lblModifyDeviceTitle", "btnModifyDeviceBack", nullptr);
    vModifyDeviceView_ = page.view;
    formBar_ = std::make_unique<TitleBar>(page.bar);
    // A shortcut to the form's title, the one page title that changes at run time: the form is
    // opened under different titles for adding and for modifying.
    lblModifyDeviceTitle_ = formBar_->title;
    btnModifyDeviceBack_ = page.back;
    connect(btnModifyDeviceBack_, &UIButton::clicked, this, &AlarmDeviceManagerViewController::onBackToDeviceList);

    // Only the rows scroll. The three command buttons are children of the page itself and stay in
    // view below the scrolled part.
    scvModifyContainer_ = new QScrollArea(vModifyDeviceView_);
    scvModifyContainer_->setObjectName(QStringLiteral("scvModifyContainer"));
    scvModifyContainer_->setFrameShape(QFrame::NoFrame);
    scvModifyContainer_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    formContent_ = new QWidget;
    fillBackground(formContent_, AppColor::MainViewbackGroundColor());
    // The scroll area takes ownership of the parentless content widget. It does not resize the
    // content by itself, so layoutForm() has to give it a size that covers the rows.
    scvModifyContainer_->setWidget(formContent_);

    auto rowLabel = [this](const char *name) {
        UILabel *l = entryRowLabel(formContent_);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    lblAddresseCode_ = rowLabel("lblAddresseCode");
    tfAddresseCode_ = formField(formContent_, "tfAddresseCode", QStringLiteral("1px solid rgb(211, 211, 211)"));
    // The address is shown but cannot be typed over; both ways of opening the form fill it from
    // the selected sensor.
    tfAddresseCode_->setEnabled(false);
    lblName_ = rowLabel("lblName");
    tfName_ = formField(formContent_, "tfName", QStringLiteral("1px solid black"));
    // Return closes the keyboard; a desktop has no keyboard to make room for.
    connect(tfName_, &QLineEdit::returnPressed, tfName_, &QWidget::clearFocus);
    lblAlarmEnable_ = rowLabel("lblAlarmEnable");
    swAlarmEnable_ = new WQSelectSwitch(formContent_);
    swAlarmEnable_->setObjectName(QStringLiteral("swAlarmEnable"));
    lblType_ = rowLabel("lblType");
    lblLevel_ = rowLabel("lblLevel");
    lblPTZXID_ = rowLabel("lblPTZXID");

    // The buttons share one strip at the bottom. The form shows either the add button alone or the
    // delete and modify pair, depending on which method opened it.
    btnAddEnsure_ = ensureButton(vModifyDeviceView_, "btnAddEnsure");
    btnDeleteEnsure_ = ensureButton(vModifyDeviceView_, "btnDeleteEnsure");
    btnModifyEnsure_ = ensureButton(vModifyDeviceView_, "btnModifyEnsure");
    connect(btnAddEnsure_, &UIButton::clicked, this, &AlarmDeviceManagerViewController::onAddEnsure);
    connect(btnDeleteEnsure_, &UIButton::clicked, this, &AlarmDeviceManagerViewController::onDeleteEnsure);
    connect(btnModifyEnsure_, &UIButton::clicked, this, &AlarmDeviceManagerViewController::onModifyEnsure);
}

void AlarmDeviceManagerViewController::buildPickList(PickList list)
{
    // Indexed by the enum value, as is pick_: Type is 0, Level is 1 and Preset is 2. Reordering
    // the enum without reordering these rows would give the lists each other's names.
    static const char *const names[3][4] = {
        { "ddsbType", "vAlarmDeviceTypeSelectView", "imgAlarmDeviceTypeSelectViewBG", "tbvAlarmDeviceTypeSelectList" },
        { "ddsbLevel", "vAlarmLevelSelectView", "imgAlarmLevelSelectViewBG", "tbvAlarmLevelSelectList" },
        { "ddsbPTZXID", "vPTZXIDSelectView", "imgPTZXIDSelectViewBG", "tbPTZXIDSelectList" },
    };
    const auto *n = names[int(list)];
    auto p = std::make_unique<PickParts>();
    p->button = new UIDropDownSelectButton(formContent_);
    p->button->setObjectName(QLatin1String(n[0]));
    p->button->setTitleColor(AppColor::darkBlackColor());
    p->button->setBackgroundColor(Qt::white);
    p->button->setBorder(0.5, Qt::black);
    setImageNamed(p->button, QStringLiteral("btn_pb_drop_flag_normal.png"));
    setImageNamed(p->button, QStringLiteral("btn_pb_drop_flag_pressed.png"), UIButton::State::Highlighted);
    // Passes the button itself, from which onShowSelectListClick() works out which list to open.
    connect(p->button, &UIButton::clicked, this, [this, button = p->button] { onShowSelectListClick(button); });

    // A child of the screen and not of the form, so it can cover the title bar and the command
    // buttons too and catch a touch outside the table anywhere.
    p->overlay = new QWidget(this);
    p->overlay->setObjectName(QLatin1String(n[1]));
    p->background = new TintView(p->overlay, QColor(0, 0, 0, 60));
    p->background->setObjectName(QLatin1String(n[2]));
    // A touch anywhere on the background closes the list, the choice kept.
    auto *touches = new GestureRecognizer(p->background);
    touches->setTouchesBeganCallback([this, list](const QList<QEventPoint> &, QPointerEvent *) {
        // Put off to the next turn of the event loop, so the list is closed after the touch has
        // been dealt with and not from inside its handler. With this screen as the timer's
        // context, the call is dropped if the screen is gone by then.
        QTimer::singleShot(0, this, [this, list] { hidePickList(list, true); });
    });
    p->table = new RowTable(p->overlay);
    p->table->setObjectName(QLatin1String(n[3]));
    p->table->setStyleSheet(QStringLiteral("QScrollArea { border: 1px solid black; background: white; }"));
    // Asked again on every reload instead of being fixed here, because the preset list grows and
    // shrinks with nPTZXCount_.
    p->table->numberOfRows = [this, list] { return pickRows(list); };
    p->table->rowHeight = [] { return kPickRowHeight; };
    p->table->cellForRow = [this, list](int row, QWidget *parent, const QRectF &frame) {
        auto *cell = new SelectItemTableViewCell(parent);
        cell->initInterface(QRectF(frame.x(), frame.y(), frame.width(), frame.height()), 2);
        cell->setOn(row == choice(list), pickTitle(list, row));
        return cell;
    };
    connect(p->table, &RowTable::rowTapped, this, [this, list](int row) { selectPickRow(list, row); });
    p->overlay->hide();
    // From here on parts() may be called for this list; before this line its slot is null.
    pick_[int(list)] = std::move(p);
}

void AlarmDeviceManagerViewController::buildNotices()
{
    // A child of the screen, so it can lie over whichever page is in front. While shown it takes
    // the clicks meant for the controls beneath it.
    configActivityView_ = new QWidget(this);
    configActivityView_->setObjectName(QStringLiteral("configActivityView"));
    configActivityContainter_ = new TintView(configActivityView_, QColor(0, 0, 0, 190), 5, Qt::white);
    configActivityContainter_->setObjectName(QStringLiteral("configActivityContainter"));
    activityIndicatorView_ = new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge, configActivityContainter_);
    lblConfigNotice_ = new UILabel(configActivityContainter_);
    lblConfigNotice_->setObjectName(QStringLiteral("lblConfigNotice"));
    lblConfigNotice_->setTextColor(Qt::white);
    lblConfigNotice_->setTextAlignment(Qt::AlignCenter);
    lblConfigNotice_->setFont(systemFontOfSize(15));
    lblConfigNotice_->setAdjustsFontSizeToFitWidth(true);
    lblConfigNotice_->setMinimumScaleFactor(0.5);
    configActivityView_->hide();
}

void AlarmDeviceManagerViewController::initInferface()
{
    listBar_->title->setText(L("lblAlarmDeviceList"));
    learnBar_->title->setText(L("lblAddAlarmDeviceTitle"));
    btnDeleteEnsure_->setTitle(L("btnDelete"));
    btnAddEnsure_->setTitle(L("btnAdd"));
    btnModifyEnsure_->setTitle(L("btnModify"));
    lblName_->setText(L("lblAlarmName"));
    lblAddresseCode_->setText(L("lblAddrCode"));
    lblAlarmEnable_->setText(L("lblAlarmEnable"));
    lblPTZXID_->setText(L("lblPTZXLink"));
    lblType_->setText(L("lblAlarmType"));
    lblLevel_->setText(L("lblAlarmLevel"));
    lblSearchNotice_->setText(L("noticeToSetUpAlarmDevice"));
    lblSearchNoticeIndicator_->setText(L("noticeChecking"));
    swAlarmEnable_->setOnText(L("lblOn"));
    swAlarmEnable_->setOffText(L("lblOff"));
    // The switch has to arrange itself anew after its two texts have been replaced.
    swAlarmEnable_->layoutSubviews();
    // The drop-down titles are translated texts as well. They are rebuilt from the current
    // choices, which are not changed by this.
    initDeviceInfoView();
}

// --- layout --------------------------------------------------------------------

void AlarmDeviceManagerViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPages();
}

// Places everything by hand from the current size, without Qt layouts, so it can be run again on
// every resize. The three pages lie on the same rectangle and bringToFront() decides which one is
// seen.
void AlarmDeviceManagerViewController::layoutPages()
{
    const double w = width();
    const double h = height();
    for (QWidget *page : { vAlarmDeviceListView_, vAddDeviceView_, vModifyDeviceView_ })
        page->setGeometry(0, 0, int(w), int(h));
    layoutTitleBar(*listBar_, btnBack_, w);
    layoutTitleBar(*learnBar_, btnAddDeviceBack_, w);
    layoutTitleBar(*formBar_, btnModifyDeviceBack_, w);
    tbvAlarmDeviceList_->setGeometry(QRectF(0, kTitleHeight, w, h - kTitleHeight).toRect());
    tbvNewAlarmDeviceList_->setGeometry(QRectF(0, kTitleHeight, w, h - kTitleHeight).toRect());

    // The searching notice in the middle of the learning page: the request in
    // its upper half, the spinner and "checking" in its lower half.
    const QRectF box((w - 240) / 2, kTitleHeight + (h - kTitleHeight - 140) / 2, 240, 140);
    searchActivityView_->setGeometry(box.toRect());
    searchActivityView_->findChild<QWidget *>(QStringLiteral("ivSearchActivityContainterBG"))
        ->setGeometry(0, 0, int(box.width()), int(box.height()));
    lblSearchNotice_->setGeometry(QRectF(10, 10, box.width() - 20, 50).toRect());
    // Half of the spinner's 37 is 18.5, so taking it from the middle of the box centres the
    // spinner.
    searchactivityIndicatorView_->setGeometry(QRectF(box.width() / 2 - 18.5, 62, 37, 37).toRect());
    lblSearchNoticeIndicator_->setGeometry(QRectF(10, 100, box.width() - 20, 30).toRect());

    // The activity notice covers everything below the list page's title bar.
    configActivityView_->setGeometry(QRectF(0, kTitleHeight, w, h - kTitleHeight).toRect());
    // Relative to configActivityView_, which already starts below the title bar, so kTitleHeight
    // is taken from the height but not added to the top. At 320 by 568 the box is at 60, 207.
    const QRectF notice((w - 200) / 2, (h - kTitleHeight - 110) / 2, 200, 110);
    configActivityContainter_->setGeometry(notice.toRect());
    activityIndicatorView_->setGeometry(QRectF(notice.width() / 2 - 18.5, 15, 37, 37).toRect());
    lblConfigNotice_->setGeometry(QRectF(10, 60, notice.width() - 20, 40).toRect());
    layoutForm();
}

void AlarmDeviceManagerViewController::layoutForm()
{
    const double w = width();
    const double h = height();
    // The 50 kept free at the bottom hold the command buttons: 5 below them, 40 for their height
    // and 5 above. At a height of 568 the rows end at 518 and the buttons start at 523.
    scvModifyContainer_->setGeometry(QRectF(0, kTitleHeight, w, h - kTitleHeight - 50).toRect());
    // The label takes 0.4 and the field 0.5 of the width. At 320 that is 128 and 160, so the
    // fields run from 138 to 298.
    const double labelW = 1.2 * w / 3;
    const double fieldW = 1.5 * w / 3;
    const double fieldX = 10 + labelW;
    double y = 10;
    // Places one label and field pair and moves y on by 48, which is the row's 40 plus a gap of 8.
    auto row = [&](QWidget *label, QWidget *field) {
        label->setGeometry(QRectF(10, y, labelW, 40).toRect());
        field->setGeometry(QRectF(fieldX, y, fieldW, 40).toRect());
        y += 48;
    };
    row(lblAddresseCode_, tfAddresseCode_);
    row(lblName_, tfName_);
    lblAlarmEnable_->setGeometry(QRectF(10, y, labelW, 40).toRect());
    // The switch is 31 high in a row of 40, so 4.5 above it centres it. It is placed through
    // setFrame(), which is why this row does not use the helper.
    swAlarmEnable_->setFrame(QRectF(fieldX, y + 4.5, 80, 31));
    y += 48;
    row(lblType_, parts(PickList::Type).button);
    row(lblLevel_, parts(PickList::Level).button);
    row(lblPTZXID_, parts(PickList::Preset).button);
    // Six rows bring y to 10 + 6 * 48 = 298. The preset row is counted even when hidden; being the
    // last one, it leaves blank space at the end and no hole between rows.
    formContent_->resize(int(w), int(y));

    const double bottom = h - 5 - 40;
    btnAddEnsure_->setGeometry(QRectF((w - 120) / 2, bottom, 120, 40).toRect());
    // Two buttons of 120 with equal gaps left, between and right. At a width of 320 the gap is
    // about 26.7, which puts delete at 26.7 and modify at 173.3.
    const double gap = (w - 240) / 3;
    btnDeleteEnsure_->setGeometry(QRectF(gap, bottom, 120, 40).toRect());
    btnModifyEnsure_->setGeometry(QRectF(2 * gap + 120, bottom, 120, 40).toRect());
}

// --- pages ---------------------------------------------------------------------

void AlarmDeviceManagerViewController::showEvent(QShowEvent *event)
{
    // Showing the screen again returns to the list page, whichever page was in front when it was
    // hidden.
    QWidget::showEvent(event);
    initInferface();
    showAlarmDeviceList();
}

void AlarmDeviceManagerViewController::bringToFront(QWidget *page)
{
    for (QWidget *p : { vAlarmDeviceListView_, vAddDeviceView_, vModifyDeviceView_ })
        p->setVisible(p == page);
    // Raising the page puts it above its siblings, among them an open pick list and the busy
    // notice. These are therefore raised again afterwards, the notice last so that it ends up on
    // top.
    page->raise();
    // The notices and the pick lists lie over the pages.
    for (const auto &p : pick_)
        if (p && p->overlay->isVisible())
            p->overlay->raise();
    if (configActivityView_->isVisible())
        configActivityView_->raise();
}

QWidget *AlarmDeviceManagerViewController::frontPage() const
{
    // isVisible() also asks for visible parents, so the result is null as long as the screen
    // itself is not shown, even though a page has been chosen.
    for (QWidget *p : { vAlarmDeviceListView_, vAddDeviceView_, vModifyDeviceView_ })
        if (p->isVisible())
            return p;
    return nullptr;
}

QWidget *AlarmDeviceManagerViewController::lblPTZXID() const
{
    return lblPTZXID_;
}

void AlarmDeviceManagerViewController::showAlarmDeviceList()
{
    bringToFront(vAlarmDeviceListView_);
}

void AlarmDeviceManagerViewController::showAddDeviceView()
{
    bringToFront(vAddDeviceView_);
}

void AlarmDeviceManagerViewController::showAddNewDeviceView(int row)
{
    // The row comes from a cell that may have been built for an earlier list, so a row outside the
    // current list is ignored.
    if (row < 0 || row >= int(newAlarmDeviceList_.size()))
        return;
    nSelectNewDeviceIndex_ = row;
    const AlarmDevice &d = newAlarmDeviceList_[size_t(row)];
    // A new sensor starts from fixed choices: type row 0 (other), level row 1 (the middle one) and
    // preset row 0 (no link). They have to be set before initDeviceInfoView(), which takes the
    // button titles from them.
    nAlarmType_ = 0;
    nAlarmLevel_ = 1;
    nPTZXID_ = 0;
    tfAddresseCode_->setText(QString::number(d.nAddress));
    tfName_->setText(QString::fromStdString(textOf(d.strName)));
    swAlarmEnable_->setOnWithNoAction(true, true);
    initDeviceInfoView();
    lblModifyDeviceTitle_->setText(L("lblAddAlarmDeviceTitle"));
    btnAddEnsure_->show();
    btnDeleteEnsure_->hide();
    btnModifyEnsure_->hide();
    // A camera that links no presets offers no preset row to fill in.
    lblPTZXID_->setVisible(isPTZXPIR_);
    parts(PickList::Preset).button->setVisible(isPTZXPIR_);
    layoutForm();
    bringToFront(vModifyDeviceView_);
}

void AlarmDeviceManagerViewController::showModifyDeviceView(int row)
{
    if (row < 0 || row >= int(alarmDeviceList_.size()))
        return;
    nSelectDeviceIndex_ = row;
    // Only read here. Edits go to the widgets and to the three choice members, so leaving the form
    // does not alter the listed sensor.
    const AlarmDevice &d = alarmDeviceList_[size_t(row)];
    nAlarmType_ = d.nAlarmType;
    // The sensor counts levels from 1 and the pick list counts rows from 0: a stored level 3
    // selects row 2, the high one.
    nAlarmLevel_ = d.nAlarmLevel - 1;
    // Row 0 of the preset list means no link, so stored presets are moved up by one: -1 becomes
    // row 0 and a stored 4 becomes row 5, shown as point 5.
    nPTZXID_ = d.nPTZXID + 1;
    tfAddresseCode_->setText(QString::number(d.nAddress));
    tfName_->setText(QString::fromStdString(textOf(d.strName)));
    swAlarmEnable_->setOnWithNoAction(d.isAlarmEnable, true);
    initDeviceInfoView();
    lblModifyDeviceTitle_->setText(L("lblModfiyDeviceTitle"));
    btnAddEnsure_->hide();
    btnDeleteEnsure_->show();
    btnModifyEnsure_->show();
    lblPTZXID_->setVisible(isPTZXPIR_);
    parts(PickList::Preset).button->setVisible(isPTZXPIR_);
    layoutForm();
    bringToFront(vModifyDeviceView_);
}

void AlarmDeviceManagerViewController::initDeviceInfoView()
{
    // Titles follow from the choice members alone, so this has to run after every change to them.
    for (PickList l : { PickList::Type, PickList::Level, PickList::Preset })
        parts(l).button->setTitle(pickTitle(l, choice(l)));
}

// --- pick lists ------------------------------------------------------------------

AlarmDeviceManagerViewController::PickParts &AlarmDeviceManagerViewController::parts(PickList list) const
{
    return *pick_[int(list)];
}

RowTable *AlarmDeviceManagerViewController::pickTable(PickList list) const
{
    return parts(list).table;
}

QWidget *AlarmDeviceManagerViewController::pickOverlay(PickList list) const
{
    return parts(list).overlay;
}

QWidget *AlarmDeviceManagerViewController::pickBackground(PickList list) const
{
    return parts(list).background;
}

UIDropDownSelectButton *AlarmDeviceManagerViewController::dropDown(PickList list) const
{
    return parts(list).button;
}

int AlarmDeviceManagerViewController::pickRows(PickList list) const
{
    switch (list) {
    case PickList::Type:
        return kTypeRows;
    case PickList::Level:
        return kLevelRows;
    case PickList::Preset:
        break;
    }
    // The extra row is the unlink row at the top: 16 presets give 17 rows, and a zero or negative
    // count leaves just that row.
    return std::max(0, nPTZXCount_) + 1;
}

int32_t &AlarmDeviceManagerViewController::choice(PickList list)
{
    // Returns a reference to the member itself, so the same method serves for reading the choice
    // and for storing a new one.
    return list == PickList::Type ? nAlarmType_ : list == PickList::Level ? nAlarmLevel_ : nPTZXID_;
}

QString AlarmDeviceManagerViewController::pickTitle(PickList list, int row) const
{
    switch (list) {
    case PickList::Type: {
        static const char *const keys[] = { "lblAlarmDeviceOther", "lblAlarmDeviceAccessCtrl",
            "lblAlarmDeviceSmokeFeeling", "lblAlarmDeviceGas", "lblAlarmDeviceWarmFelling" };
        // A type outside 1 to 4, such as 7, is shown as "other" and does not reach past the end of
        // the key table.
        return L(row >= 1 && row <= 4 ? keys[row] : keys[0]);
    }
    case PickList::Level:
        // A level row other than 1 or 2 falls back to the low title.
        return L(row == 2 ? "lblAlarmLevelH" : row == 1 ? "lblAlarmLevelM" : "lblAlarmLevelL");
    case PickList::Preset:
        break;
    }
    // The number shown is the row, so row 3 reads as point 3 although the sensor stores 2 for it.
    return row <= 0 ? L("lblUnlink") : L("lblPoint") + QString::number(row);
}

void AlarmDeviceManagerViewController::onShowSelectListClick(QObject *sender)
{
    for (PickList l : { PickList::Type, PickList::Level, PickList::Preset })
        if (sender && sender == parts(l).button)
            return showPickList(l, true);
}

void AlarmDeviceManagerViewController::showPickList(PickList list, bool animated)
{
    PickParts &p = parts(list);
    if (p.animation)
        p.animation->stop();
    // Sized at every opening, because layoutPages() does not place the overlays.
    p.overlay->setGeometry(rect());
    p.background->setGeometry(p.overlay->rect());
    p.overlay->show();
    p.overlay->raise();

    // Translates the button's place from the scrolled form into screen coordinates, so the list
    // opens right below it however far the form is scrolled.
    const QRect button(p.button->mapTo(this, QPoint(0, 0)), p.button->size());
    // QRect::bottom() names the last pixel row inside the rectangle, hence the + 1. A button at
    // 100 with a height of 40 has its bottom at 139, and the list starts at 140.
    const double top = button.bottom() + 1;
    const double cap = list == PickList::Type ? 250 : list == PickList::Level ? 150 : 50.0 * std::max(0, nPTZXCount_);
    const double w = std::min(p.overlay->width() / 2.0, 200.0);
    // Leaves 10 pixels free at the lower edge of the screen. A button too close to that edge would
    // give a negative height, which is held at 0.
    const double h = std::max(0.0, std::min(p.overlay->height() - top - 10, cap));
    const QRect full = QRectF(button.left(), top, w, h).toRect();
    // The table gets its final geometry before the reload, so that the cells are built for the
    // full size and not for the collapsed one set below.
    p.table->setGeometry(full);
    p.table->reloadData();
    p.table->setVisible(h > 0);
    if (!animated || !Presenter::animationsEnabled())
        return;
    // No start value is given to the animation, so it begins from the geometry the table has at
    // that moment. Collapsing it to height 0 here is what makes the list unroll downwards.
    p.table->setGeometry(QRect(full.topLeft(), QSize(full.width(), 0)));
    p.animation = new QPropertyAnimation(p.table, "geometry", p.table);
    p.animation->setDuration(kPickAnimationMs);
    p.animation->setEndValue(full);
    p.animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void AlarmDeviceManagerViewController::hidePickList(PickList list, bool animated)
{
    PickParts &p = parts(list);
    if (p.animation)
        p.animation->stop();
    if (!animated || !Presenter::animationsEnabled()) {
        p.overlay->hide();
        return;
    }
    // Starts from the present geometry, so a list closed while still unrolling shrinks from the
    // height it had reached. Position and width stay as they are.
    const QRect from = p.table->geometry();
    p.animation = new QPropertyAnimation(p.table, "geometry", p.table);
    p.animation->setDuration(kPickAnimationMs);
    p.animation->setEndValue(QRect(from.topLeft(), QSize(from.width(), 0)));
    p.animation->start(QAbstractAnimation::DeleteWhenStopped);
    QPointer<QWidget> overlay = p.overlay;
    QTimer::singleShot(kPickAnimationMs, this, [overlay] {
        if (overlay)
            overlay->hide();
    });
}

void AlarmDeviceManagerViewController::selectPickRow(PickList list, int row)
{
    // Checked against the current row count, as the number of presets can differ from the one the
    // table was last loaded with.
    if (row < 0 || row >= pickRows(list))
        return;
    choice(list) = row;
    // Closed without animation, so the form is free again at once. The titles are refreshed
    // afterwards from the choice stored above.
    hidePickList(list, false);
    initDeviceInfoView();
}

// --- notices ---------------------------------------------------------------------

void AlarmDeviceManagerViewController::ShowActivityView(const QString &text)
{
    lblConfigNotice_->setText(text);
    configActivityView_->show();
    // Needed because bringToFront() may have raised a page over the notice while it was hidden.
    configActivityView_->raise();
    activityIndicatorView_->startAnimating();
}

// Showing is not counted: a second ShowActivityView() merely replaces the text, and one call here
// ends the notice however often it was shown.
void AlarmDeviceManagerViewController::HideActivityView()
{
    activityIndicatorView_->stopAnimating();
    configActivityView_->hide();
}

void AlarmDeviceManagerViewController::ShowSearchingActivityView()
{
    // The notice belongs to the learning page, so it appears only while that page is in front and
    // goes out of sight with it. Raising it puts it above the table of learned sensors.
    searchActivityView_->show();
    searchActivityView_->raise();
    searchactivityIndicatorView_->startAnimating();
}

void AlarmDeviceManagerViewController::HideSearchingActivityView()
{
    searchactivityIndicatorView_->stopAnimating();
    searchActivityView_->hide();
}
