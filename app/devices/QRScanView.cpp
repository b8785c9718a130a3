/*
 * Reads a device ID from a QR code, either from live camera frames or from a picture file. Both
 * sources go through decodeQRCodes and QRDeviceText and end in handDevice, which runs the caller's
 * block and then closes the scanner. open() and close() both raise nQRThreadID_, so scan-line
 * ticks and camera starts queued by an earlier opening are dropped. layoutScanner() computes the
 * square and the line's travel, which the scan line and paintEvent() then use.
 */
#include "app/devices/QRScanView.h"

#include "app/devices/QRDeviceText.h"
#include "app/screenkit/WindowDialog.h"
#include "app/widgets/ImageLoader.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/ToastView.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "app/widgets/ViewFactory.h"
#include "platform/Dispatch.h"

#include <QCamera>
#include <QDateTime>
#include <QFileDialog>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <zbar.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTopBarHeight = 44;
constexpr int kLineTickMs = 10;
constexpr int kCameraDecodeMs = 200; // a camera picture is decoded at most this often

} // namespace

// An empty list stands for a null image, a failed scan and a picture without codes alike, so
// callers have one case to handle.
QStringList decodeQRCodes(const QImage &image)
{
    QStringList texts;
    if (image.isNull())
        return texts;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // zbar wants the rows packed.
    QByteArray packed(qsizetype(grey.width()) * grey.height(), Qt::Uninitialized);
    // QImage pads each row to a multiple of four bytes: a 101-pixel grey row takes 104. Copying
    // only the width drops the 3 spare bytes, which would otherwise shift every following row and
    // skew the picture.
    for (int y = 0; y < grey.height(); ++y)
        std::copy_n(grey.constScanLine(y), grey.width(), packed.data() + qsizetype(y) * grey.width());
    zbar::ImageScanner scanner;
    // ZBAR_NONE addresses all code types, so this switches everything off first; after the next
    // line only QR codes are looked for. The reverse order would switch QR off again.
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // The zbar image refers to the packed bytes without copying them, so that array has to outlive
    // it. Y800 is plain 8-bit grey, one byte a pixel.
    zbar::Image zimage(unsigned(grey.width()), unsigned(grey.height()), "Y800", packed.constData(),
        static_cast<unsigned long>(packed.size()));
    // zbar returns the number of codes, 0 for none and a negative number on error.
    if (scanner.scan(zimage) <= 0)
        return texts;
    for (auto symbol = zimage.symbol_begin(); symbol != zimage.symbol_end(); ++symbol)
        if (symbol->get_type() == zbar::ZBAR_QRCODE)
            texts.append(QString::fromStdString(symbol->get_data()));
    return texts;
}

QRScanView::QRScanView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QRScanView"));
    fillBackground(this, Qt::black);

    const TitleBar topBar = makeTitleBar(this);
    vQRTopView_ = topBar.bar;
    lblQRTitle_ = topBar.title;
    lblQRTitle_->setObjectName(QStringLiteral("lblQRTitle"));
    btnCancelQR_ = new UIButton(vQRTopView_);
    btnCancelQR_->setObjectName(QStringLiteral("btnCancelQR"));
    setImageNamed(btnCancelQR_, QStringLiteral("btnBackNormal"));
    setImageNamed(btnCancelQR_, QStringLiteral("btnBackPressed"), UIButton::State::Highlighted);
    btnOpenPicture_ = new UIButton(vQRTopView_);
    btnOpenPicture_->setObjectName(QStringLiteral("btnOpenPicture"));
    btnOpenPicture_->setTitleColor(Qt::white);
    btnOpenPicture_->setFont(systemFontOfSize(13));

    vQRVideoView_ = new QWidget(this);
    vQRVideoView_->setObjectName(QStringLiteral("vQRVideoView"));
    // Four half-transparent black strips surround the scan square and leave the square itself
    // clear; layoutScanner() places them.
    for (QWidget *&area : dimmed_) {
        area = new QWidget(vQRVideoView_);
        fillBackground(area, QColor(0, 0, 0, 128));
    }
    lblQRNotice_ = new UILabel(vQRVideoView_);
    lblQRNotice_->setObjectName(QStringLiteral("lblQRNotice"));
    lblQRNotice_->setTextColor(Qt::white);
    lblQRNotice_->setFont(systemFontOfSize(14));
    lblQRNotice_->setTextAlignment(Qt::AlignCenter);
    lblQRNotice_->setAdjustsFontSizeToFitWidth(true);
    lblQRNotice_->setMinimumScaleFactor(0.5);
    line_ = new UIImageView(vQRVideoView_);
    line_->setObjectName(QStringLiteral("line"));
    setImageNamed(line_, QStringLiteral("qr_line.png"));

    // The timer is neither connected nor started here, since each open() ties it to its own
    // generation.
    lineTimer_ = new QTimer(this);
    lineTimer_->setInterval(kLineTickMs);

    connect(btnCancelQR_, &UIButton::clicked, this, [this] { onCancelQRClick(); });
    connect(btnOpenPicture_, &UIButton::clicked, this, [this] { onOpenPictureClick(); });
    hide();
}

QRScanView::~QRScanView()
{
    if (camera_)
        camera_->stop();
}

// The block is kept after closing, because a picture can still be chosen then. Layout comes before
// the first qrLineAnimation() call, which needs the line's travel height.
void QRScanView::open(DeviceBlock onDevice)
{
    onDevice_ = std::move(onDevice);
    lblQRTitle_->setText(L("lblQRScanningTitle"));
    lblQRNotice_->setText(L("lblQRScanningNotice"));
    btnOpenPicture_->setTitle(L("btnQROpenPicture"));
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    layoutScanner();
    show();
    raise();
    open_ = true;
    preview_ = QImage();

    // A new generation of the scan line, from the top, moving down.
    ++nQRThreadID_;
    num_ = 0;
    upOrdown_ = false;
    qrLineAnimation();
    // Removes the tick connection of the previous opening; without this, connections would pile up
    // with each open().
    lineTimer_->disconnect();
    const int generation = nQRThreadID_;
    connect(lineTimer_, &QTimer::timeout, this, [this, generation] {
        if (generation == nQRThreadID_)
            qrLineAnimation();
    });
    lineTimer_->start();

    // The camera is asked for once the scanner is on screen: starting it can
    // take a while, and a missing one closes the scanner again.
    QPointer<QRScanView> self(this);
    const int opened = nQRThreadID_;
    // The start is queued, so by the time it runs the view may be gone, closed or opened anew. The
    // QPointer covers the first case, open_ and the generation the others, so that only the latest
    // opening starts a camera.
    platform::Dispatch::mainAsync([self, opened] {
        if (self && self->open_ && self->nQRThreadID_ == opened)
            self->startCamera();
    });
}

void QRScanView::startCamera()
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        cameraUnusable();
        return;
    }
    // Session and sink are made once and kept across openings, while the camera is made anew each
    // time. Connecting the sink again on every start would handle each frame several times.
    if (!session_) {
        session_ = std::make_unique<QMediaCaptureSession>();
        sink_ = std::make_unique<QVideoSink>();
        session_->setVideoSink(sink_.get());
        connect(sink_.get(), &QVideoSink::videoFrameChanged, this, &QRScanView::frameArrived);
    }
    camera_ = std::make_unique<QCamera>(device);
    connect(camera_.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &) {
        if (error != QCamera::NoError && open_)
            cameraUnusable();
    });
    session_->setCamera(camera_.get());
    camera_->start();
}

// The toast goes to the window because this view is hidden by close(). The picture dialog opens
// after the close and still works, as pictureOpened() doesn't require an open scanner.
void QRScanView::cameraUnusable()
{
    ToastView::showToast(window(), L("noticeNoCamera"), ToastView::Center, 2000);
    close();
    onOpenPictureClick();
}

// Each frame is shown, but decoding is limited by time. With a frame every 40 ms, every fifth one
// is decoded. The time is noted before decoding, so the pause counts from the start of a decode,
// not its end.
void QRScanView::frameArrived(const QVideoFrame &frame)
{
    if (!open_)
        return;
    preview_ = frame.toImage();
    update();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - lastDecodeMs_ < kCameraDecodeMs)
        return;
    lastDecodeMs_ = now;
    captureOutput(decodeQRCodes(preview_));
}

// Looks at the first text only. A text that names no device leaves the scanner running for the
// next frame.
void QRScanView::captureOutput(const QStringList &texts)
{
    if (!open_ || texts.isEmpty())
        return;
    if (const auto devID = QRDeviceText::deviceID(QRDeviceText::removeSpaceAndNewline(texts.first())))
        handDevice(*devID);
}

void QRScanView::onOpenPictureClick()
{
    // dialog_ is a QPointer and turns null by itself once the dialog is destroyed; until then a
    // further click does nothing.
    if (dialog_)
        return;
    dialog_ = new QFileDialog(nullptr, L("btnQROpenPicture"));
    dialog_->setObjectName(QStringLiteral("QROpenPictureDialog"));
    dialog_->setFileMode(QFileDialog::ExistingFile);
    dialog_->setNameFilter(QStringLiteral("*.png *.jpg *.jpeg *.bmp *.gif"));
    connect(dialog_, &QFileDialog::fileSelected, this, &QRScanView::pictureOpened);
    WindowDialog::open(dialog_, window());
}

// A file that can't be loaded gives a null image, hence no texts, and ends in the same toast as a
// picture without a device code.
void QRScanView::pictureOpened(const QString &path)
{
    const QStringList texts = decodeQRCodes(QImage(path));
    const std::optional<int32_t> devID = texts.isEmpty() ? std::nullopt : QRDeviceText::deviceID(texts.first());
    if (!devID) {
        ToastView::showToast(window(), L("noticeNoWQDevice"), ToastView::Center, 1000);
        return;
    }
    handDevice(*devID);
}

// The block runs before close(), so it still sees the scanner open. After a picture chosen with
// the scanner already closed, close() merely repeats its resets.
void QRScanView::handDevice(int32_t devID)
{
    if (onDevice_)
        onDevice_(devID);
    close();
}

void QRScanView::onCancelQRClick()
{
    close();
}

void QRScanView::close()
{
    // Raised first so that a camera start still waiting in the queue finds a newer generation and
    // does nothing.
    ++nQRThreadID_;
    lineTimer_->stop();
    if (camera_) {
        camera_->stop();
        // The session lets go of the camera before it is destroyed, so it never holds a pointer to
        // a deleted one.
        if (session_)
            session_->setCamera(nullptr);
        camera_.reset();
    }
    open_ = false;
    preview_ = QImage();
    hide();
}

// Moves 2 points a tick and clamps at both ends. With a travel of 255, num_ goes 2, 4 up to 254,
// then 255 on the 128th tick; it turns and comes back by 253 down to 1, then 0.
void QRScanView::qrLineAnimation()
{
    if (!upOrdown_) {
        num_ += 2;
        if (num_ >= fLineHeiht_) {
            num_ = int(fLineHeiht_);
            upOrdown_ = true;
        }
    } else {
        num_ -= 2;
        if (num_ <= 0) {
            num_ = 0;
            upOrdown_ = false;
        }
    }
    line_->setGeometry(QRectF(fLineX_, fLineY_ + num_, fLineWith_, 2).toRect());
}

void QRScanView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutScanner();
}

// Square, strips, notice and line use coordinates of the camera area, which begins below the
// 44-point bar. For a 400 by 644 view the area is 400 by 600: s is 300, left 50 and top (480 -
// 300) / 2 = 90, so the square sits above the middle. The line then travels 255 points from y
// 112.5.
void QRScanView::layoutScanner()
{
    const double w = width();
    const double t = kTopBarHeight;
    vQRTopView_->setGeometry(QRectF(0, 0, w, t).toRect());
    const double side = 0.9 * t;
    const double inset = (t - side) / 2;
    btnCancelQR_->setGeometry(QRectF(inset, inset, side, side).toRect());
    const double pictureWidth = 110;
    btnOpenPicture_->setGeometry(QRectF(w - pictureWidth - inset, 0, pictureWidth, t).toRect());
    lblQRTitle_->setGeometry(QRectF(inset + side, 0, std::max(0.0, w - pictureWidth - 2 * inset - side), t).toRect());

    const double wv = w;
    const double hv = std::max(0.0, height() - t);
    vQRVideoView_->setGeometry(QRectF(0, t, wv, hv).toRect());
    const double s = std::min(0.85 * wv, 300.0);
    const double left = (wv - s) / 2;
    const double top = std::max(0.0, (0.8 * hv - s) / 2);
    square_ = QRectF(left, top, s, s);
    lblQRNotice_->setGeometry(QRectF(0, top + s, wv, 30).toRect());
    dimmed_[0]->setGeometry(QRectF(0, 0, wv, top).toRect());
    dimmed_[1]->setGeometry(QRectF(0, top + s, wv, hv - top - s).toRect());
    dimmed_[2]->setGeometry(QRectF(0, top, left, s).toRect());
    dimmed_[3]->setGeometry(QRectF(left + s, top, wv - left - s, s).toRect());
    lblQRNotice_->raise();

    fLineWith_ = 0.85 * s;
    fLineHeiht_ = 0.85 * s;
    fLineX_ = left + (s - fLineWith_) / 2;
    fLineY_ = top + (s - fLineHeiht_) / 2;
    // Keeps the current num_, so a resize doesn't send the line back to the top.
    line_->setGeometry(QRectF(fLineX_, fLineY_ + num_, fLineWith_, 2).toRect());
    line_->raise();
}

void QRScanView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    const QRectF area = vQRVideoView_->geometry();
    if (!preview_.isNull()) {
        // Aspect fill of the camera area.
        const QSizeF scaled = QSizeF(preview_.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        // A 640 by 480 frame in a 400 by 600 area is scaled by 1.25 to 800 by 600 and starts 200
        // left of the area; the clip cuts off both sides.
        const QRectF target(area.center().x() - scaled.width() / 2, area.center().y() - scaled.height() / 2,
            scaled.width(), scaled.height());
        painter.setClipRect(area);
        painter.drawImage(target, preview_);
        painter.setClipping(false);
    }
    // The scan square: a 2-point white border and 30-point accent corners.
    const QRectF sq = square_.translated(area.topLeft());
    painter.setPen(QPen(Qt::white, 2));
    // A 2-point pen is centred on its path, so moving the rectangle in by 1 keeps the whole border
    // inside the square.
    painter.drawRect(sq.adjusted(1, 1, -1, -1));
    painter.setPen(QPen(ViewFactory::accentColor(), 4, Qt::SolidLine, Qt::SquareCap));
    const double c = 30;
    const QPointF corners[4] = { sq.topLeft(), sq.topRight(), sq.bottomLeft(), sq.bottomRight() };
    // Even indexes are left corners and the first two are top ones; the signs make both legs point
    // inwards. For i = 3, bottom right, dx and dy are both -30. The 2-point shift is half the
    // pen's width.
    for (int i = 0; i < 4; ++i) {
        const double dx = (i % 2 == 0) ? c : -c;
        const double dy = (i < 2) ? c : -c;
        const QPointF p = corners[i] + QPointF(i % 2 == 0 ? 2 : -2, i < 2 ? 2 : -2);
        painter.drawLine(p, p + QPointF(dx, 0));
        painter.drawLine(p, p + QPointF(0, dy));
    }
}
