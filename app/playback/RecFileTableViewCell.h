// One row of the recording list: the recording's start, length and size on
// the first line, its file name below, and at the right the download button
// whose title and picture follow the row's download state, with a progress
// bar under the name while the download runs. The screen fills it with
// setRecord() and lays it out with initInterface(); a tap on the row outside
// the button sends tapped(), the button sends download(). Owned by its Qt
// parent; main thread only.
#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

class QProgressBar;
class UIButton;
class UILabel;
struct RecFileInfo;

class RecFileTableViewCell : public QWidget {
    Q_OBJECT

public:
    // The row's small text: the file name under its line and the
    // download button's word (whose longest, "Downloaded", fits the
    // button's 72 points at this size, leaving the line its room).
    static constexpr int kSmallTextPixelSize = 11;
    explicit RecFileTableViewCell(QWidget *parent = nullptr);

    // Takes the rectangle (points in the parent) and places the parts in it.
    void initInterface(const QRectF &frame);
    // Texts and download look of the record; row is the button's tag.
    void setRecord(const RecFileInfo &record, int row);

    QWidget *vContainer() const { return vContainer_; }
    UILabel *lblName() const { return lblName_; }
    UILabel *lblInfo() const { return lblInfo_; }
    QProgressBar *ProgressView() const { return ProgressView_; }
    UIButton *btnDownloadTF() const { return btnDownloadTF_; }
    int tag() const { return tag_; }

    // How a download state shows: the button's title key and picture,
    // whether the button takes touches, whether the bar shows.
    struct DownloadLook {
        const char *titleKey;
        const char *image;
        bool takesTouches;
        bool showsProgress;
    };
    static DownloadLook lookFor(int32_t nDownloadStat);

    // The first line: "<start>  <length>  <size> ".
    static QString nameText(const RecFileInfo &record);
    // "<lblTimeLen> 5<strMin>": hours from 3601 s, minutes from 61 s.
    static QString lengthText(int32_t seconds);
    // "<lblFileSize> 0.98MB": MiB from 1,024,000 bytes, KiB from 1,024.
    static QString sizeText(int64_t bytes);

signals:
    void tapped(int row);
    void download(int row);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *vContainer_; // owned (child)
    UILabel *lblName_; // owned (child of the container)
    UILabel *lblInfo_; // owned (child of the container)
    QProgressBar *ProgressView_; // owned (child of the container)
    UIButton *btnDownloadTF_; // owned (child of the container)
    int tag_ = -1;
};
