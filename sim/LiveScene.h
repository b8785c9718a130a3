// What a simulated camera's lens sees, so that its picture follows what the
// user does to the camera: a plain camera looks at a scene larger than its
// picture (the 640 x 360 sample stream clip, looped) through a window of
// 320 x 240 that its pan-tilt moves shift over the scene, and a flip turns
// its picture upside down (mirrored and flipped). Each picture of its live
// stream is that window, encoded to H.264 as it goes (one slice a picture,
// a key frame every 2 s) with the sample AAC sound between the pictures.
// Fisheye cameras keep their fisheye clip.
//
// Also the small pictures the alarm server sends with a camera's alarms: a
// JPEG of what the camera sees.
//
// The media come from MemoryCards::defaultMediaDir() and are read once per
// process; the functions may be called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "sim/CameraModel.h"
#include "sim/CameraStream.h"

namespace sim {

// Where a plain camera looks, kept in its settings under "view" ({"x",
// "y", "turned"}), so that a fleet that keeps its state keeps it too.
struct CameraView {
    static constexpr int kSceneWidth = 640;
    static constexpr int kSceneHeight = 360;
    static constexpr int kWidth = 320;  // the camera's picture
    static constexpr int kHeight = 240;
    static constexpr int kStep = 16;    // pixels a PTZ step moves the window

    int x = (kSceneWidth - kWidth) / 2; // the window's top left corner in the scene
    int y = (kSceneHeight - kHeight) / 2;
    bool turned = false;                // upside down: mirrored and flipped

    // The camera's view (the middle of its scene, upright, until it moves).
    static CameraView of(const CameraModel &camera);
    // A PTZ move (control message 170): horizontal 1001 left, 1002 right,
    // vertical 1003 up, 1004 down, by kStep pixels for each step (at least
    // one, at most eight), never past the scene's edges.
    static void move(CameraModel &camera, int horizontal, int vertical, int step);
    // A picture orientation (control message 190): 1000 turns the picture
    // over, 0 sets it upright, any other value upside down.
    static void orient(CameraModel &camera, int value);
};

// A plain camera's live stream as its view of its scene; empty when the
// scene clip or an H.264 encoder is missing (the camera then streams the
// small sample clip as it stands).
FrameFeed sceneFeed(std::shared_ptr<const CameraModel> camera);

// A small JPEG of what the camera sees now: 160 x 120 of a plain camera's
// view of its scene, 120 x 120 of a fisheye camera's fisheye picture. Empty
// when it cannot be made.
Bytes cameraThumbnail(const CameraModel &camera);

} // namespace sim
