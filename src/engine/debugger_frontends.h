// The two faces of the script debugger: the console of `velt --debug` (gdb-like commands, one a
// line) and the debug adapter of `velt --dap` (the Debug Adapter Protocol on standard input and
// output). Both take their input once per game frame, or, in a headless run, wait for it while
// the script is held, so that a command file drives the same run every time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "debug/debug_input.h"
#include "debug/json.h"
#include "engine/debug_tools.h"
#include "engine/script_debugger.h"

namespace velt {

class Engine;
class ScriptReloader;

using DebugOutput = std::function<void(std::string_view)>;

// What the two front ends share: how they take their input. In a run on the real clock they take
// what has arrived once a frame; in a headless run they wait for it, but only while the script is
// held.
class DebugFrontEnd {
  public:
    virtual ~DebugFrontEnd() = default;
    // Takes the input that arrived (the engine's frame hook).
    void Frame();

  protected:
    DebugFrontEnd(ScriptDebugger& debugger, std::unique_ptr<DebugInput> input, bool headless);
    // Input as it comes, and its end.
    virtual void Feed(const std::string& chunk) = 0;
    virtual void Finish() {}
    // Handles the complete commands; with `untilResumed`, stops after one that let the script
    // go on.
    virtual void RunInput(bool untilResumed) = 0;
    virtual void EndOfInput() = 0;

    ScriptDebugger& debugger_;

  private:
    std::unique_ptr<DebugInput> input_;
    bool headless_;
    bool inputEnded_ = false;
};

class DebugConsole final : public DebugFrontEnd {
  public:
    DebugConsole(Engine& engine, ScriptDebugger& debugger, ScriptReloader* reloader,
                 std::unique_ptr<DebugInput> input, DebugOutput output, bool headless);

    void Stopped(const ScriptDebugger::Stop& stop);
    // Runs one command line; what it prints goes to the output.
    void Execute(std::string_view line);

  private:
    void Print(const std::string& text);
    void Feed(const std::string& chunk) override { lines_.Feed(chunk); }
    void Finish() override { lines_.Finish(); }
    void RunInput(bool untilResumed) override;
    void EndOfInput() override;

    Engine& engine_;
    ScriptReloader* reloader_;
    DebugOutput output_;
    LineSplitter lines_;
};

class DebugAdapter final : public DebugFrontEnd {
  public:
    DebugAdapter(Engine& engine, ScriptDebugger& debugger, ScriptReloader* reloader,
                 std::unique_ptr<DebugInput> input, DebugOutput output, bool headless);
    ~DebugAdapter() override;

    void Stopped(const ScriptDebugger::Stop& stop);
    // Handles one request (a parsed message).
    void Handle(const Json& request);

  private:
    void Send(Json message);
    void Respond(const Json& request, bool success, Json body = Json(), std::string message = {});
    void Event(std::string_view name, Json body = Json());
    void Feed(const std::string& chunk) override { framer_.Feed(chunk); }
    void RunInput(bool untilResumed) override;
    void EndOfInput() override;
    std::string SourcePath(const std::string& sjisScript) const;
    Json Variables(int reference) const;

    Engine& engine_;
    ScriptReloader* reloader_;
    DebugOutput output_;
    MessageFramer framer_;
    int sequence_ = 1;
    bool configured_ = false;
    bool stopOnEntry_ = false;
    bool entryHeld_ = false;  // the script stands at its first record, held until configured
    bool terminated_ = false;
    std::string scriptsDir_;  // where the ".S" sources are (for the editor's paths)
};

// Sets the script debugger up in an engine before its start-up: the record gate, the frame hook
// and the front end. `input` null: standard input; `output` empty: standard output.
void InstallScriptDebugger(Engine& engine, const DebuggerSetup& setup,
                           std::unique_ptr<DebugInput> input = nullptr, DebugOutput output = {});
// Script reload on the F5 key when the game's sources can be found (a run without the
// debugger); `scriptsDir` as for DebuggerSetup.
void InstallScriptReload(Engine& engine, const std::string& scriptsDir);

}  // namespace velt
