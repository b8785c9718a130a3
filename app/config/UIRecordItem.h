// One row of the recording panel: a title at the left and a switch (style
// 100, the default for any other style), or a title over three frame-size
// tiers (style 101): FHD, HD and SD, each standing for one frame-size code of the
// resolutions the device offers (FHD 1080P 1000; HD 960P 1007, else 720P
// 1001; SD the first offered of D1 1002, VGA 1003, CIF 1004, QVGA 1005).
// Offering only ever turns tiers on; the selected tier shows the checked
// image. Owned by the panel; main thread only.
#pragma once

#include <QWidget>

#include <cstdint>

class ToggleSwitch;
class UILabel;
class UIWQImageButton;

class UIRecordItem : public QWidget {
    Q_OBJECT

public:
    static constexpr int kStyleSwitch = 100;
    static constexpr int kStyleTier = 101;
    static constexpr int kSelectNone = 0;
    static constexpr int kSelectFHD = 200;
    static constexpr int kSelectHD = 201;
    static constexpr int kSelectSD = 202;
    // The rows' titles and the tiers' words are one kind of text, pixels.
    // The tier row holds its title over its tiers (twice a row's height,
    // tierRowHeight), so that each tier's word has a third of the whole
    // width at that size ("Full HD", "Normal") and the tiers keep their
    // thirds whichever are offered.
    static constexpr int kTierTitleSize = 16;
    static int tierRowHeight(int rowHeight) { return 2 * rowHeight; }

    explicit UIRecordItem(int style = kStyleSwitch, QWidget *parent = nullptr);

    int nStyle() const { return nStyle_; }
    void setTitle(const QString &title);
    // The switch (nothing and NO for the tier style).
    void setOn(bool on);
    bool isOn() const;

    // Turns on the tiers the flags offer (never off) and sets their codes.
    // The panel starts each loaded record from resetTiers(), so a device
    // never shows the tiers of the one read before it.
    void resetTiers();
    void setParam(bool p1080, bool p960, bool p720, bool d1, bool vga, bool cif, bool qvga);
    // Selects the tier of a frame-size code; a code of no tier changes nothing.
    void setSelectValue(int32_t code);
    // The selected tier's code, 0 when none is selected.
    int32_t getSelectValue() const;
    int nSelectIndex() const { return nSelectIndex_; }
    // The tier of a device's code: 200, 201, 202, or 0 for a code of none.
    static int tierOf(int32_t code);

    bool isFHDOn() const { return isFHDOn_; }
    bool isHDOn() const { return isHDOn_; }
    bool isSDOn() const { return isSDOn_; }
    int32_t nFHDValue() const { return nFHDValue_; }
    int32_t nHDValue() const { return nHDValue_; }
    int32_t nSDValue() const { return nSDValue_; }

    UILabel *lblTitle() const { return lblTitle_; }
    ToggleSwitch *btnSwitchButton() const { return btnSwitchButton_; }
    UIWQImageButton *btnFHD() const { return btnFHD_; }
    UIWQImageButton *btnHD() const { return btnHD_; }
    UIWQImageButton *btnSD() const { return btnSD_; }
    // Titles the tier buttons again (after a language change).
    void retitle();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutRow();
    void initSelectButtonView();
    void placeTiers();
    void onSelectIndexChange(UIWQImageButton *sender);

    int nStyle_;
    UILabel *lblTitle_; // owned (child)
    ToggleSwitch *btnSwitchButton_ = nullptr; // owned (child), switch style
    UIWQImageButton *btnFHD_ = nullptr; // owned (children), tier style
    UIWQImageButton *btnHD_ = nullptr;
    UIWQImageButton *btnSD_ = nullptr;
    bool isFHDOn_ = false;
    bool isHDOn_ = false;
    bool isSDOn_ = false;
    int32_t nFHDValue_ = 0;
    int32_t nHDValue_ = 0;
    int32_t nSDValue_ = 0;
    int nSelectIndex_ = kSelectNone;
};
