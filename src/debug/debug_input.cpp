/*
 * Turns debugger input into units. FdInputReader's thread polls a descriptor and appends the bytes
 * to pending_ under mutex_, signalling arrived_; Poll, Wait and Ended take from that buffer on the
 * caller's side. LineSplitter and MessageFramer share no thread state: bytes are fed in, and Next
 * pulls out complete lines or message bodies, keeping any partial tail for the next feed.
 */
#include "debug/debug_input.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace velt {
namespace {

constexpr int kPollMillis = 50;  // how soon the reader notices that it should stop

// Lower-cases both sides, so a header written as content-length: also matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

}  // namespace

// thread_ is declared last, so the thread starts only after fd_, the mutex and the flags are
// constructed.
FdInputReader::FdInputReader(int fd) : fd_(fd), thread_([this] { Run(); }) {}

FdInputReader::~FdInputReader() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void FdInputReader::Run() {
    char buffer[4096];
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, kPollMillis);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        // A poll error becomes n = -1. Unless errno asks for a retry, it ends the input the same
        // way as end of file.
        ssize_t n = ready < 0 ? -1 : ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        // End of file or a read error marks the end. The notify wakes a Wait that would otherwise
        // block for ever.
        if (n <= 0) {
            ended_ = true;
            arrived_.notify_all();
            return;
        }
        pending_.append(buffer, static_cast<size_t>(n));
        arrived_.notify_all();
    }
}

std::string FdInputReader::Poll() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(pending_, std::string());
}

std::optional<std::string> FdInputReader::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Bytes that arrived before the end are handed out first; nullopt comes only after the input
    // ended with nothing left.
    arrived_.wait(lock, [this] { return !pending_.empty() || ended_; });
    if (pending_.empty()) return std::nullopt;
    return std::exchange(pending_, std::string());
}

bool FdInputReader::Ended() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_ && pending_.empty();
}

bool LineSplitter::Next(std::string& line) {
    const size_t end = buffer_.find('\n');
    if (end == std::string::npos) {
        // Without Finish, an unterminated tail waits for more bytes. Example: "ab\r\ncd" yields
        // "ab", and "cd" only after Finish.
        if (!finished_ || buffer_.empty()) return false;
        line = std::exchange(buffer_, std::string());
    } else {
        line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

void LineSplitter::Finish() {
    finished_ = true;
}

MessageFramer::Result MessageFramer::Next(std::string& body, std::string* error) {
    auto broken = [&](const char* why) {
        buffer_.clear();
        if (error) *error = why;
        return Result::kBroken;
    };
    const size_t headerEnd = buffer_.find("\r\n\r\n");
    if (headerEnd == std::string::npos) {
        if (buffer_.size() > kMaxHeader) return broken("a message header without its end");
        return Result::kNeedMore;
    }
    if (headerEnd > kMaxHeader) return broken("a message header too long");
    std::optional<size_t> length;
    std::string_view header(buffer_.data(), headerEnd);
    while (!header.empty()) {
        const size_t eol = header.find("\r\n");
        std::string_view line = header.substr(0, eol);
        header = eol == std::string_view::npos ? std::string_view() : header.substr(eol + 2);
        if (!StartsWithNoCase(line, "Content-Length:")) continue;  // other fields are ignored
        std::string_view value = line.substr(15);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
        // At most nine digits keep n below 10^9, so the arithmetic cannot overflow. A later
        // Content-Length line replaces an earlier one.
        if (value.empty() || value.size() > 9) return broken("a bad Content-Length");
        size_t n = 0;
        for (char c : value) {
            if (c < '0' || c > '9') return broken("a bad Content-Length");
            n = n * 10 + static_cast<size_t>(c - '0');
        }
        length = n;
    }
    if (!length) return broken("a message without Content-Length");
    if (*length > kMaxBody) return broken("a message body too large");
    const size_t bodyStart = headerEnd + 4;
    // Example: "Content-Length: 2\r\n\r\n{}" has headerEnd 17 and bodyStart 21. With 23 bytes
    // buffered, the two-byte body is complete.
    if (buffer_.size() - bodyStart < *length) return Result::kNeedMore;
    body = buffer_.substr(bodyStart, *length);
    // Only the consumed message is erased, so bytes of the next message stay for the following
    // call.
    buffer_.erase(0, bodyStart + *length);
    return Result::kMessage;
}

std::string FrameMessage(std::string_view body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

}  // namespace velt
