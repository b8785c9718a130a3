// The poster of an album video: its first picture, decoded through FFmpeg
// and scaled to fit a target size with its shape kept. The file is whatever
// lies in the album folder, so every failure (no file, no video stream, no
// decodable picture, a size past kMaxSide) answers a null image, never a
// crash. Blocking: callers run it on a global block. Thread-safe.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace album {

// Pictures wider or taller than this are refused: no album video is, and a
// forged header must not make us allocate gigabytes.
constexpr int kMaxPosterSide = 8192;

// The first picture of the video file at path, scaled to fit target (the
// picture's own size when target is not valid). Null on any failure.
QImage firstPicture(const QString &path, QSize target);

// The same over bytes in memory (the fuzz target feeds it).
QImage firstPicture(const uint8_t *data, size_t size, QSize target);

} // namespace album
