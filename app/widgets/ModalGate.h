// One alert, notice or question at a time, inside the application's window.
//
// Every alert (the swinging card, the device list's notice box, the text
// notice, the renewal prompt) asks the gate before it shows. With nothing up
// it shows at once; while another is up the request waits and shows when
// that one closes, in the order asked. A request whose key (its texts) is
// already up or waiting is dropped, so a second tap that would ask the same
// question stacks nothing; so is one whose owner is gone by its turn.
//
// The alert up holds the keyboard: bindKeys() makes Return its confirming
// answer and Escape its cancelling one (or its only button), whichever of its
// widgets has the focus. Main thread only.
#pragma once

#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace ModalGate {

// The top-level window an alert goes into: the window of `from` when given,
// else the active window, else the first visible top-level window that is
// not a pop-up or a tool tip. Null without any.
QWidget *hostWindow(QWidget *from = nullptr);

// Runs show() now when no alert is up, else when the ones before it have
// closed. show() must call open() with the alert it shows (or nothing, when
// it decides not to show after all). Returns false when the request was
// dropped at once (the same key is up or waiting); the caller then cleans up.
bool request(QObject *owner, const QString &key, std::function<void()> show);

// The alert now up under `key`, until close() or its destruction.
void open(QWidget *alert, const QString &key);
// The alert has closed: the next waiting request runs (from the event loop).
void close(QWidget *alert);

// The alert up, or null.
QWidget *current();
// Requests waiting behind it.
int waiting();

// Return runs confirm, Escape runs cancel (either may be empty: the key then
// does nothing), for key presses that reach the alert or any of its
// children unanswered. Gives the alert the keyboard focus now.
void bindKeys(QWidget *alert, std::function<void()> confirm, std::function<void()> cancel);

} // namespace ModalGate
