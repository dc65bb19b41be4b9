// Recording stand-ins for the subsystems the dispatch calls, for the engine's own tests.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "game/save_service.h"
#include "game/screen.h"
#include "game/subsystems.h"
#include "platform/headless_media.h"

namespace velt {

// Each game frame ends in composition; this one takes a set time on the virtual clock.
struct CountingScene : SceneSystem {
    // Holds a reference to the media, which must outlive the scene.
    explicit CountingScene(HeadlessMedia& m) : media(m) {}
    HeadlessMedia& media;
    int composeMillis = 0;
    int composed = 0;
    int closeAfter = 0;  // closes the window during that game frame
    int mangaUpdates = 0;
    int countdown = 0;
    int resets = 0;
    void Compose() override {
        ++composed;
        // The virtual clock moves by composeMillis on each composition; with 0 the frame costs no
        // time.
        media.AdvanceClock(composeMillis);
        // Zero disables the close; with closeAfter = 3 the close is requested inside the third
        // composition.
        if (closeAfter && composed == closeAfter) media.RequestClose();
    }
    void UpdateMangaSymbols() override { ++mangaUpdates; }
    int GraphicsCountdown() override { return countdown; }
    void ResetScene() override { ++resets; }
};

// An interpreter whose steps cost stepMillis on the virtual clock and return the queued answers in
// order, then kStepGoOn on every later step.
struct ScriptedInterpreter : Interpreter {
    explicit ScriptedInterpreter(HeadlessMedia& m) : media(m) {}
    HeadlessMedia& media;
    int stepMillis = 0;
    int steps = 0;
    std::deque<int> answers;  // then kStepGoOn
    std::vector<std::string> started;
    int Step() override {
        ++steps;
        media.AdvanceClock(stepMillis);
        if (answers.empty()) return kStepGoOn;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    // Only records the name and reports success; no script is run.
    bool StartScript(const std::string& name) override {
        started.push_back(name);
        return true;
    }
};

// Counts each message-window notification the dispatch sends, one counter per method.
struct RecordingWindow : MessageWindow {
    int pageEnds = 0, typingCompleted = 0, hovers = 0, refreshes = 0, hidden = 0, restored = 0;
    void EndTextPage() override { ++pageEnds; }
    void CompleteTyping() override { ++typingCompleted; }
    void UpdateButtonHover() override { ++hovers; }
    void RefreshQuickButtons() override { ++refreshes; }
    void OnHidden() override { ++hidden; }
    void OnRestored() override { ++restored; }
};

// Counts exit-time global data writes and quick saves.
struct RecordingSaveService : SaveService {
    int globalDataWrites = 0, quickSaves = 0;
    void WriteGlobalDataAtExit() override { ++globalDataWrites; }
    void QuickSave() override { ++quickSaves; }
};

// A screen that writes down every call ("open 1", "frame", "press 2", ...) and answers presses
// with `pressAnswer`.
struct RecordingScreen : Screen {
    // The log is owned by the test, so several screens can share one and their calls keep a single
    // order.
    explicit RecordingScreen(std::vector<std::string>& l) : log(l) {}
    std::vector<std::string>& log;
    ScreenPress pressAnswer = ScreenPress::kConsumed;
    bool wheelTaken = true;
    void Open(int argument) override { log.push_back("open " + std::to_string(argument)); }
    void Frame() override { log.push_back("frame"); }
    void Draw() override { log.push_back("draw"); }
    void Hover() override { log.push_back("hover"); }
    // Every press is logged and answered with pressAnswer, consumed by default.
    ScreenPress Press(int bits) override {
        log.push_back("press " + std::to_string(bits));
        return pressAnswer;
    }
    void Release(int bits) override { log.push_back("release " + std::to_string(bits)); }
    // Reports the wheel as taken unless the test clears wheelTaken.
    bool Wheel(int delta) override {
        log.push_back("wheel " + std::to_string(delta));
        return wheelTaken;
    }
    void Close() override { log.push_back("close"); }
};

// A system menu whose state and confirmation flag are set directly by the test. PressFirst logs
// the press and returns false, so the press always goes on to the rest of the dispatch.
struct FakeSystemMenu : SystemMenu {
    int state = 0;
    bool confirmation = false;
    int confirmationPresses = 0, hovers = 0;
    std::vector<std::string> buttons;  // "press BITS" and "release BITS" as they came
    int State() override { return state; }
    bool PressFirst(int bits) override {
        buttons.push_back("press " + std::to_string(bits));
        return false;
    }
    void Release(int bits) override { buttons.push_back("release " + std::to_string(bits)); }
    bool ConfirmationOpen() override { return confirmation; }
    void ConfirmationPress(int) override { ++confirmationPresses; }
    void Hover() override { ++hovers; }
};

struct FakeSound : SoundSystem {
    bool voicePlaying = false;
    int voiceStops = 0, updates = 0;
    void Update() override { ++updates; }
    bool IsVoicePlaying() override { return voicePlaying; }
    // Stopping the voice clears voicePlaying, so IsVoicePlaying answers false afterwards.
    void StopVoice() override {
        ++voiceStops;
        voicePlaying = false;
    }
};

}  // namespace velt
