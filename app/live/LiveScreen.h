// What both live-view screens (the plain and the panorama one) do alike when
// they close: the leaving itself and the device's face picture taken from
// the last picture. What they share with the recording playback screens is
// in app/screenkit/PlayerScreenParts.h. Main thread only.
#pragma once

#include <QImage>

class DataBaseManager;
struct LoginHandle;
class PlayDelegate;
class QWidget;

namespace LiveScreen {

// The application no longer plays; the screen goes without animation and
// then the delegate (may be null) hears that it stopped.
void close(QWidget *screen, PlayDelegate *delegate);

// Keeps picture as the device's face picture (the account's device table
// when a user is logged in, else the local one by device id or row id) and
// has the device list load again. Nothing for a null picture.
void saveFacePicture(const LoginHandle &login, const QImage &picture, DataBaseManager &database);

} // namespace LiveScreen
