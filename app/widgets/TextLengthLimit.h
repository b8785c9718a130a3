// A length limit for a text field that judges an edit by the text it would
// leave: an edit is taken when the result has at most `limit` characters, or
// when it is shorter than what the field holds (deleting is always allowed,
// even in a text that was set longer than the limit by the program). Typing
// and pasting past the limit are refused whole. Main thread only.
#pragma once

class QLineEdit;

namespace TextLengthLimit {

// Installs the limit on the field (replacing any validator it had); the
// limit lives as long as the field.
void apply(QLineEdit *field, int limit);

} // namespace TextLengthLimit
