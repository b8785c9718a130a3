/*
 * Builds and wires small pieces of player screens, keeping nothing between calls: the caller
 * passes the previous alert back in, and the dimming lives in a filter object on each button. The
 * snapshot is the one path that changes threads. It raises the HUD, reads the picture on a worker,
 * returns to the main queue to save it, and takes the HUD down before the caller hears the
 * outcome.
 */
#include "app/screenkit/PlayerScreenParts.h"

#include "WQSDK/player/WQMediaPlayer.h"
#include "app/widgets/Localization.h"
#include "app/widgets/ToastHUD.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "platform/Dispatch.h"
#include "platform/PhotoAlbum.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>

namespace {

class DimWhenDisabled : public QObject {
public:
    using QObject::QObject;

protected:
    // EnabledChange arrives after the state has changed, so isEnabled() already gives the new one.
    // Clearing the effect also deletes it, as the widget owns it. Returning false lets the button
    // handle the event as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isEnabled()) {
                w->setGraphicsEffect(nullptr);
            } else if (!w->graphicsEffect()) {
                auto *dim = new QGraphicsOpacityEffect(w);
                dim->setOpacity(0.4);
                w->setGraphicsEffect(dim);
            }
        }
        return false;
    }
};

} // namespace

namespace PlayerScreen {

void dimWhenDisabled(QWidget *button)
{
    // The filter is the button's child, so it lives exactly as long as the button it watches.
    button->installEventFilter(new DimWhenDisabled(button));
}

QLabel *pictureTimeLabel(QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("0000-00-00 00:00:00"), parent);
    label->setObjectName(QStringLiteral("PanoTimeLabel"));
    label->setFont(QFont(QStringLiteral("HelveticaNeue"), 18));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->hide();
    return label;
}

TwoButtonAlertView *askStopAndBack(QWidget *screen, TwoButtonAlertView *previous, std::function<void()> yes,
                                   std::function<void()> no)
{
    // The old blocks are emptied before the dismissal, so nothing the dismissal sets off can run
    // the earlier answers.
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

void snapshotToAlbum(
    QWidget *screen, std::shared_ptr<MediaPlayerCore> player, std::function<void(const char *key)> done)
{
    using platform::Dispatch;
    ToastHUD::Request hud;
    hud.text = L("noticeScreenShot");
    hud.type = ToastHUD::Loading;
    ToastHUD::showHUD(screen->window(), hud);
    QPointer<QWidget> self(screen);
    // The picture's conversion runs on the worker; the player's core lives as
    // long as the worker holds it, even when the screen closes meanwhile.
    Dispatch::globalAsync([self, player = std::move(player), done = std::move(done)] {
        const QImage picture = player ? player->currentPicture() : QImage();
        Dispatch::mainAsync([self, picture, done] {
            if (!self)
                return;
            // Both outcomes end here. The screen is checked again because the album may answer
            // later, and the HUD goes first so that it cannot take down a message that done puts
            // up.
            auto finish = [self, done](const char *key) {
                if (!self)
                    return;
                ToastHUD::Request gone;
                gone.type = ToastHUD::Dismiss;
                ToastHUD::showHUD(self->window(), gone);
                done(key);
            };
            // A missing player and a player without a picture both arrive here as a null image.
            if (picture.isNull()) {
                finish("noticeScreenshotFail");
                return;
            }
            platform::PhotoAlbum::saveImage(picture, [finish](bool ok, const QString &) {
                finish(ok ? "noticeFileSaveToAlbums" : "noticeSCNOAlbumsPri");
            });
        });
    });
}

} // namespace PlayerScreen
