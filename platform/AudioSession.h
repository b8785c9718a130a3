// Stand-in for the phone's shared audio session: its category and whether it
// is active, and the interruption notification (a call or another program
// took the sound away, or gave it back). The desktop has no interruptions of
// its own; whatever stands for one (tests, a shell's own handler) posts
// kInterruptionNotification with an AudioInterruption on the default
// NotificationCenter. Thread-safe.
#pragma once

#include <cstdint>

namespace platform::audio {

inline constexpr const char *kInterruptionNotification = "AudioSessionInterruptionNotification";

// The object of kInterruptionNotification.
struct AudioInterruption {
    enum Type : int32_t { Ended = 0, Began = 1 };
    enum Option : int32_t { ShouldResume = 1 }; // an ended interruption says playing may go on
    int32_t type = Began;
    int32_t options = 0;
};

class AudioSession {
public:
    enum Category : int32_t { Ambient = 0, Playback = 1, PlayAndRecord = 2 };
    enum CategoryOption : int32_t { MixWithOthers = 1, DuckOthers = 2 };

    static AudioSession &shared();

    void setCategory(Category category, int32_t options);
    void setActive(bool active);
    Category category() const;
    int32_t categoryOptions() const;
    bool isActive() const;

private:
    AudioSession() = default;
};

} // namespace platform::audio
