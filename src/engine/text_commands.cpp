/*
 * Runs the script's message records and text-window commands against the message window, and
 * decides for each line whether the player has read it before. Each Run function reads its
 * arguments from the call in order, acts on the window, and answers with the call's GoOn, Stop or
 * Credit outcome. RegisterTextCommands binds each record or command number to its handler.
 * ReadTextCheck is shared by text and speaker records. Besides returning the colour, it updates
 * the read flag, the read-before word and the fast-forward state as side effects.
 */
#include "engine/text_commands.h"

#include <array>
#include <string>

#include "archive/resource_loader.h"
#include "engine/engine.h"
#include "engine/script_commands.h"
#include "script/state_words.h"
#include "text/message_window.h"

namespace velt {
namespace {

// Without a loader this gives -1, which ReadTextCheck treats as a script that keeps no read flags.
int32_t CurrentReadFlagBase(Engine& engine) {
    const ResourceLoader* loader = engine.loader();
    return loader ? loader->currentReadFlagBase() : -1;
}

CommandOutcome RunText(CommandCall& call, TextWindow& window) {
    Engine& engine = call.engine;
    const std::string raw = call.String();
    // In roll mode the line rises as a picture of the staff roll instead.
    if (engine.state().gameMode == mode::kRoll) {
        engine.rollMode().RollLine(window.text().SubstituteNames(raw));
        return call.Stop();
    }
    const std::string text = window.text().SubstituteNames(raw);
    // The read check runs before fastForward is sampled because it can itself switch skipMode on
    // or off. Reading skipMode first would act on the previous line's state.
    const uint32_t colour = ReadTextCheck(engine, CurrentReadFlagBase(engine), call.record.line);
    const bool fastForward = engine.state().skipMode != 0;
    window.AddMessageLine(text, colour);
    // While fast-forwarding the call answers Credit instead of GoOn.
    return fastForward ? call.Credit() : call.GoOn();
}

void SetSpeaker(CommandCall& call, TextWindow& window, const std::string& name) {
    Engine& engine = call.engine;
    const uint32_t colour = ReadTextCheck(engine, CurrentReadFlagBase(engine), call.record.line);
    window.SetSpeaker(name, colour);
}

CommandOutcome RunSpeakerSlot(CommandCall& call, TextWindow& window) {
    const uint8_t n = call.U8();
    const auto names = window.text().PlayerNames();
    // A slot number past the end of the player-name list gives an empty speaker name.
    SetSpeaker(call, window, n < names.size() ? names[n] : std::string());
    return call.GoOn();
}

CommandOutcome RunSpeaker(CommandCall& call, TextWindow& window) {
    const std::string raw = call.String();  // "" for -1: the plate is hidden
    SetSpeaker(call, window, window.text().SubstituteNames(raw));
    return call.GoOn();
}

CommandOutcome RunCls(CommandCall& call, TextWindow& window) {
    window.EndTextPage();
    return call.Stop();
}

CommandOutcome RunTwMode(CommandCall& call, TextWindow& window) {
    const int n = call.U8();
    window.SetWindowMode(n);
    return call.GoOn();
}

CommandOutcome RunChgTw(CommandCall& call, TextWindow& window) {
    const std::string picture = call.String();
    std::array<int, 10> values{};
    for (int& v : values) v = call.I16();
    // If any of the ten values could not be read, the window is left unchanged and the script goes
    // on.
    if (!call.ops.ok()) return call.GoOn();
    window.SetCustomWindow(picture, values);
    return call.GoOn();
}

CommandOutcome RunTwSet(CommandCall& call, TextWindow& window) {
    const int n = call.U8();
    window.SetShown(n != 0);
    return call.GoOn();
}

CommandOutcome RunWinOpen(CommandCall& call, TextWindow& window) {
    const int millis = call.I16();
    window.OpenWindow(millis);
    return call.Stop();
}

CommandOutcome RunWinClose(CommandCall& call, TextWindow& window) {
    const int millis = call.I16();
    window.CloseWindow(millis);
    return call.Stop();
}

}  // namespace

uint32_t ReadTextCheck(Engine& engine, int32_t readFlagBase, uint16_t line) {
    VariableStore& vars = engine.vars();
    GameState& state = engine.state();
    const int64_t number = static_cast<int64_t>(readFlagBase) + line;
    // Read-flag numbers exist only for scripts that keep flags, and within the table.
    const bool numbered = readFlagBase >= 0 && number <= UINT32_MAX;
    const uint32_t n = numbered ? static_cast<uint32_t>(number) : 0;
    const bool readBefore = numbered && vars.IsRead(n);
    const bool marked = readBefore && vars.G(gword::kMarkReadText) != 0;
    const uint32_t colour =
        static_cast<uint32_t>(vars.S(marked ? sword::kReadTextColour : sword::kTextColour)) &
        0xFFFFFFu;

    // Ctrl-skip counts the line as unread but still sets its flag, and leaves the fast-forward
    // state alone.
    if (state.ctrlSkip) {
        vars.SetS(sword::kReadBefore, 0);
        if (numbered) vars.SetReadFlag(n);
        return colour;
    }
    // A line without a flag number always counts as read.
    if (!numbered) {
        vars.SetS(sword::kReadBefore, 1);
        return colour;
    }
    const int32_t before = vars.S(sword::kReadBefore);
    const int skipSetting = vars.G(gword::kSkipSetting);
    // A read line under skip setting 1 takes skipMode back from secondSkipFlag. An unread line
    // stops fast-forward under settings 0 and 1, while settings 2 and above keep it going.
    if (readBefore) {
        vars.SetS(sword::kReadBefore, 1);
        if (skipSetting == 1) {
            state.skipMode = state.secondSkipFlag;
            vars.SetS(sword::kSkipMirror, state.secondSkipFlag);
        }
    } else {
        vars.SetS(sword::kReadBefore, 0);
        if (skipSetting < 2) {
            state.skipMode = 0;
            vars.SetS(sword::kSkipMirror, 0);
        }
    }
    // The quick buttons are redrawn only when the read-before word changed from its value before
    // this line.
    if (vars.S(sword::kReadBefore) != before) engine.messageWindow().RefreshQuickButtons();
    // The flag is set after the check, so a line's first showing is judged unread and every later
    // one read.
    vars.SetReadFlag(n);
    return colour;
}

void RegisterTextCommands(CommandRegistry& registry, TextWindow& window) {
    PartCommands<TextWindow> commands(registry, window);
    commands.Set(kRecordText, RunText);
    commands.Set(kRecordSpeakerSlot, RunSpeakerSlot);
    commands.Set(kRecordSpeaker, RunSpeaker);
    commands.Set(cmd::kCls, RunCls);
    commands.Set(cmd::kTwMode, RunTwMode);
    commands.Set(cmd::kChgTw, RunChgTw);
    commands.Set(cmd::kTwSet, RunTwSet);
    commands.Set(cmd::kWinOpen, RunWinOpen);
    commands.Set(cmd::kWinClose, RunWinClose);
}

}  // namespace velt
