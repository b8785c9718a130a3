// Pictures made from colours: a one-point picture of a colour, and a
// picture's shape (its alpha) filled with a colour on a transparent ground,
// as the first-run guide darkens its mask picture. Any thread (QImage only).
#pragma once

#include <QColor>
#include <QImage>

namespace ImageCategories {

// 1 x 1, scale 1, filled with the colour.
QImage imageWithColor(const QColor &color);
// The receiver's size and scale; where the receiver is opaque the colour,
// where it is transparent nothing, in between the colour at that coverage.
// A null receiver gives a null image.
QImage maskImage(const QImage &image, const QColor &color);

} // namespace ImageCategories
