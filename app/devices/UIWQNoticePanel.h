// One step of the access-point guide: a wrapped text on a rounded, bordered
// background with a small icon beside it. The icon's place (0 none, 1 top,
// 2 bottom, 3 left, 4 right, 5 centre) is kept by setIconOrientation and
// applied by the next layout. Main thread only.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class UIImageView;
class QLabel;

class UIWQNoticePanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kIconSide = 30;

    explicit UIWQNoticePanel(QWidget *parent = nullptr);

    void setContent(const QString &text);
    void setIconImage(const QString &imageName);
    void setIconOrientation(int orientation) { nIconOrentation_ = orientation; }
    int iconOrientation() const { return nIconOrentation_; }
    // Sets the frame (points, in the parent) and lays the parts out.
    void setFrame(const QRectF &frame);

    QLabel *lblContent() const { return lblContent_; }
    QWidget *ivBg() const { return ivBg_; }
    UIImageView *ivIcon() const { return ivIcon_; }

private:
    void layoutParts();

    QLabel *lblContent_;
    QWidget *ivBg_;
    UIImageView *ivIcon_;
    int nIconOrentation_ = 0;
};
