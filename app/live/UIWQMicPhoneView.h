// The hold-to-talk control: a picture over a small bold title that shrinks
// to fit. For a frame w x h the title fills the bottom 0.15 h; the picture
// is a square of side min(w, 0.85 h) centred in the part above. Touches go
// to the screen through a GestureRecognizer on the view. Main thread only.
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

    UIImageView *imgFace() const { return imgFace_; }
    UILabel *lblTitle() const { return lblTitle_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    UIImageView *imgFace_;
    UILabel *lblTitle_;
};
