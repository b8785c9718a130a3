// One preset tile of the preset panel: the preset's picture (or the
// placeholder "ptzx_bg.png" with a "go to" title over it), its number, a set
// button at the right and a call area covering the rest. Both buttons carry
// the tile's tag (the preset ID). Main thread only.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class UIButton;
class UIImageView;
class UILabel;

class UIPTZLocationNote : public QWidget {
    Q_OBJECT

public:
    using Action = std::function<void(int tag)>;

    explicit UIPTZLocationNote(QWidget *parent = nullptr);

    void setTag(int tag) { tag_ = tag; }
    int tag() const { return tag_; }
    void setSettingTarget(Action action) { setting_ = std::move(action); }
    void setLocationTarget(Action action) { location_ = std::move(action); }
    // A picture hides the title; a null one shows the placeholder and the title.
    void setFace(const QImage &image);
    void setID(int number);
    void setTitle(const QString &) {}
    // The texts from the string tables (at every layout).
    void refreshTexts();

    UIImageView *ivFace() const { return ivFace_; }
    UILabel *lblTitle() const { return lblTitle_; }
    UILabel *lblID() const { return lblID_; }
    UIButton *btnSetting() const { return btnSetting_; }
    UIButton *btnLocation() const { return btnLocation_; }
    bool hasFace() const { return hasFace_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int tag_ = 0;
    bool hasFace_ = false;
    Action setting_, location_;
    UIImageView *ivFace_;
    UILabel *lblTitle_;
    UILabel *lblID_;
    UIButton *btnSetting_;
    UIButton *btnLocation_;
    QWidget *ivSpliter_;
};
