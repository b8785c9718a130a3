// The shared sound output of GlobleVar; see GlobleVar.h. Kept apart from the
// relay state so that only this file depends on the player.
#include "WQSDK/connect/GlobleVar.h"

#include "WQSDK/player/PCMDataPlayer.h"

#include <mutex>

namespace {

std::mutex g_soundMutex;
// guarded by g_soundMutex; made on first use. The holder itself is never
// destroyed, so the output outlives every player and every worker that may
// still feed it at exit.
std::shared_ptr<PCMDataPlayer> *g_soundPlayer = nullptr;

} // namespace

std::shared_ptr<PCMDataPlayer> GlobleVar::getSoundPlayer()
{
    std::lock_guard<std::mutex> lock(g_soundMutex);
    if (!g_soundPlayer)
        g_soundPlayer = new std::shared_ptr<PCMDataPlayer>(std::make_shared<PCMDataPlayer>());
    return *g_soundPlayer;
}

void GlobleVar::setSoundPlayer(std::shared_ptr<PCMDataPlayer> player)
{
    std::lock_guard<std::mutex> lock(g_soundMutex);
    if (!g_soundPlayer)
        g_soundPlayer = new std::shared_ptr<PCMDataPlayer>(std::move(player));
    else
        *g_soundPlayer = std::move(player);
}
