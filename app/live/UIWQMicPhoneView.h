// The hold-to-talk control: a picture over a small title, laid out as the
// tool buttons beside it (UIWQMiniImageButton: the same frames, the same
// kind of title), so that its words read as one of theirs. Touches go to
// the screen through a GestureRecognizer on the view. Main thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

class UIImageView;
class UILabel;

class UIWQMicPhoneView : public QWidget {
    Q_OBJECT

public:
    explicit UIWQMicPhoneView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    void setText(const QString &text);
    void setTitleColor(const QColor &color);
    // Room under the picture for that many lines of the title (0: the
    // 0.3 of the height), as UIWQMiniImageButton::setTitleLines.
    void setTitleLines(int lines);

    UIImageView *imgFace() const { return imgFace_; }
    UILabel *lblTitle() const { return lblTitle_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    UIImageView *imgFace_;
    UILabel *lblTitle_;
    int titleLines_ = 0;
};
