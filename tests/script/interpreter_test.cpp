// Scenario tests of the interpreter: small scripts compiled from source, run by a fake host that
// records what the interpreter asks of the rest of the engine.
#include "script/interpreter.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "base/encoding.h"
#include "script/compiler.h"
#include "script/variables.h"

namespace velt {
namespace {

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Messages are Shift_JIS inside the engine.
std::string Sjis(std::string_view utf8) {
    return FromUtf8(utf8).value();
}

struct Frame {
    int32_t gameMode = 1, waitKind = 0, blockingPresentation = 0, stepCredit = 0, stepBreak = 0,
            scriptPauseMillis = 0, skipMode = 0;
};

class FakeHost : public ScriptHost {
  public:
    std::map<std::string, CompiledScript> scripts;
    std::vector<std::string> errors;
    std::vector<std::string> sequence;
    std::vector<std::string> commands;  // "KIND:line" of records passed on
    int choicesOpened = 0;
    std::vector<std::string> shown;
    std::string clickMap;
    int recollectionEnds = 0;

    void Add(const std::string& name, std::string_view source) {
        ScriptCatalogue catalogue;
        ScriptCompiler compiler(catalogue);
        scripts[name] = compiler.CompileLines(name, Lines(source));
        EXPECT_TRUE(compiler.errors().empty()) << name << ": " << compiler.errors()[0].message;
    }
    bool LoadScript(std::string_view name, int, CompiledScript& out) override {
        auto it = scripts.find(std::string(name));
        if (it == scripts.end()) return false;
        out = it->second;
        return true;
    }
    void ReportScriptError(int, std::string_view m) override { errors.emplace_back(m); }
    void LogLine(int channel, std::string_view text) override {
        if (channel == kSequenceLogChannel) sequence.emplace_back(text);
    }
    CommandOutcome RunCommand(int, const Record& r) override {
        commands.push_back(std::to_string(r.kind) + ":" + std::to_string(r.line));
        return CommandOutcome::kGoOn;
    }
    void OpenChoices(const ChoiceBlockState& block) override {
        ++choicesOpened;
        shown.clear();
        for (const auto& c : block.listed) shown.push_back(c.text);
    }
    void OpenClickMap(std::string_view name, const ChoiceBlockState&) override {
        clickMap = std::string(name);
    }
    void EndRecollection() override { ++recollectionEnds; }
};

class InterpreterTest : public ::testing::Test {
  protected:
    FakeHost host;
    VariableStore vars;
    Frame f;
    ScriptInterpreter interp{
        host, vars,
        StepControls{f.gameMode, f.waitKind, f.blockingPresentation, f.stepCredit, f.stepBreak,
                     f.scriptPauseMillis, f.skipMode}};

    void Start(const std::string& name = "MAIN") { ASSERT_TRUE(interp.StartScript(name, false)); }

    // Steps until the script stops (game mode 0), waits, or opens a choice; releases click waits
    // on the way, as a player who keeps clicking. Gives the number of steps taken.
    int RunUntilIdle(int limit = 1000) {
        int steps = 0;
        while (steps < limit && f.gameMode == 1) {
            if (f.waitKind == 1 || f.waitKind == 2) f.waitKind = 0;
            interp.Step();
            ++steps;
            if (f.stepBreak) break;
        }
        return steps;
    }
    int V(int n) { return vars.ReadVariable(static_cast<uint16_t>(n)); }
};

TEST_F(InterpreterTest, IfElseWithBlocksAndSingleCommands) {
    host.Add("MAIN",
             "!V1=0\n"
             "@IF V1=1\n{\n!V2=1\n}\n@ELSE\n{\n!V2=2\n}\n"  // false IF: the ELSE block runs
             "@IF V1=0\n{\n!V3=1\n}\n@ELSE\n{\n!V3=2\n}\n"  // true IF: the ELSE block is skipped
             "@IF V1=1 !V4=1\n@ELSE\n!V4=5\n!V5=7\n"        // single command: ELSE skips its own
             "@IF V1=0 !V6=1\n"
             "@RETURN\n");
    Start();
    RunUntilIdle();
    EXPECT_EQ(V(2), 2);
    EXPECT_EQ(V(3), 1);
    EXPECT_EQ(V(4), 0);
    EXPECT_EQ(V(5), 7);
    EXPECT_EQ(V(6), 1);
    EXPECT_EQ(interp.blockDepth(), 0);
}

TEST_F(InterpreterTest, LoopRepeatsUntilItsConditionFailsAndBreakDoesNotLeaveIt) {
    host.Add("MAIN",
             "@LOOP V1<5\n{\n!V1=V1+1\n@BREAK\n!V2=V2+1\n}\n"
             "@LOOP\n{\n!V3=V3+1\n@IF V3=4 @GO DONE\n}\n"
             ":DONE\n!V4=1\n");
    Start();
    RunUntilIdle();
    EXPECT_EQ(V(1), 5);
    // BREAK outside a choice block has no block end to go to, so the loop body goes on.
    EXPECT_EQ(V(2), 5);
    EXPECT_EQ(V(3), 4);
    EXPECT_EQ(V(4), 1);
    EXPECT_EQ(interp.blockDepth(), 0);
}

TEST_F(InterpreterTest, SwitchRunsTheFirstHoldingCaseOrFallsThroughAtTheBlockEnd) {
    host.Add("MAIN",
             "!V1=2\n"
             "@SWITCH\n{\n<(V1=1)\n!V2=1\n<(V1=2)\n!V2=2\n<(V1>0)\n!V2=3\n}\n"
             "@SWITCH\n{\n<(V1=7)\n!V3=1\n<(V1=8)\n!V3=2\n}\n"
             "!V4=V2\n");
    Start();
    RunUntilIdle();
    EXPECT_EQ(V(2), 2);
    EXPECT_EQ(V(3), 0);
    EXPECT_EQ(V(4), 2);
    EXPECT_EQ(interp.blockDepth(), 0);
    EXPECT_EQ(host.choicesOpened, 0);
}

TEST_F(InterpreterTest, SelectWithPresetContinuesAtThatChoiceWithoutShowingAnything) {
    const char* source =
        "@SELECT V9\n{\n<one\n!V1=1\n<two\n!V1=2\n<(V8=1)three\n!V1=3\n<cancel\n!V1=9\n}\n!V2=1\n";
    struct Case {
        int preset;
        int v1;  // after running to the end (0: the choices are shown)
        int opened;
    };
    for (Case c : {Case{2, 2, 0}, Case{1, 1, 0}, Case{0, 0, 1}, Case{7, 0, 1}, Case{-1, 0, 1}}) {
        FakeHost h;
        VariableStore v;
        Frame fr;
        ScriptInterpreter in(h, v,
                             {fr.gameMode, fr.waitKind, fr.blockingPresentation, fr.stepCredit,
                              fr.stepBreak, fr.scriptPauseMillis, fr.skipMode});
        h.Add("MAIN", source);
        v.WriteVariable(9, c.preset);
        ASSERT_TRUE(in.StartScript("MAIN", false));
        for (int i = 0; i < 50 && !fr.stepBreak && fr.gameMode == 1; ++i) in.Step();
        EXPECT_EQ(h.choicesOpened, c.opened) << "preset " << c.preset;
        EXPECT_EQ(v.ReadVariable(1), c.v1) << "preset " << c.preset;
        if (c.opened) {
            // The disabled third choice and the cancel branch are not shown.
            EXPECT_EQ(h.shown, (std::vector<std::string>{"one", "two"}));
            EXPECT_TRUE(in.choiceEnabled(0));
            EXPECT_FALSE(in.choiceEnabled(2));
            EXPECT_FALSE(in.choiceEnabled(3));
            EXPECT_NE(in.cancelTarget(), 0u);
            EXPECT_EQ(fr.stepCredit, 0);
        } else {
            EXPECT_EQ(v.ReadVariable(2), 1);
            EXPECT_EQ(in.blockDepth(), 0);
        }
    }
}

TEST_F(InterpreterTest, ChoiceTakenOrCancelledRunsItsBranchAndLeavesTheBlock) {
    host.Add("MAIN", "@SELECT\n{\n<one\n!V1=1\n<two\n!V1=2\n<CaNcEl\n!V1=9\n}\n!V2=V2+1\n@STOP\n");
    for (bool cancel : {false, true}) {
        Start();
        f = Frame{};
        vars.WriteVariable(1, 0);
        RunUntilIdle();
        ASSERT_EQ(host.choicesOpened > 0, true);
        EXPECT_EQ(f.stepBreak, 1);
        f.stepBreak = 0;
        EXPECT_EQ(interp.blockDepth(), 1);
        ASSERT_TRUE(cancel ? interp.TakeCancel() : interp.TakeChoice(1));
        RunUntilIdle();
        EXPECT_EQ(V(1), cancel ? 9 : 2);
        EXPECT_EQ(interp.blockDepth(), 0);
    }
    EXPECT_EQ(V(2), 2);
    EXPECT_FALSE(interp.TakeChoice(5));
}

TEST_F(InterpreterTest, ClickMapHandsItsNameToTheClickMap) {
    host.Add("MAIN", "@CLICKMAP town\n{\n<(V1=0)a\n!V2=1\n}\n");
    Start();
    RunUntilIdle();
    EXPECT_EQ(host.clickMap, "TOWN");
    EXPECT_EQ(host.choicesOpened, 0);
}

TEST_F(InterpreterTest, CallsNestTenDeepAndAnEleventhIsRefused) {
    // Ten scripts each call the next; the tenth calls once more, which is refused.
    for (int i = 0; i <= 10; ++i) {
        const std::string next = "S" + std::to_string(i + 1);
        host.Add("S" + std::to_string(i), "!V" + std::to_string(i) + "=1\n@CALL " + next + "\n!V" +
                                              std::to_string(20 + i) + "=1\n@RETURN\n");
    }
    host.Add("S11", "!V99=1\n@RETURN\n");
    Start("S0");
    RunUntilIdle();
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(V(i), 1) << i;
    EXPECT_EQ(V(99), 0);
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(V(20 + i), 1) << i;
    // The outermost RETURN at depth 0 stops the script.
    EXPECT_EQ(f.gameMode, 0);
    EXPECT_EQ(interp.callDepth(), 0);
    ASSERT_FALSE(host.errors.empty());
    EXPECT_EQ(host.errors.back(), Sjis("ネストエラーでリターンできない"));
    EXPECT_NE(
        std::find(host.errors.begin(), host.errors.end(), Sjis("コールのネストが10段を超えた")),
        host.errors.end());
    // Sequence log: each load into slot 0 with the call chain, returns included.
    ASSERT_GE(host.sequence.size(), 3u);
    EXPECT_EQ(host.sequence[0], "S0");
    EXPECT_EQ(host.sequence[1], "S0\x81\xA8S1");
    EXPECT_EQ(host.sequence.back(), "S0");
}

TEST_F(InterpreterTest, CallReturnsAfterTheCallWithTheCallersBlockDepth) {
    host.Add("MAIN", "@IF V0=0\n{\n@CALL SUB:ENTRY\n!V2=V1\n}\n!V3=1\n");
    host.Add("SUB", "!V1=5\n@RETURN\n:ENTRY\n!V1=7\n@RETURN\n");
    Start();
    RunUntilIdle();
    EXPECT_EQ(V(2), 7);
    EXPECT_EQ(V(3), 1);
    EXPECT_EQ(interp.slot(0).name, "MAIN");
}

TEST_F(InterpreterTest, CallLevelsWithDepthsOutOfRangeReturnWithinTheBlockTables) {
    // Call levels as a damaged save restores them: a return, or a jump to a label of the
    // script, takes the level's block depth, which must stay inside the block tables.
    host.Add("MAIN", "!V1=1\n@RETURN\n");
    host.Add("SUB", "@GO AGAIN\n:AGAIN\n@RETURN\n");
    for (int depth : {79, -3, 1 << 30}) {
        SCOPED_TRACE(depth);
        Start("SUB");
        interp.SetCallDepth(1);
        interp.callLevel(0).script = "MAIN";
        interp.callLevel(0).blockDepth = depth;
        interp.Step();  // GO to the label
        EXPECT_GE(interp.blockDepth(), 0);
        EXPECT_LE(interp.blockDepth(), kMaxOpenBlocks);
        interp.Step();  // the return
        EXPECT_GE(interp.blockDepth(), 0);
        EXPECT_LE(interp.blockDepth(), kMaxOpenBlocks);
    }
}

TEST_F(InterpreterTest, JumpClearsTheCallStackAndColourFilterWords) {
    host.Add("MAIN", "@CALL MID\n");
    host.Add("MID", "!S15=3\n!S26=4\n!S20=5\n@JMP LAST\n");
    host.Add("LAST", "!V1=S15+S26+S20+1\n@STOP\n");
    Start();
    RunUntilIdle();
    EXPECT_EQ(V(1), 1);
    EXPECT_EQ(interp.callDepth(), 0);
    EXPECT_EQ(interp.slot(0).name, "LAST");
    EXPECT_EQ(host.sequence.back(), "LAST");
}

TEST_F(InterpreterTest, MissingScriptsAndLabels) {
    host.Add("MAIN",
             "@JMP NOWHERE\n!V1=1\n@CALL NOWHERE\n!V2=1\n@GO NOLABEL\n!V3=1\n"
             "@CALL SUB:NOLABEL\n!V5=1\n@STOP\n");
    host.Add("SUB", "!V4=V4+1\n@RETURN\n");
    Start();
    RunUntilIdle();
    // Missing scripts leave the script after the command; a missing label starts at offset 0.
    EXPECT_EQ(V(1), 1);
    EXPECT_EQ(V(2), 1);
    EXPECT_EQ(V(3), 1);
    EXPECT_EQ(V(4), 1);
    EXPECT_EQ(V(5), 1);
    EXPECT_EQ(interp.callDepth(), 0);
    const std::vector<std::string> expected = {
        Sjis("スクリプトNOWHEREがない"), Sjis("スクリプト(NOWHERE)がない"),
        Sjis("スクリプトNOWHEREがない"), Sjis("スクリプト(NOWHERE)がない"),
        Sjis("ラベル:NOLABEL"),          Sjis("ラベル:NOLABEL")};
    ASSERT_GE(host.errors.size(), expected.size());
    host.errors.resize(expected.size());
    EXPECT_EQ(host.errors, expected);
    EXPECT_FALSE(interp.GoToLabel("NOLABEL"));
}

TEST_F(InterpreterTest, SubScriptRunsInSlotOneUntilItsReturn) {
    host.Add("MAIN", "@CALL2 TABLE:SECOND\n!V2=V1\n@CALL2 MISSING\n!V3=1\n@STOP\n");
    host.Add("TABLE", "!V1=1\n@RETURN\n:SECOND\n!V1=2\n@END\n");
    Start();
    interp.Step();  // CALL2
    EXPECT_EQ(vars.S(sword::kSubScriptFlag), 1);
    EXPECT_EQ(interp.runningSlot(), 1);
    EXPECT_EQ(interp.subScriptName(), "TABLE:SECOND");
    RunUntilIdle();
    EXPECT_EQ(V(2), 2);
    EXPECT_EQ(V(3), 1);
    EXPECT_EQ(vars.S(sword::kSubScriptFlag), 0);
    EXPECT_EQ(interp.callDepth(), 0);
    // Sub-scripts are not part of the sequence of scenario scripts.
    EXPECT_EQ(host.sequence, std::vector<std::string>{"MAIN"});
}

TEST_F(InterpreterTest, StepAnswersAndWaits) {
    host.Add("MAIN", "hello\n=\n!V1=1\n@UNTIL\n@SLEEP 300\n@GAME\n#DEF x\n:L\n!V2=1\n");
    Start();
    EXPECT_EQ(interp.Step(), 0);  // Text goes to the host
    EXPECT_EQ(host.commands, std::vector<std::string>{"1:0"});
    EXPECT_EQ(interp.Step(), 1);  // PageWait inserted after the text
    EXPECT_EQ(f.waitKind, 1);
    EXPECT_EQ(interp.Step(), 1);  // held by the wait: nothing runs
    f.waitKind = 0;
    EXPECT_EQ(interp.Step(), 1);  // LineWait
    EXPECT_EQ(f.waitKind, 2);
    f.waitKind = 0;
    EXPECT_EQ(interp.Step(), 0);
    EXPECT_EQ(interp.Step(), 1);  // UNTIL: voice and effect
    EXPECT_EQ(f.waitKind, 5);
    f.waitKind = 0;
    EXPECT_EQ(interp.Step(), 1);  // SLEEP
    EXPECT_EQ(f.scriptPauseMillis, 300);
    EXPECT_EQ(interp.Step(), 1);  // GAME
    EXPECT_EQ(interp.Step(), 0);  // Define gives a credit
    EXPECT_EQ(f.stepCredit, 1);
    vars.SetS(sword::kSingleStep, 1);
    EXPECT_EQ(interp.Step(), 1);  // with S10 every record ends the frame's stepping
    EXPECT_EQ(interp.Step(), 1);
    EXPECT_EQ(V(2), 1);
}

TEST_F(InterpreterTest, FastForwardSkipsUntilAndSleepUnlessS3) {
    host.Add("MAIN", "@UNTIL\n@SLEEP 300\n@SLEEP 200\n");
    Start();
    f.skipMode = 1;
    EXPECT_EQ(interp.Step(), 0);
    EXPECT_EQ(f.waitKind, 0);
    EXPECT_EQ(interp.Step(), 1);
    EXPECT_EQ(f.scriptPauseMillis, 0);
    vars.SetS(sword::kEffectsInFastForward, 1);
    interp.Step();
    EXPECT_EQ(f.scriptPauseMillis, 200);
}

TEST_F(InterpreterTest, PresentationHoldFollowsS12) {
    host.Add("MAIN", "!V1=V1+1\n!V1=V1+1\n!V1=V1+1\n!V1=V1+1\n!V1=V1+1\n!V1=V1+1\n");
    Start();
    struct Case {
        int s12, presentation;
        bool runs;
    };
    const Case cases[] = {{0, 0, true},  {0, 3, false}, {1, 0, true},
                          {1, 2, false}, {1, 3, true},  {2, 1, true}};
    int expected = 0;
    for (const Case& c : cases) {
        vars.SetS(sword::kPresentationHold, c.s12);
        f.blockingPresentation = c.presentation;
        interp.Step();
        if (c.runs) ++expected;
        EXPECT_EQ(V(1), expected) << c.s12 << "/" << c.presentation;
    }
}

TEST_F(InterpreterTest, BlockCloseWithoutBlockStopsTheScript) {
    host.Add("MAIN", "!V1=1\n");
    Start();
    // A hand-made BlockClose at depth 0.
    CompiledScript& code = interp.slot(0).script;
    code.code = {0, 0, 4, kRecordBlockClose, 1, 0, 0, 0, 0, 2, 6, 0};
    interp.Step();
    EXPECT_EQ(f.gameMode, 0);
    EXPECT_EQ(host.errors, std::vector<std::string>{Sjis("ブロックネストエラー。停止します。")});
}

TEST_F(InterpreterTest, CorruptTargetsNeverLeaveTheCode) {
    // Jump targets and operands that point past the code or into the middle of records.
    const std::vector<std::vector<uint8_t>> codes = {
        {0, 0, 4, kRecordBlockClose, 2, 0xFF, 0xFF, 0},  // LOOP jump past the end
        {0, 0, 4, kRecordBlockOpen, 0, 0x30, 0x75, 0},   // skip target past the end
        {0, 0, 2, kRecordSelect, 0xFF, 0},               // choice table cut short
        {0, 0, 9, kRecordSwitch, 2, 0x01, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0, 0},
        {0, 0, 1, kRecordExpression, 0},  // expression with no end token
        {0, 0, 7, kRecordChoice, 0x05, 0x00, 0x00, 0x00, 0xF5, 0x00, 0},
        {0, 0, 200, 6, 0},  // record longer than the code
    };
    for (const auto& bytes : codes) {
        ScriptSlot& s = interp.slot(0);
        s.script = CompiledScript{};
        s.script.code = bytes;
        s.position = 0;
        f = Frame{};
        interp.SetBlockDepth(1);
        // The sanitizer build checks that no step reads outside the code; a target past the end
        // ends the script as its END would.
        int steps = 0;
        while (steps < 20 && f.gameMode == 1 && !f.stepBreak) {
            interp.Step();
            ++steps;
        }
        EXPECT_LT(steps, 20);
    }
}

TEST_F(InterpreterTest, FindRecordByLineAndGoToLabel) {
    host.Add("MAIN", "!V1=1\n\n:HERE\n!V2=1\n!V3=1\n");
    Start();
    interp.FindRecordByLine(3);
    interp.Step();
    EXPECT_EQ(V(2), 1);
    EXPECT_EQ(V(1), 0);
    ASSERT_TRUE(interp.GoToLabel("HERE"));
    interp.Step();
    EXPECT_EQ(vars.S(sword::kWorkingPosition), static_cast<int32_t>(interp.workingPosition()));
}

TEST_F(InterpreterTest, RecollectionReplayEndsAtJumpAndLastReturn) {
    host.Add("MAIN", "@CALL SCENE\n!V1=1\n");
    host.Add("SCENE", "@RETURN\n");
    host.Add("OTHER", "@JMP MAIN\n");
    Start();
    vars.SetS(sword::kPlayKind, 2);
    interp.Step();                // CALL
    EXPECT_EQ(interp.Step(), 1);  // RETURN at depth 1 in a replay
    EXPECT_EQ(host.recollectionEnds, 1);
    EXPECT_EQ(interp.slot(0).name, "SCENE");
    ASSERT_TRUE(interp.StartScript("OTHER", false));
    EXPECT_EQ(interp.Step(), 1);
    EXPECT_EQ(host.recollectionEnds, 2);
    EXPECT_EQ(interp.slot(0).name, "OTHER");
}

// The kinds the interpreter says it runs itself are exactly those it keeps from the host: every
// other kind reaches RunCommand, so the engine's command registry sees every command it must
// carry out or report.
TEST(InterpreterKinds, RunsItselfExactlyTheKindsItClaims) {
    for (int kind = 0; kind < 256; ++kind) {
        FakeHost host;
        VariableStore vars;
        Frame f;
        ScriptInterpreter interp{
            host, vars,
            StepControls{f.gameMode, f.waitKind, f.blockingPresentation, f.stepCredit, f.stepBreak,
                         f.scriptPauseMillis, f.skipMode}};
        // One record of the kind with zeroed operands, then the end of the code.
        CompiledScript script;
        script.code = {0, 0, 9, static_cast<uint8_t>(kind), 0, 0, 0, 0, 0, 0, 0, 0, 0};
        host.scripts["K"] = script;
        ASSERT_TRUE(interp.LoadScriptIntoSlot("K", kScenarioSlot));
        interp.Step();
        const bool passedOn =
            host.commands == std::vector<std::string>{std::to_string(kind) + ":0"};
        EXPECT_NE(passedOn, InterpreterRunsKind(static_cast<uint8_t>(kind))) << "kind " << kind;
    }
}

}  // namespace
}  // namespace velt
