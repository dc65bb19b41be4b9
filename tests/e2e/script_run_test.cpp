// Small fixture games compiled with velt-tool and run headless by velt: control flow checked
// through the variable dump and the step trace, and the start-up failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/file_io.h"
#include "game/config_text.h"
#include "platform/settings_store.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

using testing_support::ReadText;
using testing_support::SplitLines;

class ScriptRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.path();
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "game");
        std::string error;
        auto config = BuildConfigFromText("", &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "_CONFIG.VLT", *config));
    }

    void Script(const std::string& name, const std::string& text) {
        // Binary mode keeps each "\n" as written, so the compiler sees the same line endings on
        // every platform.
        std::ofstream(dir / "src" / (name + ".S"), std::ios::binary) << text;
    }
    // The tool's output is expected to be empty, so any compiler message fails the test and shows
    // up in the failure text.
    void Compile() {
        EXPECT_EQ(testing_support::CompileWithTool(VELT_TOOL_PATH, dir / "src",
                                                   dir / "game" / "vt_scr.vlt"),
                  "");
    }
    void EngineValue(const std::string& name, int value) {
        // The value goes under dir/cfg, which Run passes as --config-dir, so the VT_LOG_* switches
        // set here reach the engine.
        SettingsStore(dir / "cfg", "Software\\Tallowmere").WriteInteger("VELT", name, value);
    }
    // Runs velt as a child process with stderr sent to err.txt, so the tests can read its messages
    // after the run.
    int Run(int frames) {
        const std::string cmd =
            std::string(VELT_PATH) + " " + (dir / "game").string() + " --headless --frames " +
            std::to_string(frames) + " --config-dir " + (dir / "cfg").string() + " --save-dir " +
            (dir / "save").string() + " --trace " + (dir / "trace.txt").string() + " --dump-vars " +
            (dir / "vars.txt").string() + " 2>" + (dir / "err.txt").string();
        const int status = std::system(cmd.c_str());
        // A run killed by a signal gives -1, so a crash is never mistaken for the clean fatal exit
        // code 1 the start-up tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The V lines of the variable dump.
    std::vector<std::string> StoryVariables() {
        std::vector<std::string> out;
        for (const std::string& line : SplitLines(ReadText(dir / "vars.txt")))
            if (line[0] == 'V') out.push_back(line);
        return out;
    }

    TempDir temp_;
    fs::path dir;
};

TEST_F(ScriptRun, ControlFlowOfAFixtureGame) {
    Script("_start",
           "!V1=0\n"
           "@IF V1=1\n{\n!V2=1\n}\n@ELSE\n{\n!V2=2\n}\n"      // V2=2
           "@LOOP V3<3\n{\n!V3=V3+1\n}\n"                     // V3=3
           "@SWITCH\n{\n<(V1=5)\n!V4=9\n}\n"                  // all cases fail: V4 stays 0
           "!V9=2\n@SELECT V9\n{\n<a\n!V5=1\n<b\n!V5=2\n}\n"  // preset: V5=2
           "@CALL C1\n"
           "@CALL2 SUB:PART\n"
           "!V7=V7+1\n"
           "@JMP LAST\n");
    // C1 calls C2 and so on up to C10, each adding one to V6 before it returns, so calls nest ten
    // deep and V6 ends at 10.
    for (int i = 1; i <= 10; ++i) {
        const std::string next = i < 10 ? "@CALL C" + std::to_string(i + 1) + "\n" : "";
        Script("C" + std::to_string(i), "!V6=V6+1\n" + next + "@RETURN\n");
    }
    Script("SUB", "!V8=1\n@RETURN\n:PART\n!V8=5\n@RETURN\n");
    // With V6=10 and V7=1 this sets V10 to 11.
    Script("LAST", "!V10=V6+V7\n@RETURN\n");  // RETURN at depth 0 stops the script
    Compile();
    EXPECT_EQ(Run(40), 0) << ReadText(dir / "err.txt");
    // V1 and V4 end at zero and do not appear in the expected list.
    EXPECT_EQ(StoryVariables(), (std::vector<std::string>{"V2=2", "V3=3", "V5=2", "V6=10", "V7=1",
                                                          "V8=5", "V9=2", "V10=11"}));
}

TEST_F(ScriptRun, SingleStepTracesOneRecordPerFrameAndLogsTheSequence) {
    // With S10 set, the first trace field goes up by one for each record, so the seven commands
    // give records 0 to 6.
    Script("_start", "!S10=1\n!V1=1\n@CALL B\n!V3=1\n@STOP\n");
    Script("B", "!V2=1\n@RETURN\n");
    Compile();
    EngineValue("VT_LOG_SEQ", 1);
    EXPECT_EQ(Run(8), 0) << ReadText(dir / "err.txt");
    const std::vector<std::string> trace = SplitLines(ReadText(dir / "trace.txt"));
    ASSERT_GE(trace.size(), 7u);
    const std::vector<std::string> expected = {"0 0 _START 0 Expression",
                                               "1 0 _START 1 Expression",
                                               "2 0 _START 2 CALL",
                                               "3 0 B 0 Expression",
                                               "4 0 B 1 END",
                                               "5 0 _START 3 Expression",
                                               "6 0 _START 4 STOP"};
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 7), expected);
    // The sequence log writes one line each time the call chain changes: the start, the entry into
    // B as "_START→B", and the return to _START.
    EXPECT_EQ(ReadText(dir / "game" / "_LOG_SEQ.TXT"), "_START\n_START→B\n_START\n");
}

TEST_F(ScriptRun, DebugCommandsGoOnAndAMissingTableIsReported) {
    Script("_start",
           "@DBG_MODE 1\n"  // goes on
           "@DBG_MODE 2\n"
           "@MAP m\n"  // a battle without its table: stops all the same
           "!V1=1\n"
           "@CALL B\n"
           "@STOP\n");
    // ANIM (carried out: there is nothing to play) ends the frame's stepping.
    Script("B", "@DBG_MODE 3\n@ANIM x\n!V2=1\n@RETURN\n");
    Compile();
    EngineValue("VT_LOG_ERR", 1);
    EXPECT_EQ(Run(10), 0) << ReadText(dir / "err.txt");

    EXPECT_EQ(ReadText(dir / "err.txt").find("unsupported"), std::string::npos)
        << ReadText(dir / "err.txt");
    // With VT_LOG_ERR on, the missing battle table is reported in _LOG_ERR.TXT and not as a stop.
    EXPECT_EQ(ReadText(dir / "game" / "_LOG_ERR.TXT"), "mapctrl: the table is missing\n");

    const std::vector<std::string> trace = SplitLines(ReadText(dir / "trace.txt"));
    // DBG_MODE 1, DBG_MODE 2 and MAP share frame 0, and MAP ends that frame. In frame 1, ANIM in B
    // ends the frame, so B's assignment comes in frame 2.
    const std::vector<std::string> start = {"0 0 _START 0 DBG_MODE", "0 0 _START 1 DBG_MODE",
                                            "0 0 _START 2 MAP",      "1 0 _START 3 Expression",
                                            "1 0 _START 4 CALL",     "1 0 B 0 DBG_MODE",
                                            "1 0 B 1 ANIM",          "2 0 B 2 Expression"};
    ASSERT_GE(trace.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + start.size()), start);
    // V2=1 shows that B went on past ANIM to its RETURN.
    EXPECT_EQ(StoryVariables(), (std::vector<std::string>{"V1=1", "V2=1"}));
}

TEST_F(ScriptRun, MissingScriptArchiveIsFatalAndTheStartupLogShowsHowFarItGot) {
    // No Compile() here, so vt_scr.vlt is never written and start-up must stop with exit status 1.
    EngineValue("VT_LOG_INIT", 1);
    EXPECT_EQ(Run(2), 1);
    EXPECT_NE(ReadText(dir / "err.txt").find("起動に必要なファイルがみつかりません。"),
              std::string::npos);
    // The start-up log is written only because VT_LOG_INIT is on. Its first and last lines show
    // where start-up began and the last step it reached.
    const std::vector<std::string> log = SplitLines(ReadText(dir / "game" / "起動ログ.txt"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "初期化開始");
    EXPECT_EQ(log.back(), "FAT読み込み開始");
}

TEST_F(ScriptRun, MissingStartScriptIsFatal) {
    // The archive is built, but it has no _start script, so the same fatal message is expected.
    Script("other", "!V1=1\n");
    Compile();
    EXPECT_EQ(Run(2), 1);
    EXPECT_NE(ReadText(dir / "err.txt").find("起動に必要なファイルがみつかりません。"),
              std::string::npos);
    // Without the log switches no start-up log is written.
    EXPECT_FALSE(fs::exists(dir / "game" / "起動ログ.txt"));
}

}  // namespace
}  // namespace velt
