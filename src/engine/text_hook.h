// The text hook: each page's text as the player reads it, in UTF-8, for dictionary and
// translation tools. It goes to the clipboard when the player asks for that, and as one line per
// page ("SPEAKER<TAB>TEXT") to a file or a named pipe given on the command line. A pipe is opened
// without blocking: with no reader the lines are dropped, and a line is written whole or not at
// all, so a tool that is slow or gone never holds the game.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velt {

// How ruby reaches the hooked text.
enum class RubyStyle {
    kParentheses,  // "base(reading)"
    kDropped,      // the base only
};

// The page's lines (Shift_JIS, player names already put in, tags still in) as one UTF-8 text:
// tags removed, line breaks of the layout joined (with a space between two Latin words), and each
// ruby "[~reading]" set after the base it stands over, which is the run of kanji that follows the
// tag (or the one character after it when no kanji follows).
std::string HookedPageText(const std::vector<std::string>& sjisLines, RubyStyle ruby);

// One line of the hook's file: the speaker (UTF-8, may be empty), a tab, the text, a line feed.
// Tabs and line feeds inside either become spaces.
std::string HookLine(std::string_view speaker, std::string_view text);

class TextHookFile {
  public:
    TextHookFile() = default;
    ~TextHookFile();
    TextHookFile(const TextHookFile&) = delete;
    TextHookFile& operator=(const TextHookFile&) = delete;

    // A regular file is created or appended to; a named pipe is opened for writing without
    // waiting for a reader (a reader that comes later is found at the next line). False with the
    // reason when the path can be neither.
    bool Open(const std::string& path, std::string* error);
    bool open() const { return !path_.empty(); }
    // Writes the line whole; dropped when the pipe has no reader or no room for all of it.
    // Answers whether it was written.
    bool Write(std::string_view line);

  private:
    bool Reopen();

    std::string path_;
    int fd_ = -1;
    bool fifo_ = false;
};

}  // namespace velt
