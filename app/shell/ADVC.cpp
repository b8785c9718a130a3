/*
 * Shows a picture with a skip button over it and counts down in the button's title. The
 * constructor starts the timer, and each tick() lowers the count and redraws the title. Running
 * out of seconds only stops the timer; the delegate is called from the button's click alone.
 */
#include "app/shell/ADVC.h"

#include "app/widgets/ClockTimer.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"


namespace {

constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 30;
constexpr int kButtonTop = 30;
constexpr int kButtonRightMargin = 24;

} // namespace

ADVC::ADVC(LaunchImageControllerDelegate *delegate, int seconds, QWidget *parent)
    : QWidget(parent)
    , delegate_(delegate)
    , launchImageView_(new UIImageView(this))
    , disMissBtn_(new UIButton(this))
    , timer_(new ClockTimer(this))
    , count_(seconds)
{
    setObjectName(QStringLiteral("ADVC"));
    // Without this a child widget would not paint the white set below.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    launchImageView_->setObjectName(QStringLiteral("launchImageView"));
    disMissBtn_->setObjectName(QStringLiteral("disMissBtn"));
    disMissBtn_->titleLabel()->setFont(systemFontOfSize(15));
    disMissBtn_->setTitleColor(Qt::white);
    disMissBtn_->setBackgroundColor(QColor(38, 38, 38, int(0.6 * 255)));
    disMissBtn_->setCornerRadius(4);
    connect(disMissBtn_, &QAbstractButton::clicked, this, &ADVC::clickDisMissBtn);
    // Set before the first tick, so the full count shows for the first second.
    updateTitle();
    connect(timer_, &ClockTimer::timeout, this, &ADVC::tick);
    timer_->start(1.0, true);
}

ADVC::~ADVC() = default;

void ADVC::setLaunchImage(const QImage &image)
{
    launchImageView_->setImage(image);
}

void ADVC::clickDisMissBtn()
{
    // Without a delegate a click does nothing.
    if (delegate_)
        delegate_->appdelegateShouldChangeRootViewController();
}

void ADVC::resizeEvent(QResizeEvent *)
{
    launchImageView_->setGeometry(rect());
    // Placed from the right edge: in a 375 wide window the button starts at 375 - 24 - 60 = 291.
    disMissBtn_->setGeometry(width() - kButtonRightMargin - kButtonWidth, kButtonTop, kButtonWidth, kButtonHeight);
    disMissBtn_->raise();
}

void ADVC::hideEvent(QHideEvent *)
{
    // Only the constructor starts the timer, so a screen shown again keeps the count it had.
    timer_->stop();
}

void ADVC::tick()
{
    const bool ran = count_ < 1;
    --count_;
    if (ran)
        timer_->stop();
    updateTitle();
}

void ADVC::updateTitle()
{
    disMissBtn_->setTitle(L("lblskip") + QString::number(count_));
}
