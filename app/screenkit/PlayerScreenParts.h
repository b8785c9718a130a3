// What the screens that show a player (the live views and the recording
// playback screens) share: the "stop and go back?" question, the snapshot
// into the album, the dimmed look of a disabled tool button and the
// panorama screens' picture-time label. Main thread only.
#pragma once

#include <functional>
#include <memory>

struct MediaPlayerCore;
class QLabel;
class QWidget;
class TwoButtonAlertView;

namespace PlayerScreen {

// Asks "noticeMsgStopAndback" over screen. A question still up (the one of
// the other orientation) goes first without acting. Returns the new one.
TwoButtonAlertView *askStopAndBack(QWidget *screen, TwoButtonAlertView *previous, std::function<void()> yes,
                                   std::function<void()> no);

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

} // namespace PlayerScreen
