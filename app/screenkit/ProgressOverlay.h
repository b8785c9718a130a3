// The modal progress overlay: a box in the middle of the main window with a
// spinner (busy), a check mark (success) or an "i" (information) above an
// optional status text, over a mask that takes every click so the screens
// below cannot be used meanwhile. It stays until dismissed, at once or after
// a delay, with a completion that runs once it is gone; a success or an
// information message also goes by itself after minimumDismissTime() (5 s),
// so a forgotten one never holds the window. A new show replaces what is up
// and cancels a pending dismissal (its completion does not run).
//
// Defaults the shell sets at start-up: light style (white box, dark
// content), black mask (the window dimmed), flat animation (no zoom). The
// overlay has the objectName "ProgressOverlay"; its parts "ProgressStatus",
// "ProgressSpinner" and "ProgressMark" (property "wqMark": "success" or
// "info"). Main thread only; the overlay lives in MainWindow::instance().
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace ProgressOverlay {

enum class Style { Light, Dark };
enum class MaskType { None, Clear, Black };
enum class AnimationType { Flat, Native };

void setDefaultStyle(Style style);
void setDefaultMaskType(MaskType mask);
void setDefaultAnimationType(AnimationType animation);
Style defaultStyle();
MaskType defaultMaskType();
AnimationType defaultAnimationType();

void show();
void showWithStatus(const QString &status);
void showSuccessWithStatus(const QString &status);
void showInfoWithStatus(const QString &status);

void dismiss(std::function<void()> completion = {});
void dismissWithDelay(double seconds, std::function<void()> completion = {});

bool isVisible();
// The overlay widget while it is up, else null.
QWidget *view();

double minimumDismissTime();
void setMinimumDismissTime(double seconds);

} // namespace ProgressOverlay
