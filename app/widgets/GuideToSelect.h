// The hint a tab page shows for a few seconds when the user comes to it:
// "choose here". A frame around the device row that blinks between the
// accent colour and grey, one cycle a second, with a clear inside, so the
// row's own words show through it (a strip of text laid over the row hid
// the very name it asked about).
// Its words ("lblChooseDeviceHint") are its tool tip and accessible name.
// Takes no clicks. Owned by its Qt parent; main thread only.
#pragma once

#include <QTimer>
#include <QWidget>

class GuideToSelect : public QWidget {
    Q_OBJECT

public:
    // Points of the frame outside the row it is laid around.
    static constexpr int kOutset = 3;

    explicit GuideToSelect(QWidget *parent = nullptr);

    // Lays the frame around the row (in the parent's coordinates).
    void surround(const QRect &row);
    // The words of the loaded language.
    void setHintText(const QString &text);
    // Whether the accent half of the blink shows now.
    bool highlighted() const { return highlighted_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer blink_;
    bool highlighted_ = true;
};
