// Releases a device's cloud-storage service for an account whose user name
// is a mobile number: the cloud sends the account a six-digit code, the user
// types it and confirms, the cloud unbinds, and the device record and the
// local cloud store follow before the delegate hears of it. The cloud
// service screen presents it; e-mail accounts unbind there without a code.
//
// The code field holds at most six characters and no blanks (blanks of a
// paste are dropped; a paste that would pass six is dropped whole), and the
// unbind button is on exactly when the field holds six digits. The code
// button counts down from 59 (CodeCountdown, on the replaceable clock) before
// a new code may be asked for; leaving the screen stops the count. Web replies
// arrive on the web client's workers: the store writes of a successful
// unbinding happen there; the delegate call and everything the screen shows
// on the main thread, and nothing for a screen (or a delegate) that is gone.
// Presented without a parent, so it is deleted once dismissed.
#pragma once

#include "app/account/AccountForm.h"
#include "WQSDK/connect/WQDevice.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class CodeCountdown;
class IconTextField;
class UIButton;

class UnbindServiceViewDelegate {
public:
    virtual ~UnbindServiceViewDelegate() = default;
    // The device's service was unbound; `device` is the updated record (its
    // service ID now 0). Called on the main thread, and only while the
    // delegate, a QObject (the presenting screen), still exists: the screen
    // holds it through a guarded pointer, so a delegate destroyed while the
    // reply was on its way is never called. A delegate that is no QObject is
    // never called.
    virtual void didUnbindServiceOfDevice(const std::shared_ptr<WQDevice> &device) = 0;
};

class UnbindServiceViewController : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCodeLength = 6;
    static constexpr int kCountdownSeconds = 60;

    static UnbindServiceViewController *unbindServiceViewControllerWithDevice(
        const std::shared_ptr<WQDevice> &device, UnbindServiceViewDelegate *delegate);
    UnbindServiceViewController(
        const std::shared_ptr<WQDevice> &device, UnbindServiceViewDelegate *delegate, QWidget *parent = nullptr);
    ~UnbindServiceViewController() override;

    void backItemPressed();
    void validCodeButtonPressed();
    void unbindButtonPressed();
    void textFieldDidEditing();

    IconTextField *validCodeTextField() const { return validCodeTextField_; }
    UIButton *validCodeButton() const { return validCodeButton_; }
    UIButton *unbindButton() const { return unbindButton_; }
    UIButton *backItem() const { return bar_.back; }
    int64_t leftSeconds() const;
    bool isCounting() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool codeShouldChange(const TextEditFilter::Change &change);
    void endEditing();

    std::shared_ptr<WQDevice> device_;
    UnbindServiceViewDelegate *delegate_ = nullptr;
    QPointer<QObject> delegateObject_; // the delegate as a QObject: null once it is destroyed
    CodeCountdown *countdown_ = nullptr; // owned (child)
    AccountBar bar_;
    IconTextField *validCodeTextField_ = nullptr;
    UIButton *validCodeButton_ = nullptr;
    UIButton *unbindButton_ = nullptr;
};
