// The QR scanner of device IDs, laid over the owner's view: a top bar with
// the cancel button, the title and an "open picture" button, the camera area
// with the scan square, its dimmed surround, corner marks, a hint and the
// moving scan line.
//
// With a camera (QtMultimedia's default video input) the pictures are shown
// and decoded (zbar) as they come; the first code whose text, without blanks
// and line breaks, names a device hands its ID to the device block and
// closes the scanner; other codes are ignored silently. A picture opened
// from a file is decoded once with its text as it stands; a text that names
// no device shows the toast "noticeNoWQDevice" and the scanner stays. When
// no camera exists or it cannot be used, the scanner closes with the notice
// "noticeNoCamera" and offers the picture dialog at once, so a code can
// always be read from a picture.
//
// The scan line moves 2 points every 10 ms while the scanner is open; each
// opening and closing raises nQRThreadID, and a tick of an older generation
// does nothing. Main thread only.
#pragma once

#include <QFileDialog>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QCamera;

class QMediaCaptureSession;
class QTimer;
class QVideoFrame;
class QVideoSink;
class UIButton;
class UIImageView;
class UILabel;

// Every QR code text zbar finds in the picture, in its order.
QStringList decodeQRCodes(const QImage &image);

class QRScanView : public QWidget {
    Q_OBJECT

public:
    using DeviceBlock = std::function<void(int32_t devID)>;

    explicit QRScanView(QWidget *parent = nullptr);
    ~QRScanView() override;

    // Opens the scanner over its parent's whole view; a found device goes to
    // the block (the manual add form's readyWithDevID).
    void open(DeviceBlock onDevice);
    bool isOpen() const { return open_; }

    // A camera picture's codes (blanks removed, silent on failure).
    void captureOutput(const QStringList &texts);
    // A picture file's codes (text as it stands, toast on failure).
    void pictureOpened(const QString &path);
    void onCancelQRClick();
    void onOpenPictureClick();
    void qrLineAnimation();

    UIButton *btnCancelQR() const { return btnCancelQR_; }
    UIButton *btnOpenPicture() const { return btnOpenPicture_; }
    UILabel *lblQRTitle() const { return lblQRTitle_; }
    UILabel *lblQRNotice() const { return lblQRNotice_; }
    UIImageView *line() const { return line_; }
    QWidget *vQRVideoView() const { return vQRVideoView_; }
    QRectF scanSquare() const { return square_; }
    int num() const { return num_; }
    bool upOrdown() const { return upOrdown_; }
    int nQRThreadID() const { return nQRThreadID_; }
    // The picture dialog while one is up.
    QFileDialog *pictureDialog() const { return dialog_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutScanner();
    void startCamera();
    void cameraUnusable();
    void frameArrived(const QVideoFrame &frame);
    void close();
    void handDevice(int32_t devID);

    DeviceBlock onDevice_;
    bool open_ = false;
    int num_ = 0;
    bool upOrdown_ = false;
    int nQRThreadID_ = 0;
    double fLineWith_ = 0, fLineHeiht_ = 0, fLineX_ = 0, fLineY_ = 0;
    QRectF square_;
    QImage preview_; // last camera picture
    qint64 lastDecodeMs_ = 0;

    QWidget *vQRTopView_;
    UIButton *btnCancelQR_;
    UIButton *btnOpenPicture_;
    UILabel *lblQRTitle_;
    QWidget *vQRVideoView_;
    QWidget *dimmed_[4]; // top, bottom, left, right
    UILabel *lblQRNotice_;
    UIImageView *line_;
    QTimer *lineTimer_;
    QPointer<QFileDialog> dialog_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QMediaCaptureSession> session_;
    std::unique_ptr<QVideoSink> sink_;
};
