#include "app/live/LiveScreen.h"

#include "WQSDK/connect/LoginHandle.h"
#include "WQSDK/player/WQMediaPlayer.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/stores/DataBaseManager.h"
#include "app/stores/StorePictures.h"
#include "app/widgets/ToastHUD.h"
#include "platform/Dispatch.h"
#include "platform/PhotoAlbum.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>

#include "app/screenkit/PlayDelegate.h"
#include "app/shell/AppDelegate.h"
#include "app/screenkit/Presenter.h"
#include "app/widgets/Localization.h"
#include "app/widgets/TwoButtonAlertView.h"

namespace {

class DimWhenDisabled : public QObject {
public:
    using QObject::QObject;

protected:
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

namespace LiveScreen {

void dimWhenDisabled(QWidget *button)
{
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

void saveFacePicture(const LoginHandle &login, const QImage &picture, DataBaseManager &database)
{
    if (picture.isNull())
        return;
    AppDelegate *delegate = AppDelegate::shared();
    if (delegate && delegate->isUserLogin()) {
        WQDevice device;
        device.setDevID(login.nDevID);
        device.imageFace = std::make_shared<const QImage>(picture);
        CLDDatabaseManager::defaultManager().updateDeviceFace(device);
        delegate->_isToLoadDeviceList = true;
        return;
    }
    const QByteArray jpeg = StorePictures::encode(std::make_shared<const QImage>(picture), "JPEG", 100);
    if (jpeg.isEmpty())
        return;
    if (login.nDevID >= 1)
        database.updateFaceDataDevID(login.nDevID, login.strUsername, login.strPassword, jpeg);
    else
        database.updateFaceDataID(login.nID, jpeg);
    if (delegate)
        delegate->_isToLoadDeviceList = true;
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
            auto finish = [self, done](const char *key) {
                if (!self)
                    return;
                ToastHUD::Request gone;
                gone.type = ToastHUD::Dismiss;
                ToastHUD::showHUD(self->window(), gone);
                done(key);
            };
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

} // namespace LiveScreen
