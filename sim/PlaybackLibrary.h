// The recordings of the simulated memory cards (and of the simulated cloud
// storage) as files that FilePlaybackPeer can serve. Each recording plays a
// sample H.264 clip (the one its name is made from, else the 320x240 stream
// clip) with the sample AAC sound, looped to the recording's length at
// 25 frames a second: video frames as types 50 (key) and 51, sound as 24.
// Files are made when they are opened and freed when the connection ends.
//
// It also routes the open requests of recording playback: 152 on a camera's
// port to that camera's playback peer, and 1016 on the relay port to the
// peer of the device the relay domain names. A device's peer is made on
// first use; when its card asks for record handles it accepts only those the
// card handed out.
//
// Owned by the wqsim program or a test; every method may be called from any
// thread (the handlers run on connection threads).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/CameraLogin.h"
#include "sim/FilePlayback.h"
#include "sim/MemoryCard.h"
#include "sim/RecordSearch.h"

namespace sim {

class PlaybackLibrary {
public:
    static constexpr int16_t kFrameRate = 25;

    // recordings: what the cards hold (MemoryCard::fromSampleClips with the
    // cards' own count gives the fleet's).
    PlaybackLibrary(std::string mediaDir, std::vector<Recording> recordings);

    // The file of the recording with this id whose name starts with name (a
    // relayed name may be cut); null when there is none or no clip reads.
    // startTime: its first second by the camera's clock (PlaybackFile).
    std::shared_ptr<const PlaybackFile> file(int32_t fileId, const std::string &name, uint32_t startTime = 0) const;
    PlaybackFileSource source() const;

    // How a device serves a file: at about its own pace (a frame every
    // 25 ms, a little faster than its pictures and sound come), as it reads
    // its card. A peer that sends a whole credit at once overruns the
    // player's frame queue, which drops what does not fit (the wqsim fleet
    // serves this way; protocol tests keep the default, as fast as it goes).
    static FilePlaybackScript deviceScript();
    // The script of the peers made from now on.
    void setPeerScript(const FilePlaybackScript &script);

    // The playback peer of the card's device (made on first use); its files
    // begin when the card says its recordings did (MemoryCard::startOf).
    std::shared_ptr<FilePlaybackPeer> peerFor(const std::shared_ptr<MemoryCard> &card);

    // 152 on a camera's port, played from its card.
    RequestHandler cameraRequests(std::shared_ptr<MemoryCard> card);
    static std::vector<int32_t> cameraCodes() { return FilePlaybackPeer::deviceCodes(); }
    // 1016 on the relay port (256 bytes: [4] 1002, [8] the device's relay
    // domain, ...), played from the card of the device it names; a request
    // for a device without a card is closed.
    RequestHandler relayRequests(CardLookup cards);
    static std::vector<int32_t> relayCodes() { return { 1016 }; }

private:
    struct Clip {
        std::vector<PlaybackFrame> frames;
        int16_t width = 320;
        int16_t height = 240;
        size_t videoFrames = 0;
    };
    std::shared_ptr<const Clip> clipFor(const std::string &clipName) const;

    const std::string mediaDir_;
    const std::vector<Recording> recordings_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::shared_ptr<const Clip>> clips_; // guarded by mutex_; read once each
    std::map<int32_t, std::shared_ptr<FilePlaybackPeer>> peers_;         // guarded by mutex_; by device id
    FilePlaybackScript peerScript_;                                      // guarded by mutex_
};

} // namespace sim
