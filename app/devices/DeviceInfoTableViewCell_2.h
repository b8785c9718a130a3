// A row of the normal device list: the device's face picture with a play
// mark, a dark strip along its bottom with the name (or "ID:<n>"), the
// firmware-update mark and the online dot and text, and under it a white
// bar with the cloud-service entry at the left and the delete, edit,
// arm/disarm and alarm-message buttons at the right. The list fills it from
// a device record (setLoginInfo for the local store, setDevice for the cloud
// account) and its workers change one part in place. The face view carries
// the row's device ID (faceTag), so that a worker can tell a reused row that
// shows another device. Main thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>

class BedgeButton;
class UIButton;
class UIImageView;
class UILabel;
struct WQDevice;

class DeviceInfoTableViewCell_2 : public QWidget {
    Q_OBJECT

public:
    explicit DeviceInfoTableViewCell_2(QWidget *parent = nullptr);

    void setLoginInfo(const WQDevice &device);
    void setDevice(const WQDevice &device);
    // What a cell filled from the record shows (setDevice when `cloud`, else
    // setLoginInfo), as text: two records with the same look give cells that
    // draw the same. Without `rowState`, the parts the workers change in
    // place (the online state, the update mark, the unread badge and the
    // face picture) are left out.
    static std::string lookOf(const WQDevice &device, bool cloud, bool rowState = true);

    void onlineStatChange(int32_t state);
    void updataAlarmMessageCount(int32_t count);
    // Shows the update mark for state 2 only.
    void deviceUpdateImageChange(int32_t state);
    void updataAlarmStatu(const WQDevice &device);

    // Armed states 2 and 20 count as armed, every other one as disarmed.
    static bool isArmed(int32_t alarmState);
    // The text key, the dot picture and the text colour of an online state.
    struct OnlineLook {
        const char *key;
        const char *dot;
        QColor colour;
    };
    static OnlineLook onlineLook(int32_t state);

    // The action buttons' group at the right of the control bar: its width
    // and the text size of the buttons' words, for a bar of that width with
    // or without the cloud-service entry at its left.
    static constexpr int kGroupWidth = 203;
    static constexpr int kTextSize = 12;
    struct ActionGroup {
        int width;
        int textSize;
    };
    // The group narrows to no less than its words need so that the cloud
    // entry's word (empty: not shown) stays whole on one line.
    static ActionGroup actionGroup(int barWidth, bool cloudShown, const QString &cloudWord = QString());
    // Where the cloud entry's word begins, right of its button.
    static constexpr int kCloudLabelX = 35;

    int32_t faceTag() const { return faceTag_; }
    void setFaceTag(int32_t id) { faceTag_ = id; }

    UIImageView *imgPlayFace() const { return imgPlayFace_; }
    UIImageView *imgDeviceUpdate() const { return imgDeviceUpdate_; }
    UIImageView *imgOnlineStatu() const { return imgOnlineStatu_; }
    UILabel *lblDeviceID() const { return lblDeviceID_; }
    UILabel *lblOnlineStatu() const { return lblOnlineStatu_; }
    UIButton *btnCloudService() const { return btnCloudService_; }
    UILabel *lblCloudService() const { return lblCloudService_; }
    BedgeButton *btnDelete() const { return btnDelete_; }
    BedgeButton *btnEdit() const { return btnEdit_; }
    BedgeButton *btnSetAlarm() const { return btnSetAlarm_; }
    BedgeButton *btnAlarmMsg() const { return btnAlarmMsg_; }

signals:
    // A click on the row outside its buttons.
    void tapped();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The strip's height for a name on one line; the air above and below
    // a name on two lines; the height of the state's own line under a name
    // laid across the strip.
    static constexpr int kStripHeight = 35;
    static constexpr int kStripAir = 2;
    static constexpr int kStateLineHeight = 24;

    void fillCommon(const WQDevice &device);
    void layoutParts();
    // The width the longest state word of the language needs.
    int longestStateWidth() const;

    int32_t faceTag_ = 0;
    UIImageView *imgPlayFace_;
    UIImageView *imgPlayGo_;
    QWidget *IDStatuContentView_;
    UIImageView *imgIDIcon_;
    UILabel *lblDeviceID_;
    UIImageView *imgDeviceUpdate_;
    UIImageView *imgOnlineStatu_;
    UILabel *lblOnlineStatu_;
    QWidget *vCtrContentView_;
    UIButton *btnCloudService_;
    UILabel *lblCloudService_;
    BedgeButton *btnDelete_;
    BedgeButton *btnEdit_;
    BedgeButton *btnSetAlarm_;
    BedgeButton *btnAlarmMsg_;
    QWidget *vSeperator_[3];
};
