/*
 * Lets the user pick a server zone from a list laid over the window. A row's position doubles as
 * the zone index: the constructor checks the row that LibContext reports, and selecting a row
 * writes its number back and removes the pop-up. On a first run, showOnFirstRun decides whether
 * the pop-up appears at all, from a stored flag and the preferred language.
 */
#include "app/more/ZoneSelectPopView.h"

#include "WQSDK/connect/LibContext.h"
#include "app/screenkit/MainWindow.h"
#include "app/settings/AppVersion.h"
#include "app/settings/UserSettings.h"
#include "app/shell/AppDelegate.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "platform/PlatformInfo.h"
#include "platform/UserDefaults.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The title bar ends at 20 + 44 = 64, where the list starts. The 84 taken off the list's height in
// resizeEvent is this 64 plus a margin of 20 at the bottom.
constexpr double kTitleY = 20;
constexpr double kTitleHeight = 44;

QString preferredLanguage()
{
    return QString::fromStdString(platform::PlatformInfo::preferredLanguage());
}

} // namespace

// --- a row ---

ZoneTableViewCell::ZoneTableViewCell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zoneSelectCell"));
    fillBackground(this, Qt::white);
    vContainer_ = new QWidget(this);
    lblTitle_ = new UILabel(vContainer_);
    lblTitle_->setFont(systemFontOfSize(16));
    lblTitle_->setAdjustsFontSizeToFitWidth(true);
    lblTitle_->setMinimumScaleFactor(0.6);
    lblDesc_ = new UILabel(vContainer_);
    lblDesc_->setFont(systemFontOfSize(12));
    lblDesc_->setTextColor(QColor(120, 120, 120));
    lblDesc_->setAdjustsFontSizeToFitWidth(true);
    lblDesc_->setMinimumScaleFactor(0.6);
    ivSelection_ = new UIImageView(vContainer_);
    setImageNamed(ivSelection_, QStringLiteral("ImageSelectedOn.png"));
    ivSelection_->hide();
}

// Copies the texts into the labels and keeps no pointer to the info. Null leaves the row as it
// was.
void ZoneTableViewCell::setZoneInfo(const ZoneInfo *info)
{
    if (!info)
        return;
    lblTitle_->setText(QString::fromStdString(info->strTitle));
    lblDesc_->setText(QString::fromStdString(info->strDesc));
}

void ZoneTableViewCell::setCheck(bool checked)
{
    ivSelection_->setVisible(checked);
}

// Reads the mark's own hidden flag. isVisible() would also depend on the parents and say false for
// a checked row while the pop-up is not on screen.
bool ZoneTableViewCell::isChecked() const
{
    return !ivSelection_->isHidden();
}

void ZoneTableViewCell::initInterface(const QRectF &frame)
{
    setGeometry(frame.toRect());
    const double w = frame.width();
    const double h = frame.height() - 4;
    vContainer_->setGeometry(0, 4, int(w), int(h));
    // The title's right end leaves room for the mark.
    const double textW = w - 15 - 45;
    // In a frame of 288 by 64, h is 60: the mark sits at x 243, exactly where the text ends (15 +
    // 228), the title takes y 6 to 30 and the description y 30 to 54.
    ivSelection_->setGeometry(int(w - 5 - 40), int((h - 40) / 2), 40, 40);
    lblTitle_->setGeometry(15, int(0.1 * h), int(textW), int(0.4 * h));
    lblDesc_->setGeometry(15, int(0.5 * h), int(textW), int(0.4 * h));
}

void ZoneTableViewCell::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the row and let go elsewhere selects nothing.
    if (rect().contains(event->position().toPoint()))
        emit clicked();
    event->accept();
}

// --- the pop-up ---

std::vector<ZoneInfo> ZoneSelectPopView::zoneList()
{
    // These entries have no description of their own, so the title is repeated in brackets: "X" is
    // described as "(X)".
    const auto own = [](const char *key) {
        const QString title = L(key);
        return ZoneInfo::initWithTitle(title.toStdString(), QStringLiteral("(%1)").arg(title).toStdString());
    };
    const auto zone = [](const char *key, const char *descKey) {
        return ZoneInfo::initWithTitle(L(key).toStdString(), L(descKey).toStdString());
    };
    // The order is part of the meaning: positions 0 to 12 are the indexes passed to LibContext.
    // Moving or inserting an entry would make an index already set point at another zone.
    return { own("lblZoneAuto"), own("lblZoneChina"), zone("lblZoneAS1", "lblZoneAS1Desc"),
        zone("lblZoneAS2", "lblZoneAS2Desc"), zone("lblZoneAS3", "lblZoneAS3Desc"),
        zone("lblZoneAS4", "lblZoneAS4Desc"), zone("lblZoneNA1", "lblZoneNA1Desc"),
        zone("lblZoneSA1", "lblZoneSA1Desc"), zone("lblZoneEU1", "lblZoneEU1Desc"),
        zone("lblZoneEU2", "lblZoneEU2Desc"), zone("lblZoneOA1", "lblZoneOA1Desc"),
        zone("lblZoneAF1", "lblZoneAF1Desc"), zone("lblZoneAF2", "lblZoneAF2Desc") };
}

ZoneSelectPopView::ZoneSelectPopView(QWidget *window) : QWidget(window)
{
    setObjectName(QStringLiteral("ZoneSelectPopView"));
    setProperty("wqCoversWindow", true);
    zoneList_ = zoneList();
    // Read before the rows are made, since each row compares its number with it. An index outside
    // the list leaves every row unchecked.
    nZoonSelect_ = LibContext::getZoneIndex();

    zoneSelectTableview_ = new QScrollArea(this);
    zoneSelectTableview_->setObjectName(QStringLiteral("zoneSelectTableview"));
    zoneSelectTableview_->setFrameShape(QFrame::NoFrame);
    zoneSelectTableview_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget hands it to the scroll area, which then owns it.
    rows_ = new QWidget;
    fillBackground(rows_, QColor(200, 199, 204)); // the separators show between the rows
    zoneSelectTableview_->setWidget(rows_);
    for (int row = 0; row < int(zoneList_.size()); ++row) {
        auto *cell = new ZoneTableViewCell(rows_);
        cell->setZoneInfo(&zoneList_[size_t(row)]);
        cell->setCheck(row == nZoonSelect_);
        connect(cell, &ZoneTableViewCell::clicked, this, [this, row] { selectRow(row); });
        cells_.push_back(cell);
    }
    titleBG_ = new QWidget(this);
    fillBackground(titleBG_, ViewFactory::accentColor());
    titleLabel_ = new UILabel(this);
    titleLabel_->setText(L("lblZoonSelect"));
    titleLabel_->setTextColor(Qt::white);
    titleLabel_->setTextAlignment(Qt::AlignCenter);
    titleLabel_->setFont(systemFontOfSize(18));
    if (window)
        setGeometry(window->rect());
}

// From system version 8 on, any tag containing "zh" counts, so "zh-Hans-CN" is Chinese there;
// before that, just the two exact tags match and "zh-Hans-CN" does not.
bool ZoneSelectPopView::isChineseLanguage(const QString &language, bool systemVersion8OrLater)
{
    if (systemVersion8OrLater)
        return language.contains(QStringLiteral("zh"));
    return language == QStringLiteral("zh-Hans") || language == QStringLiteral("zh-Hant");
}

ZoneSelectPopView *ZoneSelectPopView::showOnFirstRun(QWidget *window)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // The app version is part of the key, so a new version starts with an unset flag and goes
    // through the check again.
    const std::string key = "devlist" + appShortVersionString().toStdString();
    if (defaults.boolForKey(key))
        return nullptr;
    // Stored before the language test and before any choice is made. A Chinese-language user who
    // later switches language within the same version is therefore not asked, nor is one who quits
    // without picking.
    defaults.setBool(key, true);
    defaults.sync();
    if (isChineseLanguage(preferredLanguage(), platform::PlatformInfo::isSystemVersionAtLeast(8)))
        return nullptr;
    auto *pop = popviewWithframe(window);
    pop->show();
    pop->raise();
    return pop;
}

void ZoneSelectPopView::onZoonSelectChange(int64_t index)
{
    LibContext::setZoneIndex(int32_t(index));
}

void ZoneSelectPopView::selectRow(int row)
{
    if (row < 0 || row >= int(cells_.size()))
        return;
    onZoonSelectChange(row);
    // Hidden at once, but deleted later: the call comes from a cell's clicked signal, and that
    // cell is a child of this pop-up still inside its mouseReleaseEvent.
    hide();
    deleteLater();
}

ZoneTableViewCell *ZoneSelectPopView::cellAt(int row) const
{
    return row >= 0 && row < int(cells_.size()) ? cells_[size_t(row)] : nullptr;
}

void ZoneSelectPopView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const double w = width();
    const double h = height();
    // A 320 by 480 window puts the title at (16, 20), 288 wide, and the list right below it at y
    // 64, 396 high.
    const QRect title(int(0.05 * w), int(kTitleY), int(0.9 * w), int(kTitleHeight));
    titleBG_->setGeometry(title);
    titleLabel_->setGeometry(title);
    zoneSelectTableview_->setGeometry(int(0.05 * w), int(kTitleY + kTitleHeight), int(0.9 * w), int(h - 84));
    // The viewport is laid out later: its width is the table's less the
    // scroll bar that a list taller than the table shows.
    const double rowsH = cells_.size() * ZoneTableViewCell::kRowHeight;
    const double barW = rowsH > h - 84 ? zoneSelectTableview_->verticalScrollBar()->sizeHint().width() : 0;
    const double rowW = int(0.9 * w) - barW;
    // The scroll area does not resize its widget by itself, so the rows' container gets its full
    // height here; that height is what makes the list scroll.
    rows_->resize(int(rowW), int(cells_.size() * ZoneTableViewCell::kRowHeight));
    for (size_t row = 0; row < cells_.size(); ++row)
        cells_[row]->initInterface(QRectF(0, row * ZoneTableViewCell::kRowHeight, rowW, ZoneTableViewCell::kRowHeight));
}

void ZoneSelectPopView::mousePressEvent(QMouseEvent *event)
{
    // An ignored event would pass on to the parent, so a press beside the list would reach the
    // window underneath. Accepting it ends it here and leaves the pop-up open.
    event->accept();
}

void ZoneSelectPopView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}
