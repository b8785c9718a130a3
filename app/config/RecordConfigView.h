// The recording settings panel (page 114) of the configuration screen:
// automatic, alarm and sound recording switches, the frame-size tiers, the
// memory card's size and free space, save and format. The screen runs the
// reads and writes (ConfigViewController_Cycle.cpp); the panel shows a
// record, builds the record a save sends and asks before formatting.
//
// A record without isNewVersion hides the sound and frame-size rows; a save
// then sends the stored sound state and frame size, so an unchanged save is
// recognised as one. The frame size sent is the device's own code while the
// user kept its tier (a CIF device stays CIF although its tier stands for
// D1), else the code of the tier picked.
// Owned by the configuration screen; main thread only.
#pragma once

#include "app/config/ConfigPanelView.h"

#include "WQSDK/settings/RecordInfo.h"

#include <memory>

class QScrollArea;
class UIButton;
class UILabel;
class UIRecordItem;

class RecordConfigView : public ConfigPanelView {
    Q_OBJECT

public:
    static constexpr double kRowHeight = 50; // points
    static constexpr double kStripHeight = 36; // points

    // What the card strip shows for a record.
    struct CardText {
        QString size;
        QString remain;
        bool error = false; // red text
        bool formatShown = false;
    };
    static CardText cardText(const RecordInfo &record);

    explicit RecordConfigView(QWidget *parent = nullptr);

    // Sets every text from the string tables.
    void retitle();
    // Loading: the controls hidden, both card labels empty.
    void showLoading();
    // A read record (the stored one): switches, rows, tiers and card.
    void showRecord(const RecordInfo &stored);
    // The card part of a record alone.
    void showCard(const RecordInfo &record);
    // The record a save sends, from the controls and the stored record;
    // unchanged tells that it equals the stored one.
    std::shared_ptr<RecordInfo> recordToSend(const RecordInfo &stored, bool *unchanged) const;

    UIRecordItem *riAutoRecord() const { return riAutoRecord_; }
    UIRecordItem *riAlarmRecord() const { return riAlarmRecord_; }
    UIRecordItem *riAudioEnalbe() const { return riAudioEnalbe_; }
    UIRecordItem *riFrameSize() const { return riFrameSize_; }
    UILabel *lblDiskSize() const { return lblDiskSize_; }
    UILabel *lblDiskRemainSize() const { return lblDiskRemainSize_; }
    QWidget *vRecordTopToolView() const { return vRecordTopToolView_; }
    QWidget *recordConfigTableView() const { return table_; }
    UIButton *btnRecordSave() const { return btnRecordSave_; }
    UIButton *btnFormatSDCard() const { return btnFormatSDCard_; }

signals:
    void saveRequested();
    // The user confirmed the format.
    void formatRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutPage();
    void onFormatSDCardClick();

    QScrollArea *scroll_; // owned (child)
    QWidget *content_; // owned by the scroll area
    QWidget *vRecordTopToolView_;
    UILabel *lblDiskSize_;
    UILabel *lblDiskRemainSize_;
    QWidget *table_;
    UIRecordItem *riAutoRecord_;
    UIRecordItem *riAlarmRecord_;
    UIRecordItem *riAudioEnalbe_;
    UIRecordItem *riFrameSize_;
    UIButton *btnRecordSave_;
    UIButton *btnFormatSDCard_;
};
