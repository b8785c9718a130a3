// The device-account panel: changes the user name and password kept on the
// device itself. This is the part the device entry screens open: it shows
// itself over its parent for one device and has a back button; once the
// account on the device was changed, accountChanged() tells every open
// device panel through "MODIFY_PWD_SUCCESS". Reading and writing the
// account on the device come with the configuration screens. Main thread
// only.
#pragma once

#include <QWidget>

#include <memory>

class UIButton;
class UILabel;
struct WQDevice;

class DevicePWDModefyView : public QWidget {
    Q_OBJECT

public:
    explicit DevicePWDModefyView(const QRect &frame, QWidget *parent = nullptr);

    // Shows the panel for the device.
    void getPasswordConfig(const std::shared_ptr<WQDevice> &device);
    std::shared_ptr<WQDevice> device() const { return device_; }

    // The account on the device was changed: posts "MODIFY_PWD_SUCCESS" (no
    // object) and closes the panel.
    void accountChanged();

    UILabel *lblTitle() const { return lblTitle_; }
    UIButton *btnBack() const { return btnBack_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::shared_ptr<WQDevice> device_;
    QWidget *vTopBar_;
    UILabel *lblTitle_;
    UIButton *btnBack_;
};
