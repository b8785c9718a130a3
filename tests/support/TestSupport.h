// Helpers shared by every test program: waiting while the event loop runs,
// saving a widget's picture for a person to look at, finding test data.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <cstdint>
#include <vector>

class QWidget;
class QImage;

namespace wqtest {

// Pumps the Qt event loop (when an application object exists) until pred
// holds or the timeout passes; returns the last value of pred. Tests wait only
// through this, never through a bare sleep.
bool waitUntil(const std::function<bool()> &pred,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Grabs the widget (GL content included) and writes it as
// <build>/test-pictures/<name>.png; returns the path written, empty on failure.
std::string saveWidgetPicture(QWidget *widget, const std::string &name);
std::string saveImage(const QImage &image, const std::string &name);

// How many colours a picture shows, each to 4 bits a channel, in every 4th
// pixel of every 4th line: a few for a block of one colour, many for a
// picture of something.
int coarseColours(const QImage &image);

// Root of the source tree, for test data checked in beside the tests.
std::string sourceDir();

// The per-process temporary home that the test main made.
std::string tempHome();

// The 16-bit samples of a WAV file with a 44-byte header (empty when unreadable).
std::vector<int16_t> wavSamples(const std::string &path);

// Writes 8 kHz mono 16-bit speech into the sound server's microphone pipe at
// about the real rate, until all is written and heard() holds, or the timeout
// passes; false then (or when the pipe cannot be opened).
bool speakIntoMicPipe(const std::string &pipe, const std::vector<int16_t> &speech,
                      const std::function<bool()> &heard, std::chrono::milliseconds timeout);

} // namespace wqtest

// Every screen's picture comes with the check of its texts.
#include "tests/support/WholeTexts.h"
