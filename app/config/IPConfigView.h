// The static IP panel (page 117) of the configuration screen: an address
// from DHCP, or a fixed address with mask, gateway and two DNS servers.
//
// The screen reads the device's IP settings each time the panel opens (no
// stored record is reused) and hands the record to getIpConfigResult(); it
// keeps that record (ConfigViewController::ipConfigInfo) as the values last
// read or written, from which the fields are filled again whenever the fixed
// option is chosen. Saving checks a fixed address field by field (the second
// DNS may stay empty), and sends nothing when the choice and the values are
// those of the record: the success alert comes at once. A write the device
// does not know (-100) reads "not supported"; the panel stays open on every
// failure and closes on success.
// Main thread only.
#pragma once

#include "app/config/ConfigPanelView.h"

#include "WQSDK/settings/IPConfigInfo.h"

#include <array>

class ConfigViewController;
class QLineEdit;
class QScrollArea;
class UIImageView;

class IPConfigView : public ConfigPanelView {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 50; // points
    static constexpr int kSectionHeader = 15; // points
    static constexpr int kTableHeightDHCP = 115; // points: the two options
    static constexpr int kTableHeightFixed = 380; // points: with the five addresses

    explicit IPConfigView(QWidget *parent = nullptr);

    // --- what the screen calls ---
    // Opening: DHCP chosen, the fields empty, the table and Save hidden
    // until the read comes.
    void prepareForOpen();
    // A read's record (256) as the screen stored it.
    void getIpConfigResult(const IPConfigInfo &record);

    // --- what the user does ---
    void onClickAutoDevideIP();
    void onClickManualDevideIP();
    void onClickSave();

    // The key of the first check a fixed address fails, null when it passes.
    static const char *fixedAddressProblem(const IPConfigInfo &info);

    // --- state and parts (tests read them) ---
    bool mCheck() const { return mCheck_; }
    QWidget *IPConfigTableView() const { return table_; }
    UIButton *btnAutoDevideIP() const { return btnAuto_; }
    UIButton *btnManualDevideIP() const { return btnManual_; }
    UIImageView *imgAutoStatu() const { return imgAuto_; }
    UIImageView *imgManualStatu() const { return imgManual_; }
    QLineEdit *tfIPaddr() const { return fields_[0]; }
    QLineEdit *tfMask() const { return fields_[1]; }
    QLineEdit *tfGateway() const { return fields_[2]; }
    QLineEdit *tfDNS1() const { return fields_[3]; }
    QLineEdit *tfDNS2() const { return fields_[4]; }
    UIButton *btnSave() const { return btnSave_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ConfigViewController *controller() const;
    void chooseFixed(bool fixed);
    void fillFields(const IPConfigInfo &record);
    void layoutContent();
    void retranslate();

    bool mCheck_ = false;

    // Children, owned through Qt.
    QScrollArea *scroll_;
    QWidget *content_;
    QWidget *table_;
    QWidget *autoRow_;
    QWidget *manualRow_;
    UIImageView *imgAuto_;
    UIImageView *imgManual_;
    UILabel *lblAuto_;
    UILabel *lblManual_;
    UIButton *btnAuto_;
    UIButton *btnManual_;
    std::array<QWidget *, 5> addressRows_ {};
    std::array<UILabel *, 5> labels_ {};
    std::array<QLineEdit *, 5> fields_ {};
    UIButton *btnSave_;
};
