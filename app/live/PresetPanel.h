// The preset panel of both live views: a dimmed background over the whole
// screen (a touch on it closes the panel) and a sliding container with a
// title, a list of nine preset tiles and a bottom bar with a close button.
// A tile's picture sends the camera to its preset; its set button stores
// the camera's position as that preset (through the device, blocking, on a
// global queue) and keeps the picture of the moment for the tile, in the
// local database as JPEG at quality 0.6.
//
// The owning screen hands it each login (the preset count and the device's
// stored pictures), says where the container goes, and gives it the player's
// operations through Hooks. Main thread, except the blocking store.
#pragma once

#include "WQSDK/connect/LoginHandle.h"
#include "app/stores/DataBaseManager.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScrollArea;
class UIButton;
class UILabel;
class UIPTZLocationNote;

class PresetPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTiles = 9;

    struct Hooks {
        // Sends the camera to the preset (main thread, no answer).
        std::function<void(int presetID, const LoginHandle *login)> call;
        // Stores the camera's position as the preset: the device's result
        // (256 success). Blocking; runs on a global queue.
        std::function<int32_t(int presetID, const std::shared_ptr<const LoginHandle> &login)> store;
        // The picture on screen now (main thread; null without one).
        std::function<QImage()> picture;
        // A short notice of the text of key.
        std::function<void(const char *key)> say;
    };

    PresetPanel(QWidget *screen, DataBaseManager &database, Hooks hooks);

    // The hooks of a player with the live players' preset operations.
    template <class Player>
    static Hooks playerHooks(Player *player, std::function<void(const char *key)> say)
    {
        QPointer<Player> p(player);
        return {[p](int preset, const LoginHandle *login) {
                    if (p)
                        p->callPTZXLocationID(preset, login);
                },
                &Player::setPTZXLocationID, [p] { return p ? p->screenShot() : QImage(); }, std::move(say)};
    }

    // A new login: its preset count and, with the preset right, the
    // device's stored pictures.
    void takeLogin(const std::shared_ptr<LoginHandle> &login);
    // Every tile back to the placeholder, then the stored pictures on theirs.
    void initPTZXUI();
    // Opens over the whole screen with the container at box, sliding in
    // from the left (landscape) or from below; the title and the bottom bar
    // only in portrait.
    void open(bool landscape, const QRectF &box);
    // Slides the container out, then hides.
    void closeSliding();
    // Hides at once.
    void closeNow();

    void onPTZXLocatingClick(int tag);
    void onPTZXSettingClick(int tag);
    void ptzcxSet(int presetID);
    bool updatePTZXPic(int presetID, const QImage &image);

    int presetCount() const { return nPTZXCount; }
    QWidget *container() const { return vPTZXContainView_; }
    QWidget *listContent() const { return ptzxListContent_; }
    UIPTZLocationNote *tile(int number) const { return locations_.at(size_t(number - 1)); }
    const PTZXPictureList &pictures() const { return ptzxPicList; }

private:
    DataBaseManager &database_;
    Hooks hooks_;
    std::shared_ptr<LoginHandle> login_;
    PTZXPictureList ptzxPicList;
    int nPTZXCount = 0;
    bool landscape_ = false;

    QWidget *ivPTZXBG_ = nullptr;
    QWidget *vPTZXContainView_ = nullptr;
    UILabel *lblPTZXTitle_ = nullptr;
    QWidget *vPTZXContainViewTop_ = nullptr;
    UIButton *btnPTZXPanelClose_ = nullptr;
    QScrollArea *scvPTZXPointList_ = nullptr;
    QWidget *ptzxListContent_ = nullptr; // the tiles, 82 points a preset high
    std::vector<UIPTZLocationNote *> locations_;
};
