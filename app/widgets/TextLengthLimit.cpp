#include "app/widgets/TextLengthLimit.h"

#include <QLineEdit>
#include <QValidator>

namespace {

class LengthValidator : public QValidator {
public:
    LengthValidator(QLineEdit *field, int limit) : QValidator(field), limit_(limit), held_(field->text().size())
    {
        // The field already holds the edited text while it asks; what it held
        // before is what it last reported.
        connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { held_ = text.size(); });
    }

    State validate(QString &input, int &) const override
    {
        if (input.size() <= limit_ || input.size() < held_)
            return Acceptable;
        return Invalid;
    }

private:
    int limit_;
    qsizetype held_;
};

} // namespace

namespace TextLengthLimit {

void apply(QLineEdit *field, int limit)
{
    if (!field)
        return;
    field->setValidator(new LengthValidator(field, limit));
}

} // namespace TextLengthLimit
