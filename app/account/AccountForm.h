// What the account forms (registration and reset, password change, account
// details) share: their own navigation bar, and an edit filter that asks the
// screen about each change of a text field before the field makes it.
//
// The bar: 44 points high across the top, accent colour, the title in white
// 18-point type in the middle, and the 44 x 44 back button with the white
// back arrow at its left edge (object name "btnBack", so that Escape finds
// it).
//
// The edit filter turns the keys that change a field's text (typing,
// Backspace, Delete, paste, cut, an input method's commit) into the range
// they replace and the text they put there, and asks the screen first: true
// lets the field make the change itself (and report it as an edit), false
// drops it (the screen may have changed the text on its own). Edits the
// filter cannot describe so (undo, redo, deleting by words) are dropped, and
// the field's context menu and drops are off, so no change passes unasked.
// The clear button is not a key: it reaches the screen as an edit to an
// empty text. Main thread only.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QKeyEvent;
class QLineEdit;
class QWidget;
class UIButton;
class UILabel;

struct AccountBar {
    QWidget *bar = nullptr; // child of the screen
    UILabel *title = nullptr; // child of bar
    UIButton *back = nullptr; // child of bar
};
// Makes the bar on the screen with its title; the screen connects the back
// button.
AccountBar makeAccountBar(QWidget *screen, const QString &title);
// Lays the bar out across the given width.
void layoutAccountBar(const AccountBar &bar, int width);
// The background of the forms.
void fillAccountBackground(QWidget *screen);

class TextEditFilter : public QObject {
    Q_OBJECT

public:
    // The field, the range (start, length) of its text the change replaces,
    // the text that goes there (empty for a deletion) and whether text was
    // selected.
    struct Change {
        int start = 0;
        int length = 0;
        QString replacement;
        bool selection = false;
    };
    using Decide = std::function<bool(QLineEdit *field, const Change &change)>;

    // The filter lives as long as the field.
    static void install(QLineEdit *field, Decide decide);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TextEditFilter(QLineEdit *field, Decide decide);
    // The change a key press makes, if it makes one; sets *drop for one to
    // drop unasked.
    bool changeOfKey(QKeyEvent *key, Change *change, bool *drop) const;

    QLineEdit *field_;
    Decide decide_;
};
