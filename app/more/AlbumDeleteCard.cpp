// The album's delete confirmation card; see AlbumDeleteCard.h.
#include "app/more/AlbumDeleteCard.h"

#include "app/screenkit/Presenter.h"
#include "app/widgets/Localization.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "platform/PhotoAlbum.h"

#include <QPointer>

#include <memory>

namespace AlbumDeleteCard {

void install()
{
    platform::PhotoAlbum::setDeleteConfirmation(
        [](const std::vector<QString> &paths, std::function<void(bool yes)> answer) {
            QWidget *host = Presenter::topmost();
            if (!host)
                host = TwoButtonAlertView::appRootViewController();
            if (!host) {
                answer(false);
                return;
            }
            auto *alert = new TwoButtonAlertView(
                QString(), L("noticeAlbumDeleteConfirm").arg(paths.size()), L("btnYES"), L("btnNO"));
            alert->setObjectName(QStringLiteral("AlbumDeleteAlertView"));
            // The answer goes once: yes from the left button, no from the
            // right one or from a card that goes away unanswered.
            auto shared = std::make_shared<std::function<void(bool)>>(std::move(answer));
            const auto reply = [shared](bool yes) {
                if (std::function<void(bool)> once = std::exchange(*shared, {}))
                    once(yes);
            };
            alert->setLeftBlock([reply] { reply(true); });
            alert->setRightBlock([reply] { reply(false); });
            QObject::connect(alert, &QObject::destroyed, [reply] { reply(false); });
            alert->show(host);
        });
}

} // namespace AlbumDeleteCard
