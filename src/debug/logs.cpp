/*
 * Keeps log lines in memory by channel and writes them out as UTF-8 files. LogLine stores each
 * line in its channel; lines on the error and sequence channels also go to separate logs when
 * those exist. WriteDebugLogs and StartupLog rewrite whole files from the stored lines.
 */
#include "debug/logs.h"

#include "base/encoding.h"
#include "base/file_io.h"

namespace velt {
namespace {

void WriteLines(const std::filesystem::path& path, const std::vector<std::string>& lines,
                bool fromSjis) {
    // Each write rebuilds the whole file from all the lines, so the file matches the list at every
    // call.
    const std::string text = LogFileText(lines, fromSjis);
    WriteFileAtomically(path,
                        std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

std::string LogFileText(const std::vector<std::string>& lines, bool fromSjis) {
    std::string text;
    for (const std::string& line : lines) {
        if (fromSjis) {
            const auto utf8 = ToUtf8(line);
            // A line that ToUtf8 cannot convert falls back to the lossy conversion, so the line is
            // still written.
            text += utf8 ? *utf8 : SjisToUtf8Lossy(line);
        } else {
            text += line;
        }
        // Every line ends in '\n', the last one included; an empty list gives an empty file.
        text += '\n';
    }
    return text;
}

void LogChannels::LogLine(int channel, std::string_view text) {
    // Lines for channels out of range are dropped rather than stored.
    if (channel < 0 || channel >= kChannelCount) return;
    channels_[static_cast<size_t>(channel)].emplace_back(text);
    if (channel == kErrorChannel && errorLog_) errorLog_->emplace_back(text);
    if (channel == kSequenceChannel && sequenceLog_) sequenceLog_->emplace_back(text);
}

const std::vector<std::string>& LogChannels::Channel(int channel) const {
    static const std::vector<std::string> kNone;
    if (channel < 0 || channel >= kChannelCount) return kNone;
    return channels_[static_cast<size_t>(channel)];
}

void LogChannels::WriteDebugLogs(const std::filesystem::path& folder) const {
    if (errorLog_) WriteLines(folder / kErrorLogFile, *errorLog_, true);
    if (sequenceLog_) WriteLines(folder / kSequenceLogFile, *sequenceLog_, true);
}

void StartupLog::LogStartupStep(std::string_view utf8) {
    // A disabled log neither keeps nor writes lines.
    if (!enabled_) return;
    lines_.emplace_back(utf8);
    WriteLines(path_, lines_, false);
}

}  // namespace velt
