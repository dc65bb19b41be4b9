// What the script debugger reads: command lines (the console) or Content-Length framed messages
// (the debug adapter), from standard input through a reader thread, or from a string in tests.
//
// The reader thread is the only state shared between threads: it appends what it reads to a
// queue under a lock, and the engine takes it from there once per frame (or waits for it while
// a headless run stands at a breakpoint).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace velt {

// A source of input bytes for the debugger.
class DebugInput {
  public:
    virtual ~DebugInput() = default;
    // What has arrived since the last call, without waiting; empty when nothing has (or at the
    // end of the input).
    virtual std::string Poll() = 0;
    // Waits until something arrives; nullopt at the end of the input with nothing left.
    virtual std::optional<std::string> Wait() = 0;
    // True once the input has ended and everything was taken.
    virtual bool Ended() = 0;
};

// Input held in memory, all of it available at once (tests, command files read whole).
class StringInput : public DebugInput {
  public:
    explicit StringInput(std::string text) : text_(std::move(text)) {}
    std::string Poll() override { return std::exchange(text_, std::string()); }
    std::optional<std::string> Wait() override {
        if (text_.empty()) return std::nullopt;
        return std::exchange(text_, std::string());
    }
    bool Ended() override { return text_.empty(); }

  private:
    std::string text_;
};

// Reads a file descriptor (standard input) on a thread of its own.
class FdInputReader : public DebugInput {
  public:
    explicit FdInputReader(int fd);
    ~FdInputReader() override;
    FdInputReader(const FdInputReader&) = delete;
    FdInputReader& operator=(const FdInputReader&) = delete;

    std::string Poll() override;
    std::optional<std::string> Wait() override;
    bool Ended() override;

  private:
    void Run();

    int fd_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string pending_;  // guarded by mutex_
    bool ended_ = false;   // guarded by mutex_
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Splits input into lines ("\n", with a "\r" before it dropped). At the end of the input a last
// line without a line break still counts (Finish).
class LineSplitter {
  public:
    void Feed(std::string_view bytes) { buffer_ += bytes; }
    // The next complete line; false when none is complete.
    bool Next(std::string& line);
    // The end of the input: a last unterminated line becomes complete.
    void Finish();

  private:
    std::string buffer_;
    bool finished_ = false;
};

// Splits a byte stream into the bodies of "Content-Length: N\r\n\r\n" framed messages.
class MessageFramer {
  public:
    static constexpr size_t kMaxBody = size_t{4} << 20;
    static constexpr size_t kMaxHeader = 8192;

    enum class Result { kNeedMore, kMessage, kBroken };

    void Feed(std::string_view bytes) { buffer_ += bytes; }
    // kMessage with the body; kBroken (with a reason) when the header is malformed, lacks a
    // length, or announces a body larger than kMaxBody: the stream cannot be resynchronised and
    // everything buffered is dropped.
    Result Next(std::string& body, std::string* error = nullptr);

  private:
    std::string buffer_;
};

// The framed form of a message body.
std::string FrameMessage(std::string_view body);

}  // namespace velt
