#include "engine/text_hook.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "base/encoding.h"
#include "text/tag_scan.h"

namespace velt {
namespace {

// Kanji of the Shift_JIS table, the NEC and IBM extensions, and the iteration mark 々.
bool IsKanji(uint16_t code) {
    return code == 0x8158 || (code >= 0x889F && code <= 0x9FFC) ||
           (code >= 0xE040 && code <= 0xEAA4) || (code >= 0xED40 && code <= 0xEEFC) ||
           (code >= 0xFA40 && code <= 0xFC4B);
}

bool IsLatinWordByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x21 && u < 0x80;
}

// One line with its tags removed and its ruby placed (Shift_JIS).
std::string HookedLine(std::string_view text, RubyStyle ruby) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (IsLineBreakAt(text, i)) {
            i += 2;
            continue;
        }
        if (text[i] == '[') {
            const size_t end = TagEnd(text, i);
            if (end != std::string_view::npos) {
                const std::string_view tag = text.substr(i + 1, end - i - 2);
                i = end;
                if (tag.empty() || tag[0] != '~') continue;
                // The base: the run of kanji after the tag, or its next character.
                const size_t from = i;
                size_t j = i;
                while (j < text.size() && text[j] != '[' && !IsLineBreakAt(text, j)) {
                    size_t k = j;
                    if (!IsKanji(NextCode(text, k))) break;
                    j = k;
                }
                if (j == from && j < text.size() && text[j] != '[' && !IsLineBreakAt(text, j))
                    NextCode(text, j);
                out.append(text.substr(from, j - from));
                if (ruby == RubyStyle::kParentheses && tag.size() > 1) {
                    out += '(';
                    out.append(tag.substr(1));
                    out += ')';
                }
                i = j;
                continue;
            }
        }
        const size_t from = i;
        NextCode(text, i);
        out.append(text.substr(from, i - from));
    }
    return out;
}

}  // namespace

std::string HookedPageText(const std::vector<std::string>& sjisLines, RubyStyle ruby) {
    std::string joined;
    for (const std::string& line : sjisLines) {
        const std::string part = HookedLine(line, ruby);
        if (part.empty()) continue;
        // Latin words on two lines keep a space between them; Japanese runs straight on.
        if (!joined.empty() && IsLatinWordByte(joined.back()) && IsLatinWordByte(part.front()))
            joined += ' ';
        joined += part;
    }
    return SjisToUtf8Lossy(joined);
}

std::string HookLine(std::string_view speaker, std::string_view text) {
    auto clean = [](std::string_view s) {
        std::string out(s);
        for (char& c : out)
            if (c == '\t' || c == '\n' || c == '\r') c = ' ';
        return out;
    };
    return clean(speaker) + '\t' + clean(text) + '\n';
}

TextHookFile::~TextHookFile() {
    if (fd_ >= 0) close(fd_);
}

bool TextHookFile::Open(const std::string& path, std::string* error) {
    struct stat st {};
    fifo_ = stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    path_ = path;
    if (Reopen() || fifo_) return true;
    if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
    path_.clear();
    return false;
}

bool TextHookFile::Reopen() {
    if (fd_ >= 0) return true;
    // A pipe without a reader refuses a non-blocking writer (ENXIO): no reader yet, tried again
    // with the next line.
    const int flags =
        fifo_ ? O_WRONLY | O_NONBLOCK | O_CLOEXEC : O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    fd_ = ::open(path_.c_str(), flags, 0644);
    return fd_ >= 0;
}

bool TextHookFile::Write(std::string_view line) {
    if (path_.empty() || !Reopen()) return false;
    // Up to PIPE_BUF bytes go into a pipe in one piece or not at all; a longer line could be
    // torn, so it is left out.
    if (fifo_ && line.size() > PIPE_BUF) return false;
    // A reader that went away would raise SIGPIPE, which ends the program: it is held back for
    // the write and taken off again when it came.
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    const ssize_t n = ::write(fd_, line.data(), line.size());
    const int writeError = errno;
    if (n < 0 && writeError == EPIPE && !sigismember(&before, SIGPIPE)) {
        const timespec none{};
        sigtimedwait(&pipeSignal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (n == static_cast<ssize_t>(line.size())) return true;
    if (n < 0 && writeError == EPIPE && fifo_) {
        // The reader went away: opened again when one comes back.
        close(fd_);
        fd_ = -1;
    }
    return false;
}

}  // namespace velt
