#include "app/live/LiveScreen.h"

#include "app/shell/PlayDelegate.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/Presenter.h"
#include "app/widgets/Localization.h"
#include "app/widgets/TwoButtonAlertView.h"

namespace LiveScreen {

TwoButtonAlertView *askStopAndBack(QWidget *screen, TwoButtonAlertView *previous, std::function<void()> yes,
                                   std::function<void()> no)
{
    if (previous) {
        previous->setLeftBlock({});
        previous->setRightBlock({});
        previous->dismissAlert();
    }
    auto *alert = new TwoButtonAlertView(QString(), L("noticeMsgStopAndback"), L("btnYES"), L("btnNO"));
    alert->setObjectName(QStringLiteral("stopAlert"));
    alert->setLeftBlock(std::move(yes));
    alert->setRightBlock(std::move(no));
    alert->show(screen);
    return alert;
}

void close(QWidget *screen, PlayDelegate *delegate)
{
    setAppPlaying(false);
    QPointer<QWidget> alive(screen);
    Presenter::dismiss(screen, false, [alive, delegate] {
        if (alive && delegate)
            delegate->PlayDelegateStopPlay();
    });
}

void setAppPlaying(bool playing)
{
    if (AppDelegate *d = AppDelegate::shared())
        d->_isPlaying = playing;
}

} // namespace LiveScreen
