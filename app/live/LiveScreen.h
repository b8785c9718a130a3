// What both live-view screens (the plain and the panorama one) do alike when
// they close: the "stop and go back?" question and the leaving itself.
// Main thread only.
#pragma once

#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>

class DataBaseManager;
struct LoginHandle;
struct MediaPlayerCore;
class PlayDelegate;
class QLabel;
class QWidget;
class TwoButtonAlertView;

namespace LiveScreen {

// Asks "noticeMsgStopAndback" over screen. A question still up (the one of
// the other orientation) goes first without acting. Returns the new one.
TwoButtonAlertView *askStopAndBack(QWidget *screen, TwoButtonAlertView *previous, std::function<void()> yes,
                                   std::function<void()> no);

// The application no longer plays; the screen goes without animation and
// then the delegate (may be null) hears that it stopped.
void close(QWidget *screen, PlayDelegate *delegate);

// The application delegate's playing flag.
void setAppPlaying(bool playing);

// Keeps picture as the device's face picture (the account's device table
// when a user is logged in, else the local one by device id or row id) and
// has the device list load again. Nothing for a null picture.
void saveFacePicture(const LoginHandle &login, const QImage &picture, DataBaseManager &database);

// The snapshot button: a loading HUD over screen, then a worker takes the
// player's current picture (read under the player's decoder lock, so a busy
// main thread cannot make the snapshot fail) and puts it into the album. done
// (main thread, the HUD gone, only while screen lives) gets the toast key of
// the outcome.
void snapshotToAlbum(
    QWidget *screen, std::shared_ptr<MediaPlayerCore> player, std::function<void(const char *key)> done);

// The tool button looks switched off while it is (a disabled button's
// picture would otherwise look the same).
void dimWhenDisabled(QWidget *button);

// The panorama screens' picture time ("PanoTimeLabel"): white HelveticaNeue
// 18 on the picture, hidden; the panorama player fills it and shows it with
// the first stamped picture. Sized for a text of its form until then.
QLabel *pictureTimeLabel(QWidget *parent);

} // namespace LiveScreen
