// A short film for the album and player tests, made with ffmpeg from its
// test pattern: H.264 at 320x240, 25 frames a second, baseline profile
// without B-frames (yuv420p), as the album's player decodes it; with a tone,
// a 440 Hz mono AAC sound track at 16 kHz beside it.
#pragma once

#include <QString>

namespace wqtest {

// The film `name` (a file name, "x.mp4"), `seconds` long, in a temporary
// folder that lasts as long as the process. Made once: a later call with
// the same name returns the file made first. The calling test fails when
// ffmpeg does not make it.
QString testFilm(const QString &name, int seconds, bool tone = false);

} // namespace wqtest
