// One row item of the alarm panel: a title at the left and, by style, an
// on/off switch (100), the four external input modes in a 2 x 2 grid of
// radio buttons under the title (101), or the prompt language's two-word
// switch (103). The switch runs the change block when tapped; the input
// modes 10 external detector, 11 internal detector, 12 manual off and 13
// manual on mark the chosen button. Main thread only.
#pragma once

#include <QWidget>

#include <array>
#include <functional>

class QAbstractButton;
class ToggleSwitch;
class UIButton;
class UILabel;
class WQSelectSwitch;

class UIAlarmAndPromtItem : public QWidget {
    Q_OBJECT

public:
    enum Style : int { kStyleSwitch = 100, kStyleIOMode = 101, kStyleLanguage = 103 };
    static constexpr int32_t kLanguageChinese = 1000;
    static constexpr int32_t kLanguageEnglish = 1100;
    static constexpr int32_t kIOModeExternal = 10;
    static constexpr int32_t kIOModeInternal = 11;
    static constexpr int32_t kIOModeManualOff = 12;
    static constexpr int32_t kIOModeManualOn = 13;

    // The switch item (any style other than 101 and 103 is one).
    explicit UIAlarmAndPromtItem(QWidget *parent = nullptr);
    UIAlarmAndPromtItem(int style, QWidget *parent);

    int nStyle() const { return nStyle_; }
    void setTitle(const QString &title);
    // The style-100 switch; isOn is false for the other styles.
    void setOn(bool on, bool animated = false);
    bool isOn() const;
    // 1000 turns the language switch on, 1100 off; other values change nothing.
    void setLanguage(int32_t language);
    int32_t getLanguage() const;
    // Stores the mode; 10 to 13 mark their button.
    void setIOMode(int32_t mode);
    int32_t getIOMode() const { return nIOMode_; }
    void setEnabled(bool enabled);
    bool isItemEnabled() const { return enabled_; }
    void setChangeBlock(std::function<void()> block) { onChangeBlock_ = std::move(block); }

    UILabel *lblTitle() const { return lblTitle_; }
    ToggleSwitch *btnSwitchButton() const { return btnSwitchButton_; }
    WQSelectSwitch *btnLanSwitchButton() const { return btnLanSwitchButton_; }
    // The mode buttons in the order 10, 11, 12, 13.
    UIButton *modeButton(int32_t mode) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void switchChanged();
    void onSelectChange(int32_t mode);
    void markMode(int32_t mode);

    int nStyle_ = kStyleSwitch;
    int32_t nIOMode_ = 0;
    bool enabled_ = true;
    std::function<void()> onChangeBlock_;
    UILabel *lblTitle_ = nullptr; // owned (child)
    ToggleSwitch *btnSwitchButton_ = nullptr; // owned (child), style 100
    WQSelectSwitch *btnLanSwitchButton_ = nullptr; // owned (child), style 103
    std::array<UIButton *, 4> modeButtons_ {}; // owned (children), style 101: 10, 11, 12, 13
};
