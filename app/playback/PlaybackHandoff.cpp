/*
 * Gives other screens the album browser through the handoff::AlbumScreens interface: one method
 * builds and sets up a browser, the other tells whether a widget is such a browser showing segment
 * 0, and at which index.
 */
#include "app/playback/PlaybackHandoff.h"

#include "app/playback/album/GxPhotoBrowser.h"

#include <utility>

namespace {

class PlaybackHandoff final : public handoff::AlbumScreens {
public:
    QWidget *makeAlbumBrowser(GxPhotoBrowserDelegate *delegate, std::function<void()> onClose) override
    {
        auto *browser = new GxPhotoBrowser(delegate);
        browser->setDisplayActionButton(true);
        browser->setDisplayNavArrows(false);
        browser->setDisplaySelectionButtons(false);
        browser->setAlwaysShowControls(false);
        browser->setZoomPhotosToFill(true);
        browser->setEnableGrid(true);
        browser->setStartOnGrid(true);
        browser->setEnableSwipeToDismiss(false);
        browser->setAutoPlayOnAppear(false);
        browser->setCurrentPhotoIndex(0);
        browser->setOnClose(std::move(onClose));
        browser->reloadData();
        return browser;
    }

    bool showsPhotos(const QWidget *widget, size_t *index) override
    {
        const auto *browser = qobject_cast<const GxPhotoBrowser *>(widget);
        // The index is written only when the answer is true; qobject_cast gives null for a null or
        // foreign widget.
        if (!browser || browser->segment() != 0)
            return false;
        *index = browser->currentIndex();
        return true;
    }
};

} // namespace

handoff::AlbumScreens *playbackHandoff()
{
    // One instance is made on the first call and lives until the program ends, so callers must not
    // delete it.
    static PlaybackHandoff handoff;
    return &handoff;
}
