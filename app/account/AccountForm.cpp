// The account forms' bar and edit filter (see AccountForm.h).
#include "app/account/AccountForm.h"

#include "app/widgets/ImageNames.h"
#include "app/widgets/ScreenParts.h"
#include "app/widgets/UIButton.h"
#include "app/widgets/UILabel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

// The label and the button are children of the bar, so they go with it. No geometry is set here
// for the button: layoutAccountBar() must run before the bar is shown and again when the width
// changes.
AccountBar makeAccountBar(QWidget *screen, const QString &title)
{
    const TitleBar parts = makeTitleBar(screen);
    AccountBar bar;
    bar.bar = parts.bar;
    bar.bar->setObjectName(QStringLiteral("navigationBar"));
    bar.title = parts.title;
    bar.title->setText(title);
    bar.back = new UIButton(bar.bar);
    bar.back->setObjectName(QStringLiteral("btnBack"));
    setWhiteBackArrow(bar.back);
    return bar;
}

void layoutAccountBar(const AccountBar &bar, int width)
{
    bar.bar->setGeometry(0, 0, width, 44);
    // The bar's own margin (16 points) less the fixed space of -16: the
    // button sits at the left edge.
    bar.back->setGeometry(0, 0, 44, 44);
    // Leaves 44 points free on both sides, though just the left has a button, so that the title is
    // centred on the screen: at width 320 it spans 44 to 276.
    bar.title->setGeometry(44, 0, width - 88, 44);
}

void fillAccountBackground(QWidget *screen)
{
    fillBackground(screen, QColor(240, 240, 240));
}

void TextEditFilter::install(QLineEdit *field, Decide decide)
{
    // Not leaked: the constructor makes the field the filter's parent, and Qt deletes it with the
    // field.
    new TextEditFilter(field, std::move(decide));
}

TextEditFilter::TextEditFilter(QLineEdit *field, Decide decide)
    : QObject(field), field_(field), decide_(std::move(decide))
{
    field->installEventFilter(this);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setAcceptDrops(false);
    field->setDragEnabled(false);
}

// Returns true with the change filled in when the screen is to be asked. False with *drop set
// swallows the key; false without it lets the field handle a key that changes no text, such as an
// arrow.
bool TextEditFilter::changeOfKey(QKeyEvent *key, Change *change, bool *drop) const
{
    *drop = false;
    const QString text = field_->text();
    change->selection = field_->hasSelectedText();
    const int cursor = field_->cursorPosition();
    if (change->selection) {
        change->start = field_->selectionStart();
        change->length = int(field_->selectedText().size());
    } else {
        change->start = cursor;
        change->length = 0;
    }
    if (key->matches(QKeySequence::Paste)) {
        change->replacement = QGuiApplication::clipboard()->text();
        // Line breaks are removed so that the screen judges a single line of text.
        change->replacement.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
        return true;
    }
    if (key->matches(QKeySequence::Cut)) {
        if (!change->selection)
            return false;
        // The replacement stays empty, which describes a deletion of the selected range.
        return true;
    }
    if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)
        || key->matches(QKeySequence::DeleteStartOfWord) || key->matches(QKeySequence::DeleteEndOfWord)
        || key->matches(QKeySequence::DeleteEndOfLine) || key->matches(QKeySequence::DeleteCompleteLine)) {
        *drop = true;
        return false;
    }
    if (key->key() == Qt::Key_Backspace) {
        if (!change->selection) {
            if (cursor == 0)
                return false;
            // Without a selection Backspace takes the character before the cursor: at cursor 4 the
            // range is start 3, length 1. At 0 there is nothing to ask about.
            change->start = cursor - 1;
            change->length = 1;
        }
        return true;
    }
    if (key->key() == Qt::Key_Delete) {
        if (!change->selection) {
            if (cursor >= text.size())
                return false;
            change->length = 1;
        }
        return true;
    }
    const QString typed = key->text();
    // Control characters such as Return and shortcuts with Ctrl or Alt are not typing and pass
    // through unasked.
    if (typed.isEmpty() || !typed.at(0).isPrint() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    change->replacement = typed;
    return true;
}

bool TextEditFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != field_ || field_->isReadOnly())
        return false;
    Change change;
    if (event->type() == QEvent::KeyPress) {
        bool drop = false;
        if (!changeOfKey(static_cast<QKeyEvent *>(event), &change, &drop))
            return drop;
    } else if (event->type() == QEvent::InputMethod) {
        const auto *input = static_cast<QInputMethodEvent *>(event);
        // An empty commit is text still being composed; the field may show it, and the screen is
        // asked once it is committed.
        if (input->commitString().isEmpty())
            return false;
        change.selection = field_->hasSelectedText();
        change.start = change.selection ? field_->selectionStart() : field_->cursorPosition();
        change.length = change.selection ? int(field_->selectedText().size()) : 0;
        change.replacement = input->commitString();
    } else {
        return false;
    }
    // Allowed: the field goes on with the event as it would have.
    return !decide_(field_, change);
}
