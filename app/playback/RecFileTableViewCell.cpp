// A row of the recording list; see RecFileTableViewCell.h.
#include "app/playback/RecFileTableViewCell.h"

#include "app/widgets/ImageNames.h"
#include "app/widgets/StyledButtons.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"

#include "WQSDK/settings/RecFileInfo.h"

#include <QMouseEvent>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace {

// Lays out and fills one row of a recording list and turns clicks on it into signals that carry
// the row's number. initInterface() gives the parts their places from a rectangle, and setRecord()
// gives them texts, picture and progress from a record. The two are tied by the info label:
// initInterface() hides it in a low row, and setRecord() reads that to decide whether the bar may
// show, so a row is laid out before it is filled. The number kept in tag_ goes out with both
// signals.
QRect whole(const QRectF &r)
{
    const int x0 = int(std::lround(r.left()));
    const int y0 = int(std::lround(r.top()));
    return QRect(x0, y0, int(std::lround(r.right())) - x0, int(std::lround(r.bottom())) - y0);
}

QString twoDigits(int32_t v)
{
    return QString::asprintf("%02d", int(v));
}

// The download button: its picture above, under it room for two lines of
// its title, so that a two-word title ("Download failed") goes on two
// lines at its size rather than shrinking.
class DownloadButton : public UIButton {
public:
    explicit DownloadButton(QWidget *parent) : UIButton(parent) { }

protected:
    void layoutSubviews() override
    {
        UIButton::layoutSubviews();
        const double w = width();
        const double h = height();
        // Rounded up, so that a fractional line height doesn't cost the second line its last
        // pixel.
        const double lines = std::ceil(UIWQMiniImageButton::linesHeight(titleLabel()->font(), 2));
        // The picture takes at most 62 % of the height, less if two lines of title need the room:
        // at h = 60 and lines = 28 it is min(37.2, 32) = 32. The outer max keeps a very low button
        // from a negative side.
        const double side = std::max(0.0, std::min(0.62 * h, h - lines));
        setImageFrame(QRectF((w - side) / 2, 0, side, side));
        setTitleFrame(QRectF(0, side, w, h - side));
    }
};

} // namespace

RecFileTableViewCell::RecFileTableViewCell(QWidget *parent)
    : QWidget(parent)
    , vContainer_(new QWidget(this))
    , lblName_(new UILabel(vContainer_))
    , lblInfo_(new UILabel(vContainer_))
    , ProgressView_(new QProgressBar(vContainer_))
    , btnDownloadTF_(new DownloadButton(vContainer_))
{
    setObjectName(QStringLiteral("RecFileTableViewCell"));
    lblName_->setObjectName(QStringLiteral("lblName"));
    lblInfo_->setObjectName(QStringLiteral("lblInfo"));
    lblName_->setAdjustsFontSizeToFitWidth(true);
    lblName_->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblInfo_->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblInfo_->setTextColor(QColor(120, 120, 120));
    lblInfo_->setFont(systemFontOfSize(kSmallTextPixelSize));
    ProgressView_->setRange(0, 100);
    ProgressView_->setTextVisible(false);
    ProgressView_->setMaximumHeight(4);
    ProgressView_->hide();
    btnDownloadTF_->setObjectName(QStringLiteral("btnDownloadTF"));
    btnDownloadTF_->setTitleColor(QColor(0, 129, 226));
    // The button's word is the row's small text, as the file name under
    // the row's line: at 10 pixels shrinking further it read as a stray
    // beside the 17-pixel line.
    btnDownloadTF_->titleLabel()->setFont(systemFontOfSize(kSmallTextPixelSize));
    btnDownloadTF_->titleLabel()->setTextAlignment(Qt::AlignCenter);
    btnDownloadTF_->titleLabel()->setAdjustsFontSizeToFitWidth(false);
    // tag_ is read when the click comes, so this one connection stays right when setRecord() gives
    // the row another number.
    connect(btnDownloadTF_, &QAbstractButton::clicked, this, [this] { emit download(tag_); });
    setAttribute(Qt::WA_TranslucentBackground);
}

void RecFileTableViewCell::initInterface(const QRectF &frame)
{
    setGeometry(whole(frame));
    vContainer_->setGeometry(rect());
    const double w = frame.width();
    const double h = frame.height();
    const double bh = 0.75 * h;
    // As wide as the longest word of its titles needs at their size (a
    // title of two words takes two lines), so that none shrinks.
    double bw = 0.9 * h;
    // Measures the titles of all five looks, not just the current one, so the width holds through
    // each download state and setRecord() needs no new layout. A title key added to lookFor()
    // belongs in this list too.
    for (const char *key : { "btnDownload", "btnStopDownload", "btnDownloadsuccess", "btnDownloadFail", "btnConnecting" })
        for (const QString &word : L(key).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            bw = std::max(bw, double(btnDownloadTF_->titleLabel()->widthFor(word)));
    btnDownloadTF_->setGeometry(whole(QRectF(w - bw, (h - bh) / 2, bw, bh)));
    // The label starts at 15 and the button at w - bw, which leaves 0.1 * w - 15 between them: 17
    // in a row 320 wide.
    const double nameWidth = 0.9 * w - bw;
    // Too low for two lines: the name takes the whole height. The bar gets no place here, and
    // setRecord() keeps it hidden while the info label is.
    if (h < 30) {
        lblInfo_->hide();
        lblName_->setGeometry(whole(QRectF(15, 0, nameWidth, h)));
        return;
    }
    // Undoes the hiding by an earlier layout in a lower frame.
    lblInfo_->show();
    lblName_->setGeometry(whole(QRectF(15, 0, nameWidth, 0.65 * h)));
    const QRectF info(15, 0.65 * h, nameWidth, 0.35 * h);
    lblInfo_->setGeometry(whole(info));
    // Ends 2 above the row's bottom: at h = 60 the bar runs from 54 to 58, over the lower part of
    // the info label.
    ProgressView_->setGeometry(whole(QRectF(15, info.bottom() - 2 - 4, w - 30, 4)));
}

RecFileTableViewCell::DownloadLook RecFileTableViewCell::lookFor(int32_t nDownloadStat)
{
    // 10 and 12 share a picture and differ in title and bar. 11 alone disables the button, so such
    // a row sends no download().
    switch (nDownloadStat) {
    case 12:
        return { "btnConnecting", "btn_downloadrecfile", true, false };
    case 10:
        return { "btnStopDownload", "btn_downloadrecfile", true, true };
    case 11:
        return { "btnDownloadsuccess", "btn_downloadrecfile_successful", false, false };
    case -11:
        return { "btnDownloadFail", "btn_downloadrecfile_false", true, false };
    default: // 0, 1 and -10: ready for a (new) try
        return { "btnDownload", "btn_downloadrecfile", true, false };
    }
}

void RecFileTableViewCell::setRecord(const RecFileInfo &record, int row)
{
    tag_ = row;
    lblInfo_->setText(QString::fromStdString(record.strFileName));
    lblName_->setText(nameText(record));
    const DownloadLook look = lookFor(record.nDownloadStat);
    btnDownloadTF_->show();
    btnDownloadTF_->setTitle(L(look.titleKey));
    setImageNamed(btnDownloadTF_, QString::fromLatin1(look.image));
    btnDownloadTF_->setEnabled(look.takesTouches);
    // isHidden() tells only whether the label itself was hidden, so this also works before the row
    // is on screen, when isVisible() would still be false.
    ProgressView_->setVisible(look.showsProgress && !lblInfo_->isHidden());
    // The record holds a fraction of 1: 0.42 gives 42. QProgressBar ignores a value outside its
    // range and keeps the one before.
    ProgressView_->setValue(int(std::lround(record.nDownloadProcess * 100)));
}

QString RecFileTableViewCell::nameText(const RecFileInfo &record)
{
    const QString start = L("lblTimeStart") + twoDigits(record.nStartHour) + QLatin1Char(':')
        + twoDigits(record.nStartMin) + QLatin1Char(':') + twoDigits(record.nStartSec);
    return start + QStringLiteral("  ") + lengthText(record.nFileTimeLen) + QStringLiteral("  ")
        + sizeText(record.nFileSize) + QLatin1Char(' ');
}

QString RecFileTableViewCell::lengthText(int32_t seconds)
{
    const double len = seconds;
    const char *unit = "strSec";
    double shown = len;
    // The limits are one second past the full unit, so 60 s still reads as 60 seconds and 3600 s
    // as 60 minutes. The figure is rounded, not cut: 100 s is 1.67 minutes and shows as 2.
    if (len >= 3601) {
        shown = len / 3600;
        unit = "strHour";
    } else if (len >= 61) {
        shown = len / 60;
        unit = "strMin";
    }
    return L("lblTimeLen") + QString::asprintf(" %.0f", shown) + L(unit);
}

QString RecFileTableViewCell::sizeText(int64_t bytes)
{
    const QString label = L("lblFileSize");
    // 1,024,000 is 1000 KiB, a little less than one MiB, so the KB form stops at 1000 and the next
    // size reads 0.98MB. Decimals drop as the figure grows: 5 MiB gives 5.0MB, 150 MiB gives
    // 150MB.
    if (bytes >= 1024000) {
        const double mb = double(bytes) / 1048576.0;
        const char *format = mb > 100 ? " %.0fMB" : mb > 1 ? " %.1fMB" : " %.2fMB";
        return label + QString::asprintf(format, mb);
    }
    if (bytes >= 1024)
        return label + QString::asprintf(" %.0fKB", double(bytes) / 1024.0);
    return label + QString::asprintf(" %.0fB", double(bytes));
}

void RecFileTableViewCell::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // A press dragged off the row ends outside rect() and counts as no tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped(tag_);
}
