// Stand-in for the main tab screen until it is built: a plain page named
// "MainTabViewController" titled by "appName". The application delegate
// makes it the root while an account is logged in, and the login screen
// after a login or a try-out.
#pragma once

class QWidget;

namespace RootPlaceholder {

QWidget *mainTabScreen();

} // namespace RootPlaceholder
