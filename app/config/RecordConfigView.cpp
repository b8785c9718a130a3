/*
 * Shows a device's recording switches and memory-card state on a scrolling page and turns the
 * controls back into a record to write. The constructor builds all the widgets once and leaves
 * them in the loading state; showRecord() then fills and reveals them, passing the card part
 * through showCard() to cardText(). The panel keeps no copy of the record, so the caller hands the
 * stored one in again when recordToSend() compares it with the controls. The two buttons only emit
 * signals, the format one after a confirmation. Row visibility has to be settled before
 * layoutPage() runs, because hidden rows are skipped there.
 */
#include "app/config/RecordConfigView.h"

#include "app/config/UIRecordItem.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"

#include <QResizeEvent>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>

namespace {

// Codes of nRecordStat that cardText() tests before it looks at any size.
constexpr int32_t kNoCard = -11;
constexpr int32_t kCardWriteError = -12;
constexpr int32_t kSmallestCard = 512; // MB; less counts as no card

// Takes a string-table key, not the text itself. 500 gives "500.00 M" and 1536 gives "1.50 G"
// after the label. Both values go into one arg() call, so a percent sign in a translated label is
// not taken for a placeholder.
QString megabytes(const char *key, double mb)
{
    return mb > 1024 ? QStringLiteral("%1 %2 G").arg(L(key), QString::number(mb / 1024, 'f', 2))
                     : QStringLiteral("%1 %2 M").arg(L(key), QString::number(mb, 'f', 2));
}

} // namespace

// Works from the record alone and touches no widget. The checks run from the strongest to the
// weakest: a status code wins over whatever sizes the record carries, then a too small card, then
// the normal text. The early returns leave remain empty, so no free space is shown beside an
// error.
RecordConfigView::CardText RecordConfigView::cardText(const RecordInfo &r)
{
    CardText t;
    if (r.nRecordStat == kNoCard || r.nRecordStat == kCardWriteError) {
        const bool noCard = r.nRecordStat == kNoCard;
        t.size = QStringLiteral("%1 (%2)").arg(L("lblDiskSize"), L(noCard ? "lblNoSDCard" : "lbSDCardWritteErr"));
        t.error = true;
        // After a write error a card is still there and formatting is offered; without a card it
        // is not.
        t.formatShown = !noCard;
        return t;
    }
    // A card of 400 MB, say, gets the same words as a missing one, but in white: error stays
    // false, and so does formatShown.
    if (r.nDiskSize < kSmallestCard) {
        t.size = QStringLiteral("%1 (%2)").arg(L("lblDiskSize"), L("lblNoSDCard"));
        return t;
    }
    t.formatShown = true;
    // The size reads in M up to 1024 MB (1024 shows as 1024.00 M).
    t.size = r.nDiskSize < 1025 ? QStringLiteral("%1 %2 M").arg(L("lblDiskSize"), QString::number(r.nDiskSize, 'f', 2))
                                : QStringLiteral("%1 %2 G").arg(L("lblDiskSize"), QString::number(r.nDiskSize / 1024.0, 'f', 2));
    // A device may report more free space than the card holds.
    t.remain = megabytes("lblDiskReainSize", std::min(r.nDiskRemainSize, r.nDiskSize));
    return t;
}

// The content widget starts without a parent; setWidget() hands it to the scroll area, which then
// deletes it.
RecordConfigView::RecordConfigView(QWidget *parent)
    : ConfigPanelView(QStringLiteral("recordConfigView"), "lblRecordSetting", QStringLiteral("btnRecordBack"), parent)
    , scroll_(new QScrollArea(this))
    , content_(new QWidget())
{
    scroll_->setObjectName(QStringLiteral("recordConfigScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area must not resize the content: layoutPage() sets its size, and its height
    // decides how far the page scrolls.
    scroll_->setWidgetResizable(false);
    scroll_->setWidget(content_);
    fillBackground(content_, QColor(240, 240, 240));
    scroll_->viewport()->setAutoFillBackground(false);

    vRecordTopToolView_ = new QWidget(content_);
    vRecordTopToolView_->setObjectName(QStringLiteral("vRecordTopToolView"));
    fillBackground(vRecordTopToolView_, QColor(90, 90, 90));
    auto diskLabel = [this](const char *name) {
        auto *l = new UILabel(vRecordTopToolView_);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(systemFontOfSize(15));
        l->setTextColor(Qt::white);
        l->setAdjustsFontSizeToFitWidth(true);
        return l;
    };
    lblDiskSize_ = diskLabel("lblDiskSize");
    lblDiskSize_->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblDiskRemainSize_ = diskLabel("lblDiskRemainSize");
    lblDiskRemainSize_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);

    table_ = new QWidget(content_);
    table_->setObjectName(QStringLiteral("recordConfigTableView"));
    fillBackground(table_, Qt::white);
    riAutoRecord_ = new UIRecordItem(UIRecordItem::kStyleSwitch, table_);
    riAutoRecord_->setObjectName(QStringLiteral("riAutoRecord"));
    riAlarmRecord_ = new UIRecordItem(UIRecordItem::kStyleSwitch, table_);
    riAlarmRecord_->setObjectName(QStringLiteral("riAlarmRecord"));
    riAudioEnalbe_ = new UIRecordItem(UIRecordItem::kStyleSwitch, table_);
    riAudioEnalbe_->setObjectName(QStringLiteral("riAudioEnalbe"));
    riFrameSize_ = new UIRecordItem(UIRecordItem::kStyleTier, table_);
    riFrameSize_->setObjectName(QStringLiteral("riFrameSize"));

    ViewFactory *factory = ViewFactory::mainFactory();
    btnRecordSave_ = factory->solidButtonWithFrame(QRectF(0, 0, 280, 50), L("btnSave"), content_);
    btnRecordSave_->setObjectName(QStringLiteral("btnRecordSave"));
    btnFormatSDCard_ = factory->solidButtonWithFrame(QRectF(0, 0, 280, 50), L("btnFormat"), content_);
    btnFormatSDCard_->setObjectName(QStringLiteral("btnFormatSDCard"));
    // The signal carries no data; the values are collected separately through recordToSend().
    connect(btnRecordSave_, &QAbstractButton::clicked, this, [this] { emit saveRequested(); });
    connect(btnFormatSDCard_, &QAbstractButton::clicked, this, [this] { onFormatSDCardClick(); });

    // This order matters: retitle() writes placeholder texts into the card labels and
    // showLoading() empties them again.
    retitle();
    showLoading();
}

// Can run again after construction. It also overwrites the card texts, so a showCard() has to
// follow to bring the sizes back.
void RecordConfigView::retitle()
{
    riAutoRecord_->setTitle(L("lblRecordAutoRecord"));
    riAlarmRecord_->setTitle(L("lblRecordAlarmRecord"));
    riAudioEnalbe_->setTitle(L("lblRecFileAudioEnable"));
    riFrameSize_->setTitle(L("lblRecFileFrameSize"));
    riFrameSize_->retitle();
    btnRecordSave_->setTitle(L("btnSave"));
    btnFormatSDCard_->setTitle(L("btnFormat"));
    // Until a result arrives.
    lblDiskSize_->setText(QStringLiteral("%1 ...").arg(L("lblDiskSize")));
    lblDiskRemainSize_->setText(QStringLiteral("%1...").arg(L("lblDiskReainSize")));
}

void RecordConfigView::showLoading()
{
    // The casts give the braced list a single element type, which the range loop needs to deduce
    // it. The rows and labels disappear with their parents, the table and the strip.
    for (QWidget *w : { vRecordTopToolView_, table_, static_cast<QWidget *>(btnRecordSave_),
             static_cast<QWidget *>(btnFormatSDCard_) })
        w->hide();
    lblDiskSize_->setText(QString());
    lblDiskRemainSize_->setText(QString());
}

// Undoes showLoading() for everything but the format button, whose visibility showCard() takes
// from the card's state. The rows' visibility is set before the final layoutPage().
void RecordConfigView::showRecord(const RecordInfo &stored)
{
    vRecordTopToolView_->show();
    table_->show();
    btnRecordSave_->show();
    riAutoRecord_->setOn(stored.bAutoRecord);
    riAlarmRecord_->setOn(stored.bAlarmRecord);
    showCard(stored);
    riAudioEnalbe_->setVisible(stored.isNewVersion);
    riFrameSize_->setVisible(stored.isNewVersion);
    // For an older record the two hidden rows keep whatever they held before; recordToSend() does
    // not read them in that case.
    if (stored.isNewVersion) {
        riAudioEnalbe_->setOn(stored.isAudioEnable);
        riFrameSize_->resetTiers();
        riFrameSize_->setParam(stored.is1080PEnable, stored.is960PEnable, stored.is720PEnable, stored.isD1Enable,
            stored.isVGAEnable, stored.isCIFEnable, stored.isQVGAEnable);
        riFrameSize_->setSelectValue(stored.nFrameSize);
    }
    layoutPage();
}

// Sets the colour on each call, so a red error text turns white again once a good record comes.
void RecordConfigView::showCard(const RecordInfo &record)
{
    const CardText t = cardText(record);
    const QColor colour = t.error ? QColor(Qt::red) : QColor(Qt::white);
    lblDiskSize_->setTextColor(colour);
    lblDiskRemainSize_->setTextColor(colour);
    lblDiskSize_->setText(t.size);
    lblDiskRemainSize_->setText(t.remain);
    btnFormatSDCard_->setVisible(t.formatShown);
}

// Builds a fresh record and leaves the stored one untouched. Only the five fields assigned here
// are filled from the controls or the stored record; the capability flags are not copied.
// unchanged may be null when the caller does not need the comparison.
std::shared_ptr<RecordInfo> RecordConfigView::recordToSend(const RecordInfo &stored, bool *unchanged) const
{
    auto r = std::make_shared<RecordInfo>();
    r->bAutoRecord = riAutoRecord_->isOn();
    r->bAlarmRecord = riAlarmRecord_->isOn();
    r->nRecordFullDiskOP = stored.nRecordFullDiskOP; // never changed here
    if (stored.isNewVersion) {
        r->isAudioEnable = riAudioEnalbe_->isOn();
        // The device's own code while its tier stays picked.
        const bool tierKept = riFrameSize_->nSelectIndex() == UIRecordItem::tierOf(stored.nFrameSize);
        // With no tier picked there is no selection to translate, so the stored code goes back.
        // Only a different, real pick reaches getSelectValue().
        r->nFrameSize = tierKept || riFrameSize_->nSelectIndex() == UIRecordItem::kSelectNone
            ? stored.nFrameSize
            : riFrameSize_->getSelectValue();
    } else {
        // The hidden rows say nothing: the stored values go back.
        r->isAudioEnable = stored.isAudioEnable;
        r->nFrameSize = stored.nFrameSize;
    }
    // nRecordFullDiskOP is left out of the comparison because it was copied from the stored record
    // and cannot differ.
    if (unchanged)
        *unchanged = r->bAutoRecord == stored.bAutoRecord && r->bAlarmRecord == stored.bAlarmRecord
            && r->isAudioEnable == stored.isAudioEnable && r->nFrameSize == stored.nFrameSize;
    return r;
}

void RecordConfigView::onFormatSDCardClick()
{
    auto *alert = new TwoButtonAlertView(QString(), L("noticeFromatNotice"), L("btnYES"), L("btnNO"));
    alert->setObjectName(QStringLiteral("FormatAlertView"));
    // The alert may outlive the panel; the guarded pointer turns null when the panel is destroyed,
    // and the answer is then dropped. NO gets no block here, so it requests nothing.
    QPointer<RecordConfigView> self(this);
    alert->setLeftBlock([self] {
        if (self)
            emit self->formatRequested();
    });
    alert->show();
}

void RecordConfigView::resizeEvent(QResizeEvent *event)
{
    // The base class handles the resize first, since layoutPage() reads the height of its tool
    // bar.
    ConfigPanelView::resizeEvent(event);
    layoutPage();
}

// Places everything from the current width and the rows' visibility, so it can be repeated at
// will. It runs on each resize and after each showRecord().
void RecordConfigView::layoutPage()
{
    const int bar = toolBar()->height();
    const int w = width();
    // The clamp keeps the height from going negative while the panel is shorter than its tool bar.
    scroll_->setGeometry(0, bar, w, std::max(0, height() - bar));
    vRecordTopToolView_->setGeometry(0, 0, w, int(kStripHeight));
    // Each label takes half the strip less a 15-point margin: at a width of 320 they span 15 to
    // 160 and 160 to 305.
    lblDiskSize_->setGeometry(15, 0, w / 2 - 15, int(kStripHeight));
    lblDiskRemainSize_->setGeometry(w / 2, 0, w / 2 - 15, int(kStripHeight));
    const int tableTop = int(kStripHeight) + 15;
    // The rows shown stack from the top; hidden rows leave no gap. The
    // tier row holds its title over its tiers.
    const int tableHeight = int(3 * kRowHeight) + UIRecordItem::tierRowHeight(int(kRowHeight));
    // The height counts all four rows even when two are hidden, so the buttons below stay in place
    // for either kind of record.
    table_->setGeometry(0, tableTop, w, tableHeight);
    int y = 0;
    for (UIRecordItem *row : { riAutoRecord_, riAlarmRecord_, riAudioEnalbe_, riFrameSize_ }) {
        const int rowHeight = row == riFrameSize_ ? UIRecordItem::tierRowHeight(int(kRowHeight)) : int(kRowHeight);
        row->setGeometry(0, y, w, rowHeight);
        // isHidden() tells whether the row itself was hidden, while isVisible() would also be
        // false for a row whose panel is not on screen yet. A hidden row gets a position but does
        // not advance y.
        if (!row->isHidden())
            y += rowHeight;
    }
    const int saveTop = tableTop + tableHeight + 30;
    btnRecordSave_->setGeometry(20, saveTop, w - 40, 50);
    btnFormatSDCard_->setGeometry(20, saveTop + 50 + 20, w - 40, 50);
    // The page scrolls down to the format button's bottom on a short area.
    content_->resize(w, btnFormatSDCard_->geometry().bottom() + 1 + 10);
}
