// The album's delete confirmation on screen: what the phone's photo library
// asks before it deletes. install() makes the album stand-in ask through a
// card ("AlbumDeleteAlertView") over the screen on top: "Delete n item(s)?"
// with Yes (delete) and No. A card that closes any other way (the window
// going away) answers no. Main thread only.
#pragma once

namespace AlbumDeleteCard {

void install();

} // namespace AlbumDeleteCard
