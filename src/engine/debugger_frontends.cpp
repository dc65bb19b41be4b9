/*
 * Connects the script debugger to the outside world through two front ends that share
 * DebugFrontEnd's input loop: a console that runs one text command per line, and an adapter that
 * reads framed JSON requests and answers with responses and events. Each frame the engine's frame
 * hook calls Frame, which feeds raw input to the front end's RunInput; the debugger's onStop
 * callback calls the front end's Stopped, and the record gate sends every record to
 * ScriptDebugger::Gate. InstallScriptDebugger builds the debugger, the optional reloader and one
 * front end, wires these hooks, and hands them all to the engine in one shared DebuggerParts.
 * InstallScriptReload installs only the F5 reload key.
 */
#include "engine/debugger_frontends.h"

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

#include "base/encoding.h"
#include "base/sjis.h"
#include "engine/engine.h"
#include "engine/script_reload.h"
#include "platform/media_layer.h"
#include "script/command_table.h"
#include "script/records.h"
#include "script/variables.h"

namespace velt {
namespace {

// Splits on any run of whitespace, so "break   MAIN:3" gives the two words "break" and "MAIN:3"; a
// line of only blanks gives none.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Accepts an optional leading '+' (from_chars handles '-' itself) and rejects any trailing
// character: "+12" gives 12, "-3" gives -3, "12x", "+" and "" give nothing.
std::optional<int64_t> ParseInteger(std::string_view s) {
    int64_t v = 0;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// Converts script names and records from Shift_JIS into UTF-8 for display; the conversion is
// lossy, so the result is only for display and is never matched against.
std::string Shown(const std::string& sjis) {
    return SjisToUtf8Lossy(sjis);
}

// A script name typed by the maker (UTF-8, any case) as the engine names it.
std::optional<std::string> ScriptNameOf(std::string_view utf8) {
    // Names that cannot be put into Shift_JIS, or that are empty, are refused; otherwise the
    // upper-casing makes "main" and "MAIN" name the same script.
    auto sjis = FromUtf8(utf8);
    if (!sjis || sjis->empty()) return std::nullopt;
    return SjisUpper(*sjis);
}

const char* ReasonWord(ScriptDebugger::StopReason reason) {
    switch (reason) {
        case ScriptDebugger::StopReason::kEntry:
            return "entry";
        case ScriptDebugger::StopReason::kBreakpoint:
            return "breakpoint";
        case ScriptDebugger::StopReason::kStep:
            return "step";
        case ScriptDebugger::StopReason::kPause:
            return "pause";
    }
    // Reached only for a value outside the four listed reasons.
    return "pause";
}

std::string BreakpointText(const ScriptDebugger::Breakpoint& b) {
    // A non-negative kind marks a keyword breakpoint, shown by its record kind's name; otherwise
    // it is a line breakpoint, shown as "SCRIPT:LINE".
    if (b.kind >= 0) return RecordKindName(static_cast<uint8_t>(b.kind));
    return Shown(b.script) + ":" + std::to_string(b.line);
}

void WriteStdout(std::string_view text) {
    // Flushed after every write so that a client reading the pipe sees each reply at once, not
    // when the buffer fills.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

constexpr int kReloadKey = key::kF1 + 4;  // F5

// Variables scopes of the debug adapter: one per bank, numbered from 1.
constexpr char kScopeBanks[] = {'V', 'F', 'S', 'G', 'D', 'R', 'L', 'E', 'B'};
// The adapter reports the script as one thread with this id in threads, stopped and stackTrace.
constexpr int kThreadId = 1;

}  // namespace

// ---- taking input ------------------------------------------------------------------------------

DebugFrontEnd::DebugFrontEnd(ScriptDebugger& debugger, std::unique_ptr<DebugInput> input,
                             bool headless)
    : debugger_(debugger), input_(std::move(input)), headless_(headless) {}

void DebugFrontEnd::Frame() {
    // Once detached (end of input, quit or terminate), no more input is read at all.
    if (debugger_.detached()) return;
    if (!headless_) {
        // With a window, whatever input has arrived is taken without blocking; at its end Finish
        // is called before the last RunInput, and then EndOfInput detaches, so the game keeps
        // running.
        Feed(input_->Poll());
        if (input_->Ended()) Finish();
        RunInput(false);
        if (input_->Ended()) EndOfInput();
        return;
    }
    // Headless: input is taken only while the script is held, so a command file gives the same
    // run every time.
    while (debugger_.stopped()) {
        // Commands already buffered run first; RunInput returns as soon as one of them resumes the
        // script, leaving the rest for the next hold.
        RunInput(true);
        if (!debugger_.stopped()) break;
        if (inputEnded_) {
            EndOfInput();
            break;
        }
        // Blocks until more input comes. At the end of input the loop goes round once more, so
        // lines already fed are still run before EndOfInput detaches.
        std::optional<std::string> chunk = input_->Wait();
        if (!chunk) {
            inputEnded_ = true;
            Finish();
            continue;
        }
        Feed(*chunk);
    }
}

// ---- the console -------------------------------------------------------------------------------

DebugConsole::DebugConsole(Engine& engine, ScriptDebugger& debugger, ScriptReloader* reloader,
                           std::unique_ptr<DebugInput> input, DebugOutput output, bool headless)
    : DebugFrontEnd(debugger, std::move(input), headless),
      engine_(engine),
      reloader_(reloader),
      output_(std::move(output)) {}

void DebugConsole::Print(const std::string& text) {
    // Every reply ends in one newline, so callers pass text without a trailing one.
    output_(text + "\n");
}

void DebugConsole::Stopped(const ScriptDebugger::Stop& stop) {
    // The top frame gives the place, e.g. "stopped at MAIN:12 (breakpoint 3)", or "?" when the
    // stack is empty; only breakpoint stops carry a number.
    const std::vector<ScriptDebugger::Frame> stack = debugger_.Stack();
    std::string where = stack.empty()
                            ? std::string("?")
                            : Shown(stack[0].script) + ":" + std::to_string(stack[0].line);
    std::string why = ReasonWord(stop.reason);
    if (stop.reason == ScriptDebugger::StopReason::kBreakpoint)
        why += " " + std::to_string(stop.breakpoint);
    Print("stopped at " + where + " (" + why + ")");
}

void DebugConsole::RunInput(bool untilResumed) {
    std::string line;
    // lines_ yields only complete lines. In headless mode the loop stops right after the command
    // that resumes the script, so a command file runs exactly up to each resume.
    while (lines_.Next(line)) {
        Execute(line);
        if (untilResumed && !debugger_.stopped()) return;
    }
}

void DebugConsole::EndOfInput() {
    if (debugger_.detached()) return;
    debugger_.Detach();
    Print("end of commands: the game runs on");
}

void DebugConsole::Execute(std::string_view line) {
    const std::vector<std::string> w = Words(line);
    // Blank lines and lines whose first word starts with '#' are skipped, so command files can
    // carry comments.
    if (w.empty() || w[0][0] == '#') return;
    const std::string& c = w[0];
    auto error = [&](const std::string& text) { Print("error: " + text); };
    auto needStopped = [&] {
        if (debugger_.stopped()) return true;
        error("the script is running (pause first)");
        return false;
    };

    if (c == "break" || c == "b") {
        if (w.size() != 2) return error("break SCRIPT:LINE or break KEYWORD");
        // The last colon splits name from line, so a script name that contains a colon still
        // works; a word with no colon is taken as a command or record keyword.
        const size_t colon = w[1].rfind(':');
        if (colon != std::string::npos) {
            const auto name = ScriptNameOf(w[1].substr(0, colon));
            const auto n = ParseInteger(w[1].substr(colon + 1));
            if (!name || !n || *n < 1 || *n > 65536) return error("break SCRIPT:LINE, LINE from 1");
            const ScriptDebugger::Breakpoint& b =
                debugger_.AddLineBreakpoint(*name, static_cast<int>(*n));
            return Print("breakpoint " + std::to_string(b.id) + " at " + BreakpointText(b));
        }
        const auto b = debugger_.AddKindBreakpoint(w[1]);
        if (!b) return error("no command or record kind " + w[1]);
        return Print("breakpoint " + std::to_string(b->id) + " at " + BreakpointText(*b));
    }
    if (c == "delete" || c == "d") {
        // With no number every breakpoint goes; the loop keeps deleting the first one until the
        // list is empty.
        if (w.size() == 1) {
            while (!debugger_.breakpoints().empty())
                debugger_.DeleteBreakpoint(debugger_.breakpoints().front().id);
            return Print("deleted every breakpoint");
        }
        const auto n = ParseInteger(w[1]);
        if (!n || !debugger_.DeleteBreakpoint(static_cast<int>(*n)))
            return error("no breakpoint " + w[1]);
        return Print("deleted breakpoint " + w[1]);
    }
    if (c == "list" || c == "info") {
        if (debugger_.breakpoints().empty()) return Print("no breakpoints");
        for (const ScriptDebugger::Breakpoint& b : debugger_.breakpoints())
            Print(std::to_string(b.id) + "\t" + BreakpointText(b));
        return;
    }
    if (c == "step" || c == "s" || c == "next" || c == "n") {
        if (needStopped()) debugger_.StepOne();
        return;
    }
    if (c == "continue" || c == "c") {
        // Before the script reached its first record this cancels the hold there.
        Print("continuing");
        debugger_.Continue();
        return;
    }
    if (c == "pause") {
        if (debugger_.stopped()) return error("the script is already held");
        debugger_.Pause();
        return;
    }
    if (c == "stack" || c == "bt" || c == "backtrace") {
        const auto frames = debugger_.Stack();
        for (size_t i = 0; i < frames.size(); ++i)
            Print("#" + std::to_string(i) + " " + Shown(frames[i].script) + ":" +
                  std::to_string(frames[i].line) +
                  (i == 0 ? " (slot " + std::to_string(frames[i].slot) + ")" : std::string()));
        // After the frames comes the debugger's block stack, printed as one text.
        Print(debugger_.BlockStack());
        return;
    }
    if (c == "print" || c == "p") {
        if (w.size() < 2) return error("print VAR ...");
        for (size_t i = 1; i < w.size(); ++i) {
            const auto v = debugger_.Read(w[i]);
            if (!v) {
                error("no variable " + w[i]);
                continue;
            }
            // The variable is shown under the name ParseVariableName gives it, not as typed.
            Print(VariableName(*ParseVariableName(w[i])) + " = " + std::to_string(*v));
        }
        return;
    }
    if (c == "set") {
        // Needs exactly "set VAR VALUE"; values beyond 32 bits are refused here and never
        // truncated.
        const auto v = w.size() == 3 ? ParseInteger(w[2]) : std::nullopt;
        if (!v || *v < INT32_MIN || *v > INT32_MAX) return error("set VAR VALUE");
        if (!debugger_.Write(w[1], static_cast<int32_t>(*v))) return error("no variable " + w[1]);
        // The value shown is read back, so it is what the variable holds after the write.
        return Print(VariableName(*ParseVariableName(w[1])) + " = " +
                     std::to_string(*debugger_.Read(w[1])));
    }
    if (c == "where") {
        const std::string record = debugger_.Where();
        return record.empty() ? error("no record here") : Print(Shown(record));
    }
    if (c == "blink") {
        DebugTools* tools = DebugToolsOf(engine_);
        // Fails when the debug tools were not installed, since the blink switch lives there.
        if (!tools || w.size() != 2 || (w[1] != "on" && w[1] != "off"))
            return error("blink on|off");
        tools->SetBlink(w[1] == "on");
        return Print(std::string("debug highlight blinking ") + (tools->blink() ? "on" : "off"));
    }
    if (c == "reload") {
        if (!reloader_) return error("no source folder is known (give --scripts SRC_DIR)");
        std::string report;
        reloader_->Reload(&report);
        // The report's own final newline is dropped, because Print adds one.
        if (!report.empty() && report.back() == '\n') report.pop_back();
        return Print(report);
    }
    if (c == "quit" || c == "q") {
        Print("quitting");
        // Detaching as well as requesting the quit releases a held script, so the engine can reach
        // its quit.
        engine_.state().quitRequested = 1;
        debugger_.Detach();
        return;
    }
    if (c == "help") {
        return Print(
            "break SCRIPT:LINE | break KEYWORD, delete [N], list, step, continue, pause, stack,\n"
            "print VAR..., set VAR VALUE, where, blink on|off, reload, quit");
    }
    error("unknown command " + c + " (help lists them)");
}

// ---- the debug adapter -------------------------------------------------------------------------

DebugAdapter::DebugAdapter(Engine& engine, ScriptDebugger& debugger, ScriptReloader* reloader,
                           std::unique_ptr<DebugInput> input, DebugOutput output, bool headless)
    : DebugFrontEnd(debugger, std::move(input), headless),
      engine_(engine),
      reloader_(reloader),
      output_(std::move(output)) {
    // Without a reloader the folder stays empty and SourcePath finds no files.
    if (reloader_) scriptsDir_ = reloader_->scriptsFolder().string();
}

DebugAdapter::~DebugAdapter() {
    // Sends "terminated" on destruction unless disconnect or terminate already sent it.
    if (terminated_) return;
    Event("terminated");
}

void DebugAdapter::Send(Json message) {
    // Each outgoing message gets the next number from sequence_; responses and events share the
    // one counter.
    message.Set("seq", Json::Number(sequence_++));
    output_(FrameMessage(message.Dump()));
}

void DebugAdapter::Respond(const Json& request, bool success, Json body, std::string message) {
    Json r = Json::Object();
    r.Set("type", Json::String("response"));
    // The request's own seq and command are echoed back. message is added only when non-empty and
    // body only when not null.
    r.Set("request_seq", Json::Number(static_cast<double>(request["seq"].AsInt())));
    r.Set("success", Json::Bool(success));
    r.Set("command", Json::String(request["command"].AsString()));
    if (!message.empty()) r.Set("message", Json::String(std::move(message)));
    if (!body.IsNull()) r.Set("body", std::move(body));
    Send(std::move(r));
}

void DebugAdapter::Event(std::string_view name, Json body) {
    Json e = Json::Object();
    e.Set("type", Json::String("event"));
    e.Set("event", Json::String(std::string(name)));
    if (!body.IsNull()) e.Set("body", std::move(body));
    Send(std::move(e));
}

void DebugAdapter::Stopped(const ScriptDebugger::Stop& stop) {
    // Until the editor has sent its breakpoints the script waits silently at its start.
    if (stop.reason == ScriptDebugger::StopReason::kEntry && !configured_) {
        // Recorded so that configurationDone can still report this stop when stopOnEntry is asked
        // for.
        entryHeld_ = true;
        return;
    }
    Json body = Json::Object();
    body.Set("reason", Json::String(ReasonWord(stop.reason)));
    body.Set("threadId", Json::Number(kThreadId));
    body.Set("allThreadsStopped", Json::Bool(true));
    if (stop.reason == ScriptDebugger::StopReason::kBreakpoint)
        body.Set("hitBreakpointIds", Json::Array().Push(Json::Number(stop.breakpoint)));
    Event("stopped", std::move(body));
}

std::string DebugAdapter::SourcePath(const std::string& sjisScript) const {
    if (scriptsDir_.empty()) return {};
    std::error_code ec;
    // Looks only at the folder itself, not its subfolders; an unreadable folder leaves ec set and
    // gives no entries, so the result is empty.
    for (const auto& e : std::filesystem::directory_iterator(scriptsDir_, ec)) {
        auto name = FromUtf8(e.path().stem().string());
        std::string ext = e.path().extension().string();
        for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // The extension is compared in lower case and the stem as an upper-cased Shift_JIS name,
        // so "main.S" matches the script MAIN.
        if (name && ext == ".s" && SjisUpper(*name) == sjisScript) return e.path().string();
    }
    return {};
}

Json DebugAdapter::Variables(int reference) const {
    Json list = Json::Array();
    // References 1 to 9 are the banks in kScopeBanks order; 0 or any other number gets an empty
    // list.
    if (reference < 1 || reference > static_cast<int>(sizeof kScopeBanks)) return list;
    const char bank = kScopeBanks[reference - 1];
    for (int i = 0;; ++i) {
        // Names are tried from index 0 upward, e.g. "V0", "V1", and the first name that Read
        // refuses ends the bank.
        const std::string name = bank + std::to_string(i);
        const std::optional<int32_t> v = debugger_.Read(name);
        if (!v) break;  // past the bank
        // Zero values are left out, so only variables that were set show, e.g. an item "V3" with
        // value "7".
        if (*v == 0) continue;
        Json item = Json::Object();
        item.Set("name", Json::String(name));
        item.Set("value", Json::String(std::to_string(*v)));
        item.Set("variablesReference", Json::Number(0));
        list.Push(std::move(item));
    }
    return list;
}

void DebugAdapter::Handle(const Json& request) {
    const std::string& command = request["command"].AsString();
    const Json& args = request["arguments"];
    // Responses or events sent by the client are ignored without an answer.
    if (request["type"].AsString() != "request") return;
    if (command == "initialize") {
        Json caps = Json::Object();
        caps.Set("supportsConfigurationDoneRequest", Json::Bool(true));
        caps.Set("supportsSetVariable", Json::Bool(true));
        caps.Set("supportsEvaluateForHovers", Json::Bool(true));
        caps.Set("supportsTerminateRequest", Json::Bool(true));
        Respond(request, true, std::move(caps));
        // The initialized event follows the response, and from then on the client may send its
        // breakpoints.
        Event("initialized");
    } else if (command == "launch" || command == "attach") {
        stopOnEntry_ = args["stopOnEntry"].AsBool(false);
        Respond(request, true);
    } else if (command == "setBreakpoints") {
        const Json& source = args["source"];
        std::string file = source["path"].AsString();
        if (file.empty()) file = source["name"].AsString();
        // The script is named by the file's stem, from path or else name; "scripts/main.s" gives
        // MAIN.
        const auto name = ScriptNameOf(std::filesystem::path(file).stem().string());
        if (!name) return Respond(request, false, Json(), "no script named in the source");
        // Each request carries the full list for its source, so that script's earlier line
        // breakpoints are removed first.
        debugger_.DeleteLineBreakpointsOf(*name);
        Json list = Json::Array();
        for (const Json& b : args["breakpoints"].items()) {
            const int64_t line = b["line"].AsInt(0);
            Json out = Json::Object();
            // Lines outside 1 to 65536 come back unverified and without an id; the rest are added
            // and echoed back.
            if (line < 1 || line > 65536) {
                out.Set("verified", Json::Bool(false));
            } else {
                const auto& added = debugger_.AddLineBreakpoint(*name, static_cast<int>(line));
                out.Set("id", Json::Number(added.id));
                out.Set("verified", Json::Bool(true));
                out.Set("line", Json::Number(static_cast<double>(line)));
            }
            list.Push(std::move(out));
        }
        Respond(request, true, Json::Object().Set("breakpoints", std::move(list)));
    } else if (command == "setExceptionBreakpoints" || command == "setFunctionBreakpoints") {
        // Exception and function breakpoints are accepted but none are set.
        Respond(request, true, Json::Object().Set("breakpoints", Json::Array()));
    } else if (command == "configurationDone") {
        configured_ = true;
        Respond(request, true);
        if (stopOnEntry_) {
            // If the entry stop has not yet happened, Stopped reports it when it comes, because
            // configured_ is now true.
            if (entryHeld_) Stopped({ScriptDebugger::StopReason::kEntry, 0});
        } else {
            // Without stopOnEntry the hold at the start is released.
            debugger_.Continue();
        }
    } else if (command == "threads") {
        Json thread = Json::Object();
        thread.Set("id", Json::Number(kThreadId));
        thread.Set("name", Json::String("script"));
        Respond(request, true, Json::Object().Set("threads", Json::Array().Push(thread)));
    } else if (command == "stackTrace") {
        Json frames = Json::Array();
        const auto stack = debugger_.Stack();
        for (size_t i = 0; i < stack.size(); ++i) {
            Json f = Json::Object();
            // Frame ids are simply stack indexes, 0 being the top; the column is always 1.
            f.Set("id", Json::Number(static_cast<double>(i)));
            f.Set("name", Json::String(Shown(stack[i].script)));
            f.Set("line", Json::Number(stack[i].line));
            f.Set("column", Json::Number(1));
            Json source = Json::Object();
            // The ".S" name is always given; path only when a matching file is found in the
            // scripts folder.
            source.Set("name", Json::String(Shown(stack[i].script) + ".S"));
            const std::string path = SourcePath(stack[i].script);
            if (!path.empty()) source.Set("path", Json::String(path));
            f.Set("source", std::move(source));
            frames.Push(std::move(f));
        }
        Json body = Json::Object();
        body.Set("totalFrames", Json::Number(static_cast<double>(stack.size())));
        body.Set("stackFrames", std::move(frames));
        Respond(request, true, std::move(body));
    } else if (command == "scopes") {
        static constexpr const char* kNames[] = {
            "V (story)", "F (flags)", "S (engine state)",     "G (configuration)", "D",
            "R",         "L",         "E (persistent flags)", "B (bytes)"};
        Json scopes = Json::Array();
        for (size_t i = 0; i < sizeof kScopeBanks; ++i) {
            Json s = Json::Object();
            s.Set("name", Json::String(kNames[i]));
            s.Set("variablesReference", Json::Number(static_cast<double>(i + 1)));
            // Scopes D to B are marked expensive, so the editor may leave them closed until asked.
            s.Set("expensive", Json::Bool(i >= 4));
            scopes.Push(std::move(s));
        }
        Respond(request, true, Json::Object().Set("scopes", std::move(scopes)));
    } else if (command == "variables") {
        Respond(request, true,
                Json::Object().Set(
                    "variables", Variables(static_cast<int>(args["variablesReference"].AsInt(0)))));
    } else if (command == "setVariable" || command == "setExpression") {
        const std::string name =
            command == "setVariable" ? args["name"].AsString() : args["expression"].AsString();
        const auto value = ParseInteger(args["value"].AsString());
        // The value must be a whole number within 32 bits and the name one the debugger can write;
        // otherwise the request fails with no change.
        if (!value || *value < INT32_MIN || *value > INT32_MAX ||
            !debugger_.Write(name, static_cast<int32_t>(*value)))
            return Respond(request, false, Json(), "set VAR to a whole number");
        Respond(request, true,
                Json::Object().Set("value", Json::String(std::to_string(*debugger_.Read(name)))));
    } else if (command == "evaluate") {
        const std::string expression = args["expression"].AsString();
        // A variable name is tried first, then the words where and reload; reload works only when
        // a scripts folder is known.
        const auto v = debugger_.Read(expression);
        if (v) {
            Json body = Json::Object();
            body.Set("result", Json::String(std::to_string(*v)));
            body.Set("variablesReference", Json::Number(0));
            return Respond(request, true, std::move(body));
        }
        if (expression == "where") {
            Json body = Json::Object();
            body.Set("result", Json::String(Shown(debugger_.Where())));
            body.Set("variablesReference", Json::Number(0));
            return Respond(request, true, std::move(body));
        }
        if (expression == "reload" && reloader_) {
            std::string report;
            const bool ok = reloader_->Reload(&report);
            Json body = Json::Object();
            body.Set("result", Json::String(report));
            body.Set("variablesReference", Json::Number(0));
            // A failed reload answers with success false and the report as its message as well as
            // its result.
            return Respond(request, ok, std::move(body), ok ? std::string() : report);
        }
        Respond(request, false, Json(), "a variable name (V10), where or reload");
    } else if (command == "continue") {
        // Responses go out before resuming, so the reply comes before any later stop event.
        Respond(request, true, Json::Object().Set("allThreadsContinued", Json::Bool(true)));
        debugger_.Continue();
    } else if (command == "next" || command == "stepIn" || command == "stepOut") {
        Respond(request, true);
        // next, stepIn and stepOut all step one record.
        debugger_.StepOne();
    } else if (command == "pause") {
        Respond(request, true);
        debugger_.Pause();
    } else if (command == "disconnect" || command == "terminate") {
        Respond(request, true);
        engine_.state().quitRequested = 1;
        debugger_.Detach();
        Event("terminated");
        // Stops the destructor from sending a second terminated event.
        terminated_ = true;
    } else {
        Respond(request, false, Json(), "not supported: " + command);
    }
}

void DebugAdapter::RunInput(bool untilResumed) {
    std::string body, error;
    for (;;) {
        const MessageFramer::Result r = framer_.Next(body, &error);
        // Incomplete input waits for the next call; a broken frame is reported on stderr and
        // skipped.
        if (r == MessageFramer::Result::kNeedMore) return;
        if (r == MessageFramer::Result::kBroken) {
            std::fprintf(stderr, "velt --dap: %s\n", error.c_str());
            continue;
        }
        std::optional<Json> message = ParseJson(body, &error);
        // Input that is not JSON, or is JSON but no object, is reported and dropped, not answered.
        if (!message || !message->IsObject()) {
            std::fprintf(stderr, "velt --dap: a message that is no JSON object: %s\n",
                         error.c_str());
            continue;
        }
        Handle(*message);
        if (untilResumed && !debugger_.stopped()) return;
    }
}

void DebugAdapter::EndOfInput() {
    if (debugger_.detached()) return;
    // No text is printed here, unlike the console, because output carries only framed protocol
    // messages.
    debugger_.Detach();
}

// ---- installation ------------------------------------------------------------------------------

namespace {

void InstallReloadKey(Engine& engine, ScriptReloader* reloader) {
    if (!reloader) return;
    // The hook returns true only for F5, so every other key is left to the game; the reload report
    // goes to stderr.
    engine.SetKeyHook([reloader](int code) {
        if (code != kReloadKey) return false;
        std::string report;
        reloader->Reload(&report);
        std::fputs(report.c_str(), stderr);
        return true;
    });
}

// Everything one run's debugger owns, kept alive by the engine.
struct DebuggerParts {
    std::unique_ptr<ScriptDebugger> debugger;
    std::unique_ptr<ScriptReloader> reloader;
    std::unique_ptr<DebugConsole> console;
    std::unique_ptr<DebugAdapter> adapter;
};

}  // namespace

void InstallScriptDebugger(Engine& engine, const DebuggerSetup& setup,
                           std::unique_ptr<DebugInput> input, DebugOutput output) {
    auto parts = std::make_shared<DebuggerParts>();
    parts->debugger = std::make_unique<ScriptDebugger>(engine);
    parts->reloader = std::make_unique<ScriptReloader>(engine, setup.scriptsDir);
    ScriptReloader* reloader =
        parts->reloader->scriptsFolder().empty() ? nullptr : parts->reloader.get();
    // Input defaults to standard input and output to standard output.
    if (!input) input = std::make_unique<FdInputReader>(STDIN_FILENO);
    if (!output) output = WriteStdout;
    ScriptDebugger& debugger = *parts->debugger;
    if (setup.front == DebuggerSetup::Front::kAdapter) {
        parts->adapter = std::make_unique<DebugAdapter>(
            engine, debugger, reloader, std::move(input), std::move(output), setup.headless);
        DebugAdapter& adapter = *parts->adapter;
        debugger.onStop = [&adapter](const ScriptDebugger::Stop& s) { adapter.Stopped(s); };
        engine.SetFrameHook([&adapter] { adapter.Frame(); });
    } else {
        parts->console = std::make_unique<DebugConsole>(
            engine, debugger, reloader, std::move(input), std::move(output), setup.headless);
        DebugConsole& console = *parts->console;
        debugger.onStop = [&console](const ScriptDebugger::Stop& s) { console.Stopped(s); };
        engine.SetFrameHook([&console] { console.Frame(); });
    }
    // Every record the engine runs passes through Gate, which is where breakpoints, steps and
    // pauses take effect.
    engine.SetRecordGate([&debugger](int slot, const ScriptSlot& s, const Record& r) {
        return debugger.Gate(slot, s, r);
    });
    InstallReloadKey(engine, reloader);
    // Attached last, after every hook that refers to its members is in place.
    engine.Attach(parts);
}

void InstallScriptReload(Engine& engine, const std::string& scriptsDir) {
    auto reloader = std::make_shared<ScriptReloader>(engine, scriptsDir);
    // When no source folder is found nothing is installed and F5 does nothing.
    if (reloader->scriptsFolder().empty()) return;
    InstallReloadKey(engine, reloader.get());
    engine.Attach(reloader);
}

}  // namespace velt
