// The device-picker row that the playback tab and the configuration screen
// share: the device's face at the left, its name (or its ID when it has no
// name) in the middle, and a check mark at the right that shows whether the
// row is the picked device. A screen fills it with setLoginInfo() and lays it
// out with initInterface(); the row does not pick anything itself. Owned by
// its Qt parent; main thread only.
#pragma once

#include <QRectF>
#include <QWidget>

class UIImageView;
class UILabel;
struct WQDevice;

class PlayBackDeviceTableViewCell : public QWidget {
    Q_OBJECT

public:
    explicit PlayBackDeviceTableViewCell(QWidget *parent = nullptr);

    // Takes the rectangle (points in the parent) and places the parts in it.
    void initInterface(const QRectF &frame);
    // Name, face and check mark from the device (its isSelect says which mark).
    void setLoginInfo(const WQDevice &device);

    QWidget *vContainer() const { return vContainer_; }
    UILabel *lblInfo() const { return lblInfo_; }
    UIImageView *btnFace() const { return btnFace_; }
    UIImageView *btnSelect() const { return btnSelect_; }
    // A background picture slot these screens leave empty.
    UIImageView *ivCellBg() const { return ivCellBg_; }
    bool isChecked() const { return checked_; }

    // Frames of the parts for a row of this size, in points.
    static QRectF faceFrameFor(QSizeF size);
    static QRectF checkFrameFor(QSizeF size);
    static QRectF labelFrameFor(QSizeF size);

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *vContainer_; // owned (child)
    UIImageView *ivCellBg_; // owned (child of the container)
    UIImageView *btnFace_; // owned (child of the container)
    UILabel *lblInfo_; // owned (child of the container)
    UIImageView *btnSelect_; // owned (child of the container)
    bool checked_ = false;
};
