/*
 * Appends read pages and trims the oldest fifty once past three hundred.
 */
#include "text/backlog.h"

namespace velt {

void Backlog::Add(BacklogEntry entry) {
    entries_.push_back(std::move(entry));
    if (size() > kMaxBacklogEntries)
        entries_.erase(entries_.begin(), entries_.begin() + kBacklogTrim);
}

}  // namespace velt
