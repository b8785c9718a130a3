// Stand-ins for the two root screens until they are built: a page with the
// login screen's look (background "bg_login", a bar titled by "appName", the
// logo) named "LoginController", and a plain page named
// "MainTabViewController" titled by "appName". The application delegate
// makes one of them the root by "UserLoginStatus".
#pragma once

class QWidget;

namespace RootPlaceholder {

QWidget *loginScreen();
QWidget *mainTabScreen();

} // namespace RootPlaceholder
