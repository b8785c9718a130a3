// Helpers shared by every test program: waiting while the event loop runs,
// saving a widget's picture for a person to look at, finding test data.
#pragma once

#include <chrono>
#include <functional>
#include <string>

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

// Root of the source tree, for test data checked in beside the tests.
std::string sourceDir();

// The per-process temporary home that the test main made.
std::string tempHome();

} // namespace wqtest
