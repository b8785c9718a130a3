// The alert up in the window, as the tests of the screens read it: the
// notice (FunctionTools::showAlertTitle) or question card that ModalGate
// holds now.
#pragma once

#include "app/widgets/ModalGate.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "app/widgets/UILabel.h"

#include <QLabel>

#include <optional>
#include <utility>

namespace widgetstest {

// The card up now, or null.
inline TwoButtonAlertView *shownAlert()
{
    return qobject_cast<TwoButtonAlertView *>(ModalGate::current());
}

// Title and message of the card up now, when there is one; closes it with
// its right (or only) button, so that the next one can come.
inline std::optional<std::pair<QString, QString>> takeShownAlert()
{
    TwoButtonAlertView *card = shownAlert();
    if (!card)
        return std::nullopt;
    std::pair<QString, QString> texts { card->alertTitleLabel()->text(), card->alertContentLabel()->text() };
    card->rightBtnClicked();
    return texts;
}

} // namespace widgetstest
