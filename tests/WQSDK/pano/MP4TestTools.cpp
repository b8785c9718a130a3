// The MP4 checks of the player tests (ffprobe, ffmpeg), built into this
// program as well.
#include "tests/WQSDK/player/MP4TestTools.cpp"
