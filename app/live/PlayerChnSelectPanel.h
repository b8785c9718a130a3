// A panel of 36 channel buttons for choosing one channel of a recorder. The
// owner says how many channels the device has and the word to label them
// with (SetChannels: the first n buttons show "<flag><number>", the others
// are hidden and disabled), then adds its action to the buttons of those
// channels (SetChnBtnTarget); the action gets the tapped button, whose tag
// is the channel number counted from 1. The buttons stand in a 6 x 6 grid
// that fills the panel. Main thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class UIButton;

class PlayerChnSelectPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kButtons = 36;
    using Action = std::function<void(UIButton *sender)>;

    explicit PlayerChnSelectPanel(QWidget *parent = nullptr);

    void SetChannels(uint32_t channels, const QString &flag);
    // Adds the action to the buttons of the channels set last; nothing before
    // the first SetChannels, for 0 channels, or for more channels than there
    // are buttons. Actions added earlier stay.
    void SetChnBtnTarget(Action action);

    // The buttons in channel order once SetChannels ran (empty before).
    const std::vector<UIButton *> &btnArray() const { return btnArray_; }
    uint32_t channels() const { return channels_; }
    // Tag of a button (the channel number), 0 before SetChannels.
    static int tagOf(const UIButton *button);
    UIButton *btnChn(int number) const { return buttons_.at(size_t(number - 1)); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::vector<UIButton *> buttons_; // btnChn1 .. btnChn36, children
    std::vector<UIButton *> btnArray_;
    uint32_t channels_ = 0;
};
