#include "sound/voice_events.h"

namespace velt {

void VoiceEventTimeline::Clear() {
    events_.clear();
    next_ = 0;
}

// Events that already ran stay in the list (they count towards the capacity until the next voice)
// but a late arrival is placed among the waiting ones, so nothing runs twice and nothing is
// skipped.
bool VoiceEventTimeline::Add(VoiceEvent event) {
    if (events_.size() >= kCapacity) return false;
    size_t at = next_;
    while (at < events_.size() && events_[at].time < event.time) ++at;
    events_.insert(events_.begin() + static_cast<std::ptrdiff_t>(at), std::move(event));
    return true;
}

std::vector<VoiceEvent> VoiceEventTimeline::TakeDue(int64_t elapsedMillis) {
    std::vector<VoiceEvent> due;
    while (next_ < events_.size() && elapsedMillis >= events_[next_].time)
        due.push_back(events_[next_++]);
    return due;
}

}  // namespace velt
