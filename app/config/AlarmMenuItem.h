// A menu row of the alarm panel and its schedule view: a face picture (may
// be absent), a black title, an arrow at the right end, and one plain
// button over the whole row that takes every tap (owners connect to it).
// With no face picture the face is hidden and the title starts 15 points in.
// Main thread only.
#pragma once

#include <QRectF>
#include <QWidget>

class UIButton;
class UIImageView;
class UILabel;

class AlarmMenuItem : public QWidget {
    Q_OBJECT

public:
    explicit AlarmMenuItem(QWidget *parent = nullptr);

    // Face picture by name (empty for none) and title.
    void setParamFace(const QString &face, const QString &title);
    void setFrame(const QRectF &frame);

    // The parts' frames for a row of that size (face shown or not).
    struct Frames {
        QRectF face, arrow, title;
    };
    static Frames framesFor(QSizeF size, bool hasFace);

    UIImageView *imgFace() const { return imgFace_; }
    UILabel *lblTitle() const { return lblTitle_; }
    UIImageView *imgViewGO() const { return imgViewGO_; }
    UIButton *btnAction() const { return btnAction_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    UIImageView *imgFace_; // owned (child)
    UILabel *lblTitle_; // owned (child)
    UIImageView *imgViewGO_; // owned (child)
    UIButton *btnAction_; // owned (child), over everything
    bool hasFace_ = false;
};
