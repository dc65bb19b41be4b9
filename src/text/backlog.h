// The backlog: the pages the player has read, oldest first, each with what was on screen when it
// was shown. The message text adds an entry whenever it clears a page with text; a new game and
// the recollections empty it; a loaded save replaces it. The list view and the rewind view read it.
#pragma once

#include <string>
#include <vector>

namespace velt {

constexpr int kMaxBacklogEntries = 300;
constexpr int kBacklogTrim = 50;  // oldest entries removed once the backlog is over its size

// One page: its text (lines joined with line feeds, markup removed); the background name, or
// "name,zoom,x,y" while the background is zoomed; the shown characters' names and the line of
// the last sprite command, joined with ","; the speaker + "," + the page's voices.
struct BacklogEntry {
    std::string text;
    std::string background;
    std::string sprites;
    std::string speakerAndVoices;
    bool operator==(const BacklogEntry&) const = default;
};

class Backlog {
  public:
    // Appends an entry; over kMaxBacklogEntries the kBacklogTrim oldest are dropped.
    void Add(BacklogEntry entry);
    void Clear() { entries_.clear(); }
    // The entries of a loaded save, oldest first, in place of the current ones.
    void Restore(std::vector<BacklogEntry> entries) { entries_ = std::move(entries); }

    const std::vector<BacklogEntry>& entries() const { return entries_; }
    int size() const { return static_cast<int>(entries_.size()); }
    bool empty() const { return entries_.empty(); }

  private:
    std::vector<BacklogEntry> entries_;
};

}  // namespace velt
