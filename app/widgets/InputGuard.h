// Holds back the input that must not reach the widgets under a modal layer:
// mouse, touch, key and wheel events. Covering layers (the alert's dimming
// view, the pop-up menu's overlay, the bottom selector's backdrop) catch the
// taps aimed at what lies below them, but not the keyboard: a focused button
// under a confirmation would still take Space or Enter. The guard watches
// the application's events and drops those.
//
// Two kinds of hold:
//   holdWindow   the whole window takes no input (the HUD's notices shown
//                with "enabled" false); one window at a time
//   addLayer     while the layer is visible, the widgets of its parent view
//                take no input, except the layer itself, the widgets given
//                as allowed (the alert card, the selector's pop-up) and
//                their children. Dropped when the layer goes.
//
// One guard for the whole run, made on first use. Main thread only.
#pragma once

#include <QList>
#include <QWidget>

namespace InputGuard {

// Holds (or, with null, releases) every input of the window.
void holdWindow(QWidget *window);
bool holdsWindow(const QWidget *window);

// Covers the layer's parent view while the layer is visible; a second call
// for the same layer replaces its allowed widgets.
void addLayer(QWidget *layer, const QList<QWidget *> &allowed = {});
void removeLayer(QWidget *layer);

// Whether input aimed at the widget is held back now.
bool blocks(const QWidget *target);

} // namespace InputGuard
