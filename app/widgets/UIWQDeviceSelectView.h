// The row at the top of a screen through which the user picks the device the
// screen works on: a white rounded strip with a grey caption at its left and,
// right of it, a go-button showing the chosen device's name in black. The
// row only shows; the screen connects its own picker to btnAction() and
// writes the chosen name back with setContent(). The parts appear with the
// first setFrame(); a resize lays them out again. Owned by its Qt parent;
// main thread only.
#pragma once

#include <QRectF>
#include <QWidget>

class UILabel;
class UIImageView;
class UIWQGoButton;

class UIWQDeviceSelectView : public QWidget {
    Q_OBJECT

public:
    explicit UIWQDeviceSelectView(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setContent(const QString &content);
    // Sets the frame (points in the parent) and lays the parts out.
    void setFrame(const QRectF &frame);

    UILabel *lblTitle() const { return lblTitle_; }
    UIWQGoButton *btnAction() const { return btnAction_; }
    // A background picture slot; nothing sets or shows it.
    UIImageView *imgViewBg() const { return imgViewBg_; }

    // The caption and button frames for a row of this size, in points.
    static QRectF captionFrameFor(QSizeF size);
    static QRectF buttonFrameFor(QSizeF size);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutParts();

    UILabel *lblTitle_; // owned (child)
    UIWQGoButton *btnAction_; // owned (child)
    UIImageView *imgViewBg_; // owned (child), never shown
    bool placed_ = false; // the first setFrame() has happened
    double cornerRadius_ = 0; // points
};
