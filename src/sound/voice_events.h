// The voice event timeline: picture changes and sounds timed against the start of the current
// voice (SYNC). Up to 16 events, kept sorted by time; every voice start and every voice stop
// empties it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velt {

struct VoiceEvent {
    enum Kind : uint8_t {
        kNone = 0,
        kSprite = 1,
        kBackground = 2,
        kSound = 3,
        kSymbol = 4,
        kFace = 5,
        kWait = 6
    };
    int time = 0;  // milliseconds from the voice start
    uint8_t kind = kNone;
    std::string name;
    int v1 = 0, v2 = 0;
};

class VoiceEventTimeline {
  public:
    static constexpr size_t kCapacity = 16;

    void Clear();
    // Inserts before the first waiting event whose time is at least the new one's; false when
    // the timeline is full (the event is dropped).
    bool Add(VoiceEvent event);
    // The waiting events whose time has come after `elapsedMillis` of the voice, in order; they
    // count as run.
    std::vector<VoiceEvent> TakeDue(int64_t elapsedMillis);
    bool empty() const { return events_.empty(); }
    size_t size() const { return events_.size(); }
    size_t waiting() const { return events_.size() - next_; }
    const std::vector<VoiceEvent>& events() const { return events_; }

  private:
    std::vector<VoiceEvent> events_;
    size_t next_ = 0;  // the first event not yet run
};

}  // namespace velt
