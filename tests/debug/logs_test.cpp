/*
 * Checks the debug logs. LogChannels keeps every line in its numbered channel but copies it to the
 * sequence or error log file only once that log is switched on, turning Shift_JIS text into UTF-8.
 * StartupLog rewrites its whole file after each step when enabled and writes nothing when off.
 */
#include "debug/logs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace velt {
namespace {

std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.path();
        std::filesystem::create_directories(dir);
    }
    TempDir temp_;
    std::filesystem::path dir;
};

TEST_F(LogsTest, ChannelsFeedTheLogFilesOnlyWhenSwitchedOn) {
    LogChannels logs;
    // This line is logged before EnableSequenceLog, so the channel keeps it but the file written
    // below does not.
    logs.LogLine(4, "_START");
    logs.EnableSequenceLog();
    logs.LogLine(4,
                 "A\x81\xA8"
                 "B");         // "A→B", Shift_JIS
    logs.LogLine(1, "error");  // no error log: the channel alone keeps it
    logs.LogLine(7, "ignored");
    EXPECT_EQ(logs.Channel(4).size(), 2u);
    EXPECT_EQ(logs.Channel(1).size(), 1u);
    logs.WriteDebugLogs(dir);
    EXPECT_EQ(ReadText(dir / kSequenceLogFile), "A→B\n");
    EXPECT_FALSE(std::filesystem::exists(dir / kErrorLogFile));

    // An existing but empty error log still replaces its file.
    std::ofstream(dir / kErrorLogFile) << "old";
    logs.EnableErrorLog();
    logs.WriteDebugLogs(dir);
    EXPECT_EQ(ReadText(dir / kErrorLogFile), "");
}

TEST_F(LogsTest, StartupLogIsRewrittenAfterEveryStepAndAbsentWhenOff) {
    StartupLog off(dir, false);
    off.LogStartupStep("初期化開始");
    EXPECT_FALSE(std::filesystem::exists(dir / kStartupLogFile));

    StartupLog log(dir, true);
    log.LogStartupStep("初期化開始");
    EXPECT_EQ(ReadText(dir / kStartupLogFile), "初期化開始\n");
    log.LogStartupStep("FAT読み込み開始");
    EXPECT_EQ(ReadText(dir / kStartupLogFile), "初期化開始\nFAT読み込み開始\n");
}

}  // namespace
}  // namespace velt
