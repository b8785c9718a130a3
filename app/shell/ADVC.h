// The launch advertisement's screen: the stored picture over the whole
// window and a skip button in its top right corner that counts the seconds
// left ("Skip5", "Skip4", ...) on the replaceable clock. The skip button
// tells the delegate, which ends the advertisement; the count stops when the
// screen goes. Main thread only.
#pragma once

#include <QImage>
#include <QWidget>

class ClockTimer;
class UIButton;
class UIImageView;

// Told when the user skips the advertisement.
class LaunchImageControllerDelegate {
public:
    virtual ~LaunchImageControllerDelegate() = default;
    virtual void appdelegateShouldChangeRootViewController() = 0;
};

class ADVC : public QWidget {
    Q_OBJECT

public:
    // `seconds` is the count the skip button starts from.
    ADVC(LaunchImageControllerDelegate *delegate, int seconds, QWidget *parent = nullptr);
    ~ADVC() override;

    void setLaunchImage(const QImage &image);
    void clickDisMissBtn();

    UIImageView *launchImageView() const { return launchImageView_; }
    UIButton *disMissBtn() const { return disMissBtn_; }
    int secondsLeft() const { return count_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();
    void updateTitle();

    LaunchImageControllerDelegate *delegate_;
    UIImageView *launchImageView_;
    UIButton *disMissBtn_;
    ClockTimer *timer_;
    int count_;
};
