/*
 * Shows three version texts in a small table with one update button below it. The panel alternates
 * between two states: prepareForRead() hides the table and button and puts placeholders in the
 * values, and showVersion() fills them in and reveals them. The constructor ends in the first
 * state, so nothing stale or empty appears before a read has succeeded. Titles, values and rows
 * are parallel arrays that share one index.
 */
#include "app/config/VersionInfoView.h"

#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"

#include <QResizeEvent>

namespace {

constexpr double kBarHeight = 44;
// These three arrays run in step with rows_, titles_ and values_: index 0 is the app version, 1
// the kernel and 2 the hardware. A change of order has to be made in all of them and in
// showVersion().
constexpr const char *kTitleKeys[3] = { "lblAppVersion", "lblKernalVersion", "lblHWVersion" };
constexpr const char *kTitleNames[3] = { "lblAppVersionTitle", "lblKernalVersionTitle", "lblHardwareVersionTitle" };
constexpr const char *kValueNames[3] = { "lblAppVersion", "lblKernalVersion", "lblHardwareVersion" };

} // namespace

VersionInfoView::VersionInfoView(QWidget *parent)
    : ConfigPanelView(QStringLiteral("versionInfoView"), "lblVerInfo", QStringLiteral("btnVerBack"), parent)
{
    table_ = new QWidget(this);
    table_->setObjectName(QStringLiteral("versionInfoTableView"));
    for (int i = 0; i < 3; ++i) {
        rows_[i] = new QWidget(table_);
        // The middle row stands out in grey.
        fillBackground(rows_[i], i == 1 ? QColor(240, 240, 240) : QColor(Qt::white));
        titles_[i] = new UILabel(rows_[i]);
        titles_[i]->setObjectName(QString::fromLatin1(kTitleNames[i]));
        titles_[i]->setFont(systemFontOfSize(17));
        values_[i] = new UILabel(rows_[i]);
        values_[i]->setObjectName(QString::fromLatin1(kValueNames[i]));
        values_[i]->setFont(systemFontOfSize(15));
        values_[i]->setTextColor(QColor(100, 100, 100));
        values_[i]->setAdjustsFontSizeToFitWidth(true);
    }
    // The frame given here is only a starting value; layoutTable() sets the real one from the
    // panel's width.
    btnVersionUpdate_
        = ViewFactory::mainFactory()->solidButtonWithFrame(QRectF(0, 0, 280, 50), L("btnUpdateDevice"), this);
    btnVersionUpdate_->setObjectName(QStringLiteral("btnVersionUpdate"));
    prepareForRead();
}

void VersionInfoView::prepareForRead()
{
    for (int i = 0; i < 3; ++i) {
        // The titles are looked up on each call, so a language change shows at the next read.
        titles_[i]->setText(L(kTitleKeys[i]));
        values_[i]->setText(QStringLiteral("..."));
    }
    table_->hide();
    btnVersionUpdate_->hide();
}

void VersionInfoView::showVersion(const VersionInfo &info)
{
    values_[0]->setText(QString::fromStdString(textOf(info.strAPPVersionName)));
    values_[1]->setText(QString::fromStdString(textOf(info.strKernalVersionName)));
    values_[2]->setText(QString::fromStdString(textOf(info.strHardwareVersionName)));
    // A negative id hides the button whatever hasUpdate says; 0 and above show it, and hasUpdate
    // then picks only the title.
    if (info.nVersionID < 0) {
        btnVersionUpdate_->hide();
    } else {
        btnVersionUpdate_->setTitle(L(info.hasUpdate ? "btnUpdateDevice" : "btnUpdateDeviceCheck"));
        btnVersionUpdate_->show();
    }
    table_->show();
    layoutTable();
}

void VersionInfoView::layoutTable()
{
    const double w = width();
    // The table is 250 high for three rows of 80, which leaves 10 points under the last row.
    table_->setGeometry(QRectF(0, kBarHeight, w, kTableHeight).toRect());
    for (int i = 0; i < 3; ++i) {
        // A hair of header above the first row.
        rows_[i]->setGeometry(QRectF(0, 0.01 + i * kRowHeight, w, kRowHeight).toRect());
        titles_[i]->setGeometry(QRectF(15, 10, w - 30, 30).toRect());
        values_[i]->setGeometry(QRectF(15, 40, w - 30, 30).toRect());
    }
    // The button's top is 44 + 250 + 30 = 324, and at a panel width of 320 it is 280 wide.
    btnVersionUpdate_->setGeometry(QRectF(20, kBarHeight + kTableHeight + 30, w - 40, 50).toRect());
}

void VersionInfoView::resizeEvent(QResizeEvent *event)
{
    ConfigPanelView::resizeEvent(event);
    layoutTable();
}
