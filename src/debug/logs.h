// Developer logs. Five line channels (1: script errors, 4: the scripts loaded into the scenario
// slot), the error and sequence log files that mirror channels 1 and 4 when switched on, and the
// start-up log that is rewritten after every start-up step so that it shows the last step
// reached even if the program dies. Files are written as UTF-8.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

inline constexpr const char* kErrorLogFile = "_LOG_ERR.TXT";
inline constexpr const char* kSequenceLogFile = "_LOG_SEQ.TXT";
inline constexpr const char* kStartupLogFile = "起動ログ.txt";

class LogChannels {
  public:
    static constexpr int kChannelCount = 5;
    static constexpr int kErrorChannel = 1;
    static constexpr int kSequenceChannel = 4;

    // Creates the (empty) error or sequence log; from then on the channel's lines go there too.
    void EnableErrorLog() { errorLog_.emplace(); }
    void EnableSequenceLog() { sequenceLog_.emplace(); }

    // Appends a Shift_JIS line to a channel (0-4; others are ignored).
    void LogLine(int channel, std::string_view text);
    const std::vector<std::string>& Channel(int channel) const;
    const std::optional<std::vector<std::string>>& errorLog() const { return errorLog_; }
    const std::optional<std::vector<std::string>>& sequenceLog() const { return sequenceLog_; }

    // At exit: each log that exists replaces its file in `folder`. Failures are not reported.
    void WriteDebugLogs(const std::filesystem::path& folder) const;

  private:
    std::array<std::vector<std::string>, kChannelCount> channels_;
    std::optional<std::vector<std::string>> errorLog_, sequenceLog_;
};

class StartupLog {
  public:
    StartupLog() = default;
    StartupLog(std::filesystem::path folder, bool enabled)
        : path_(std::move(folder) / kStartupLogFile), enabled_(enabled) {}

    bool enabled() const { return enabled_; }
    // Appends a step (UTF-8) and rewrites the whole file; nothing while the log is off.
    void LogStartupStep(std::string_view utf8);
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    std::filesystem::path path_;
    bool enabled_ = false;
    std::vector<std::string> lines_;
};

// The bytes of a log file: each line followed by "\n". With `fromSjis` the lines are converted
// from Shift_JIS (bytes that do not convert become U+FFFD).
std::string LogFileText(const std::vector<std::string>& lines, bool fromSjis);

}  // namespace velt
