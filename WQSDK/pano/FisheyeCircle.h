// The fisheye circle (centre and radius, in picture pixels) that the panorama
// player hands to its view with the pictures: the device's own when it gave
// one, else a default by picture size that fits the fisheye cameras' usual
// sensors.
#pragma once

#include <cstdint>

struct FisheyeCircle {
    int32_t x = 0;
    int32_t y = 0;
    int32_t radius = 0;
    bool operator==(const FisheyeCircle &) const = default;
};

// 960 x 960: (480, 480) radius 470; height 960 otherwise: (658, 484) 450;
// height 1080: (961, 518) 601; any other size: its centre, radius its height.
FisheyeCircle defaultFisheyeCircle(int32_t width, int32_t height);

// Whether the device gave a circle at all: all three values at least 1.
bool isFisheyeCircleGiven(const FisheyeCircle &device);
// Whether a given circle's centre lies inside a picture of that size. A lens
// circle may reach past the picture's edges, but one centred outside it is
// another picture's circle (a device's bad data) and would leave the view
// black.
bool isFisheyeCircleInside(const FisheyeCircle &device, int32_t width, int32_t height);

// The device's circle when it gave one whose centre lies inside the picture,
// else the default for the picture size.
FisheyeCircle fisheyeCircleFor(const FisheyeCircle &device, int32_t width, int32_t height);
