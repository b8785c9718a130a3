// The application's short version string (the build's WQ_APP_VERSION): shown
// by the about page and part of the per-version first-run keys.
#pragma once

#include <QString>

QString appShortVersionString();
