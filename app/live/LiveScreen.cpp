/*
 * Closing a live screen clears the playing flag, then dismisses the screen, and the delegate hears
 * of the stop from the dismissal's callback; a face picture goes to the account's or the local
 * table by login state.
 */
#include "app/live/LiveScreen.h"

#include "WQSDK/connect/LoginHandle.h"
#include "app/cloud/CLDDatabaseManager.h"
#include "app/screenkit/PlayDelegate.h"
#include "app/screenkit/Presenter.h"
#include "app/shell/AppDelegate.h"
#include "app/stores/DataBaseManager.h"
#include "app/stores/StorePictures.h"

#include <QPointer>

namespace LiveScreen {

void close(QWidget *screen, PlayDelegate *delegate)
{
    AppDelegate::setAppPlaying(false);
    // The callback can outlive the screen; this pointer turns null when the widget is destroyed,
    // and the delegate is then not called.
    QPointer<QWidget> alive(screen);
    Presenter::dismiss(screen, false, [alive, delegate] {
        if (alive && delegate)
            delegate->PlayDelegateStopPlay();
    });
}

void saveFacePicture(const LoginHandle &login, const QImage &picture, DataBaseManager &database)
{
    if (picture.isNull())
        return;
    AppDelegate *delegate = AppDelegate::shared();
    // Without an application delegate the picture takes the local path, as if nobody were logged
    // in.
    if (delegate && delegate->isUserLogin()) {
        WQDevice device;
        device.setDevID(login.nDevID);
        device.imageFace = std::make_shared<const QImage>(picture);
        CLDDatabaseManager::defaultManager().updateDeviceFace(device);
        delegate->_isToLoadDeviceList = true;
        return;
    }
    // The local table takes JPEG bytes, not an image; a failed encoding returns before the stored
    // picture or the reload flag is touched.
    const QByteArray jpeg = StorePictures::encode(std::make_shared<const QImage>(picture), "JPEG", 100);
    if (jpeg.isEmpty())
        return;
    // Device ids count from 1: with nDevID 0 and nID 7, the update goes by row id 7.
    if (login.nDevID >= 1)
        database.updateFaceDataDevID(login.nDevID, login.strUsername, login.strPassword, jpeg);
    else
        database.updateFaceDataID(login.nID, jpeg);
    if (delegate)
        delegate->_isToLoadDeviceList = true;
}

} // namespace LiveScreen
