// Fisheye circles of the panorama player; see FisheyeCircle.h.
#include "WQSDK/pano/FisheyeCircle.h"

// Picks the circle for a picture: the device's when it passes both checks, otherwise one chosen
// from the picture's size.
FisheyeCircle defaultFisheyeCircle(int32_t width, int32_t height)
{
    if (width == 960 && height == 960)
        return {480, 480, 470};
    // Square 960 pictures have already returned above.
    if (height == 960)
        return {658, 484, 450};
    if (height == 1080)
        return {961, 518, 601};
    return {width / 2, height / 2, height};
}

bool isFisheyeCircleGiven(const FisheyeCircle &device)
{
    return device.x >= 1 && device.y >= 1 && device.radius >= 1;
}

bool isFisheyeCircleInside(const FisheyeCircle &device, int32_t width, int32_t height)
{
    // Checks only the upper bounds; isFisheyeCircleGiven supplies the lower ones, so
    // fisheyeCircleFor needs both.
    return device.x < width && device.y < height;
}

FisheyeCircle fisheyeCircleFor(const FisheyeCircle &device, int32_t width, int32_t height)
{
    if (isFisheyeCircleGiven(device) && isFisheyeCircleInside(device, width, height))
        return device;
    return defaultFisheyeCircle(width, height);
}
