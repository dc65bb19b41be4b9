// The script debugger on fixture games: the console driven by a command file (a breakpoint hit at
// its line with the variables of that moment, a step, a variable set so that the game takes the
// other branch), the same through the real program, a debug adapter session checked message by
// message, and script reload after a line of text was edited.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "debug/debug_input.h"
#include "debug/json.h"
#include "engine/debugger_frontends.h"
#include "engine/engine.h"
#include "engine/script_reload.h"
#include "game/config_text.h"
#include "platform/headless_media.h"
#include "support/engine_frames.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

using testing_support::ReadText;
using testing_support::SplitLines;

// Lines counted from 1 as an editor shows them.
const std::vector<std::string> kStart = {
    "!V7=3",      // 1
    "@IF V2=1",   // 2
    "{",          // 3
    "!V1=10",     // 4
    "}",          // 5
    "@ELSE",      // 6
    "{",          // 7
    "!V1=20",     // 8
    "}",          // 9
    "@CALL SUB",  // 10
    "!V3=V1+1",   // 11
    "@STOP",      // 12
};
const std::vector<std::string> kSub = {"!V5=1", "@RETURN"};

// The commands of a session and what the console answers, line for line.
const char* const kCommands =
    "break _start:2\n"
    "break sub:1\n"
    "break nosuchkind\n"
    "list\n"
    "continue\n"
    "print V1 V2 V7\n"
    "where\n"
    "set V2 1\n"
    "step\n"
    "where\n"
    "delete 1\n"
    "continue\n"
    "stack\n"
    "print S1000 V10000\n"
    "continue\n";
const std::vector<std::string> kAnswers = {
    "stopped at _START:1 (entry)",
    "breakpoint 1 at _START:2",
    "breakpoint 2 at SUB:1",
    "error: no command or record kind nosuchkind",
    "1\t_START:2",
    "2\tSUB:1",
    "continuing",
    "stopped at _START:2 (breakpoint 1)",
    "V1 = 0",
    "V2 = 0",
    "V7 = 3",
    "1\tIF\tV2=1",
    "V2 = 1",
    "stopped at _START:3 (step)",
    "2\tBlockOpen\t1, @44",
    "deleted breakpoint 1",
    "continuing",
    "stopped at SUB:1 (breakpoint 2)",
    "#0 SUB:1 (slot 0)",
    "#1 _START:10",
    "block depth 0",
    "error: no variable S1000",
    "error: no variable V10000",
    "continuing",
};

// Each test gets a fresh temp game folder and an engine on headless media; the scripts are written
// before the engine starts.
class DebuggerRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.path();
        std::string error;
        // Built from empty text, so every setting takes its default.
        auto config = BuildConfigFromText("", &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "_CONFIG.VLT", *config));
    }
    // The engine ends first, while the headless media it was built on and the game folder still
    // exist.
    void TearDown() override { engine.reset(); }

    void WriteScripts(const std::map<std::string, std::vector<std::string>>& scripts) {
        auto archive = testing_support::CompileScriptArchive(scripts);
        ASSERT_TRUE(archive);
        ASSERT_TRUE(WriteFileAtomically(dir / "vt_scr.vlt", *archive));
    }

    void StartEngine() {
        engine = testing_support::StartStandardEngine(media, dir, dir / "save");
        ASSERT_TRUE(engine);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) testing_support::RunOneFrame(*engine, media);
    }
    // Reads the V bank straight from the variable banks; `n` has to be a valid index into that
    // bank.
    int V(int n) { return engine->vars().banks().v[static_cast<size_t>(n)]; }

    TempDir temp_;
    fs::path dir;
    HeadlessMedia media;
    std::unique_ptr<Engine> engine;
    // Everything the debugger writes through its output callback, appended in order; the tests
    // split it into lines.
    std::string output;
};

TEST_F(DebuggerRun, ConsoleStopsStepsAndSetsAVariableSoTheOtherBranchRuns) {
    WriteScripts({{"_START", kStart}, {"SUB", kSub}});
    StartEngine();
    DebuggerSetup setup;
    setup.headless = true;
    InstallScriptDebugger(*engine, setup, std::make_unique<StringInput>(kCommands),
                          [this](std::string_view text) { output += text; });
    // The whole command text is taken within these frames, and the game then runs on to its @STOP.
    Frames(10);
    EXPECT_EQ(SplitLines(output), kAnswers) << output;
    // The IF took its first branch, V1=10, so V3 = V1 + 1 = 11, and SUB ran and set V5.
    EXPECT_EQ(V(1), 10) << "V2 was set to 1 before the IF ran";
    EXPECT_EQ(V(3), 11);
    EXPECT_EQ(V(5), 1);
}

// With V2 left at 0 the ELSE branch sets V1 to 20; "break call" stops on the CALL record by its
// kind, not by a line.
TEST_F(DebuggerRun, WithoutTheSetTheScriptTakesItsOwnBranchAndKindBreakpointsHold) {
    WriteScripts({{"_START", kStart}, {"SUB", kSub}});
    StartEngine();
    DebuggerSetup setup;
    setup.headless = true;
    InstallScriptDebugger(
        *engine, setup,
        std::make_unique<StringInput>(
            "break _start:8\nbreak call\ncontinue\nprint V1\ncontinue\nprint V1\n"),
        [this](std::string_view text) { output += text; });
    // The commands run out before @STOP, so the console reports the end of commands and the game
    // runs on without stopping.
    Frames(10);
    EXPECT_EQ(SplitLines(output),
              (std::vector<std::string>{"stopped at _START:1 (entry)", "breakpoint 1 at _START:8",
                                        "breakpoint 2 at CALL", "continuing",
                                        "stopped at _START:8 (breakpoint 1)", "V1 = 0",
                                        "continuing", "stopped at _START:10 (breakpoint 2)",
                                        "V1 = 20", "end of commands: the game runs on"}));
    EXPECT_EQ(V(1), 20);
    EXPECT_EQ(V(3), 21) << "the game ran on after the commands ran out";
}

// The same session as the first test, but scripts compiled by the tool, commands read from
// standard input, and answers read from standard output; they must match kAnswers line for line.
TEST_F(DebuggerRun, ConsoleThroughTheRealProgram) {
    fs::create_directories(dir / "src");
    // Joins kStart into one source text, each line ended by a newline.
    std::ofstream(dir / "src" / "_start.S", std::ios::binary) << [] {
        std::string text;
        for (const std::string& line : kStart) text += line + "\n";
        return text;
    }();
    std::ofstream(dir / "src" / "SUB.S", std::ios::binary) << "!V5=1\n@RETURN\n";
    std::ofstream(dir / "commands.txt", std::ios::binary) << kCommands;
    // The test expects an empty string back from the compile before it starts the program.
    ASSERT_EQ(testing_support::CompileWithTool(VELT_TOOL_PATH, dir / "src", dir / "vt_scr.vlt"),
              "");
    const std::string cmd = std::string(VELT_PATH) + " " + dir.string() +
                            " --headless --frames 10 --debug --config-dir " +
                            (dir / "cfg").string() + " --save-dir " + (dir / "save").string() +
                            " --dump-vars " + (dir / "vars.txt").string() + " < " +
                            (dir / "commands.txt").string() + " > " + (dir / "out.txt").string() +
                            " 2>" + (dir / "err.txt").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadText(dir / "err.txt");
    EXPECT_EQ(SplitLines(ReadText(dir / "out.txt")), kAnswers) << ReadText(dir / "err.txt");
    const std::string vars = ReadText(dir / "vars.txt");
    EXPECT_NE(vars.find("V1=10\n"), std::string::npos) << vars;
    EXPECT_NE(vars.find("V3=11\n"), std::string::npos) << vars;
}

// ---- the debug adapter -------------------------------------------------------------------------

// The requests of an editor's session, one JSON text a line, and the fields the answers must have.
const char* const kDapRequests[] = {
    R"({"seq":1,"type":"request","command":"initialize","arguments":{"adapterID":"velt"}})",
    R"({"seq":2,"type":"request","command":"launch","arguments":{}})",
    R"({"seq":3,"type":"request","command":"setBreakpoints","arguments":{"source":{"path":"/x/scripts/_start.S"},"breakpoints":[{"line":2},{"line":0}]}})",
    R"({"seq":4,"type":"request","command":"configurationDone"})",
    R"({"seq":5,"type":"request","command":"threads"})",
    R"({"seq":6,"type":"request","command":"stackTrace","arguments":{"threadId":1}})",
    R"({"seq":7,"type":"request","command":"scopes","arguments":{"frameId":0}})",
    R"({"seq":8,"type":"request","command":"variables","arguments":{"variablesReference":1}})",
    R"({"seq":9,"type":"request","command":"setVariable","arguments":{"variablesReference":1,"name":"V2","value":"1"}})",
    R"({"seq":10,"type":"request","command":"next","arguments":{"threadId":1}})",
    R"({"seq":11,"type":"request","command":"stackTrace","arguments":{"threadId":1}})",
    R"({"seq":12,"type":"request","command":"evaluate","arguments":{"expression":"V7"}})",
    R"({"seq":13,"type":"request","command":"continue","arguments":{"threadId":1}})",
};

TEST_F(DebuggerRun, AdapterSessionAnswersEveryRequest) {
    WriteScripts({{"_START", kStart}, {"SUB", kSub}});
    StartEngine();
    std::string input;
    // Each request is framed on its own and the frames are joined into one input stream, as an
    // editor would send them.
    for (const char* request : kDapRequests) input += FrameMessage(request);
    DebuggerSetup setup;
    setup.front = DebuggerSetup::Front::kAdapter;
    setup.headless = true;
    InstallScriptDebugger(*engine, setup, std::make_unique<StringInput>(input),
                          [this](std::string_view text) { output += text; });
    Frames(10);
    engine.reset();  // the adapter says the session ended

    // The messages sent, as JSON lines.
    MessageFramer framer;
    // The whole output is fed at once; Next yields one body per framed message until no complete
    // message is left.
    framer.Feed(output);
    std::vector<Json> sent;
    std::string body;
    while (framer.Next(body) == MessageFramer::Result::kMessage) {
        auto json = ParseJson(body);
        ASSERT_TRUE(json) << body;
        sent.push_back(*json);
    }
    std::vector<std::string> kinds;
    // Events are named by their event, responses by command and request_seq, so the list shows
    // which request each answer belongs to and where events fall between them.
    for (const Json& m : sent)
        kinds.push_back(m["type"].AsString() == "event"
                            ? "event " + m["event"].AsString()
                            : m["command"].AsString() + " " +
                                  std::to_string(m["request_seq"].AsInt()));
    EXPECT_EQ(kinds, (std::vector<std::string>{
                         "initialize 1", "event initialized", "launch 2", "setBreakpoints 3",
                         "configurationDone 4", "event stopped", "threads 5", "stackTrace 6",
                         "scopes 7", "variables 8", "setVariable 9", "next 10", "event stopped",
                         "stackTrace 11", "evaluate 12", "continue 13", "event terminated"}));
    ASSERT_EQ(sent.size(), kinds.size());
    // Responses and events share one seq counter that starts at 1 and has no gaps.
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i]["seq"].AsInt(), static_cast<int64_t>(i + 1));
        if (sent[i]["type"].AsString() == "response") {
            EXPECT_TRUE(sent[i]["success"].AsBool()) << sent[i].Dump();
        }
    }
    EXPECT_TRUE(sent[0]["body"]["supportsSetVariable"].AsBool());
    // sent[3] is the setBreakpoints answer, with one entry for each requested line, in request
    // order.
    const Json& breakpoints = sent[3]["body"]["breakpoints"];
    ASSERT_EQ(breakpoints.items().size(), 2u);
    EXPECT_TRUE(breakpoints.items()[0]["verified"].AsBool());
    EXPECT_EQ(breakpoints.items()[0]["line"].AsInt(), 2);
    // The default of true makes a missing "verified" field fail too.
    EXPECT_FALSE(breakpoints.items()[1]["verified"].AsBool(true)) << "line 0 is no line";
    const Json& hit = sent[5]["body"];
    EXPECT_EQ(hit["reason"].AsString(), "breakpoint");
    EXPECT_EQ(hit["threadId"].AsInt(), 1);
    EXPECT_EQ(hit["hitBreakpointIds"].items().at(0).AsInt(), breakpoints.items()[0]["id"].AsInt());
    EXPECT_EQ(sent[6]["body"]["threads"].items().at(0)["id"].AsInt(), 1);
    // sent[7] answers the first stackTrace; the source name is the script's upper-case name, even
    // though the request gave a lower-case path.
    const Json& top = sent[7]["body"]["stackFrames"].items().at(0);
    EXPECT_EQ(top["name"].AsString(), "_START");
    EXPECT_EQ(top["line"].AsInt(), 2);
    EXPECT_EQ(top["source"]["name"].AsString(), "_START.S");
    EXPECT_EQ(sent[8]["body"]["scopes"].items().at(0)["variablesReference"].AsInt(), 1);
    const Json& vars = sent[9]["body"]["variables"];
    ASSERT_EQ(vars.items().size(), 1u) << vars.Dump();  // only the non-zero ones
    EXPECT_EQ(vars.items()[0]["name"].AsString(), "V7");
    EXPECT_EQ(vars.items()[0]["value"].AsString(), "3");
    EXPECT_EQ(sent[10]["body"]["value"].AsString(), "1");
    EXPECT_EQ(sent[12]["body"]["reason"].AsString(), "step");
    EXPECT_EQ(sent[13]["body"]["stackFrames"].items().at(0)["line"].AsInt(), 3);
    EXPECT_EQ(sent[14]["body"]["result"].AsString(), "3");
    EXPECT_TRUE(sent[15]["body"]["allThreadsContinued"].AsBool());
}

// The program is run with --dap, the framed requests on standard input and the answers on standard
// output.
TEST_F(DebuggerRun, AdapterThroughTheRealProgramWritesOnlyProtocolMessages) {
    fs::create_directories(dir / "src");
    std::string start;
    for (const std::string& line : kStart) start += line + "\n";
    std::ofstream(dir / "src" / "_start.S", std::ios::binary) << start;
    std::ofstream(dir / "src" / "SUB.S", std::ios::binary) << "!V5=1\n@RETURN\n";
    ASSERT_EQ(testing_support::CompileWithTool(VELT_TOOL_PATH, dir / "src", dir / "vt_scr.vlt"),
              "");
    {
        std::ofstream requests(dir / "requests.bin", std::ios::binary);
        for (const char* request : kDapRequests) requests << FrameMessage(request);
    }
    const std::string cmd = std::string(VELT_PATH) + " " + dir.string() +
                            " --headless --frames 10 --dap --config-dir " + (dir / "cfg").string() +
                            " --save-dir " + (dir / "save").string() + " --dump-vars " +
                            (dir / "vars.txt").string() + " < " + (dir / "requests.bin").string() +
                            " > " + (dir / "out.bin").string() + " 2>" + (dir / "err.txt").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadText(dir / "err.txt");

    // Standard output is nothing but framed messages.
    MessageFramer framer;
    framer.Feed(ReadText(dir / "out.bin"));
    std::string body, error;
    std::vector<std::string> order;
    MessageFramer::Result r;
    // The loop stops at the first result that is not a whole message; `error` keeps the framer's
    // reason if it fails.
    while ((r = framer.Next(body, &error)) == MessageFramer::Result::kMessage) {
        auto json = ParseJson(body);
        ASSERT_TRUE(json) << body;
        order.push_back((*json)["type"].AsString() == "event" ? (*json)["event"].AsString()
                                                              : (*json)["command"].AsString());
    }
    // Ending on kNeedMore rather than an error means the output held no malformed frame.
    EXPECT_EQ(r, MessageFramer::Result::kNeedMore) << error;
    // An empty message fed after the output must parse at once; any bytes left over in the framer
    // would spoil this header.
    framer.Feed("Content-Length: 0\r\n\r\n");
    EXPECT_EQ(framer.Next(body), MessageFramer::Result::kMessage) << "bytes were left over";
    // Seventeen, the same count as the in-process session's list of answers and events.
    EXPECT_EQ(order.size(), 17u);
    EXPECT_EQ(order.front(), "initialize");
    EXPECT_EQ(order.back(), "terminated");
    const std::string vars = ReadText(dir / "vars.txt");
    EXPECT_NE(vars.find("V1=10\n"), std::string::npos) << "setVariable took the other branch";
}

// ---- script reload -----------------------------------------------------------------------------

// Input that the test hands over piece by piece while the game runs on.
class QueuedInput : public DebugInput {
  public:
    // Holds a reference to the test's deque, so the deque has to outlive the installed debugger;
    // the test pushes new command text while frames run.
    explicit QueuedInput(std::deque<std::string>& queue) : queue_(queue) {}
    // Hands over one queued chunk whole, or an empty string when nothing is queued.
    std::string Poll() override {
        if (queue_.empty()) return {};
        std::string s = queue_.front();
        queue_.pop_front();
        return s;
    }
    // Returns nullopt on an empty queue instead of blocking, so a stopped script with no queued
    // input does not hang the test.
    std::optional<std::string> Wait() override {
        if (queue_.empty()) return std::nullopt;
        return Poll();
    }
    // Never ends, so the debugger never reaches the end of commands and keeps polling for what the
    // test queues later.
    bool Ended() override { return false; }

  private:
    std::deque<std::string>& queue_;
};

TEST_F(DebuggerRun, ReloadAfterATextLineWasEditedGoesOnAtThatLineWithTheNewText) {
    // A source tree built by velt-tool build, which notes the tree for the reload.
    const fs::path src = dir / "tree", game = dir / "game";
    fs::create_directories(src / "scripts");
    // An empty config text, so the build uses default settings.
    std::ofstream(src / "config.txt", std::ios::binary) << "";
    auto writeStart = [&](const std::string& text) {
        std::ofstream(src / "scripts" / "_start.S", std::ios::binary)
            << "!V1=1\n"
            << text << "\n!V2=V1+1\n@STOP\n";
    };
    writeStart("Hello old");
    std::ofstream(src / "scripts" / "other.S", std::ios::binary) << "!V9=9\n@RETURN\n";
    const std::string build = std::string(VELT_TOOL_PATH) + " build " + src.string() + " " +
                              game.string() + " > " + (dir / "build.txt").string();
    ASSERT_EQ(std::system(build.c_str()), 0) << ReadText(dir / "build.txt");
    // The build writes the note file holding the source tree's absolute, normalised path and a
    // newline.
    EXPECT_EQ(ReadText(game / kBuildSourceNote),
              fs::absolute(src).lexically_normal().string() + "\n");

    engine = testing_support::StartStandardEngine(media, game, dir / "save");
    ASSERT_TRUE(engine);
    std::deque<std::string> queue{"break _start:2\ncontinue\n"};
    DebuggerSetup setup;  // on a window: commands are taken every frame
    InstallScriptDebugger(*engine, setup, std::make_unique<QueuedInput>(queue),
                          [this](std::string_view text) { output += text; });
    // Three frames are enough to take the queued commands and stop at the text line.
    Frames(3);
    ASSERT_NE(output.find("stopped at _START:2 (breakpoint 1)"), std::string::npos) << output;

    writeStart("Hello new");
    output.clear();
    // V1 is set before the reload, to show that the reload keeps variables; "where" must then show
    // the new text at the same line.
    queue.push_back("set V1 5\nreload\nwhere\nstack\n");
    Frames(2);
    EXPECT_EQ(SplitLines(output),
              (std::vector<std::string>{"V1 = 5", "reloaded _START", "going on at _START:2",
                                        "1\tText\t\"Hello new\"", "#0 _START:2 (slot 0)",
                                        "block depth 0"}))
        << output;

    // An edit that removes the line: the script starts over; a broken source replaces nothing.
    output.clear();
    // A stray "}" makes other.S fail to compile; the output names the file and the reload leaves
    // the loaded scripts as they were.
    std::ofstream(src / "scripts" / "other.S", std::ios::binary) << "}\n@RETURN\n";
    queue.push_back("reload\n");
    Frames(1);
    EXPECT_NE(output.find("other.S:"), std::string::npos) << output;
    EXPECT_NE(output.find("nothing was replaced"), std::string::npos) << output;
    // Puts other.S back as it was, so the source tree compiles again.
    std::ofstream(src / "scripts" / "other.S", std::ios::binary) << "!V9=9\n@RETURN\n";

    queue.push_back("continue\n");
    // The continue leaves the breakpoint, and the new text line starts to show.
    Frames(3);
    // Clicks through the text (the first may only finish typing it).
    for (int i = 0; i < 3; ++i) {
        media.InjectMouseButton(1, true);
        Frames(1);
        media.InjectMouseButton(1, false);
        Frames(1);
    }
    EXPECT_EQ(V(1), 5) << "variables are kept";
    EXPECT_EQ(V(2), 6) << "the script went on from the reloaded line";
}

}  // namespace
}  // namespace velt
