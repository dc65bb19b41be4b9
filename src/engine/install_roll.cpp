// The staff roll in the engine: the roll of game mode 7 wired to the pictures, the message font,
// the music and the window menu; ROLLMODE, and the blank lines the roll takes as empty lines.
#include <memory>
#include <string>

#include "base/sjis.h"
#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "engine/system_commands.h"
#include "minigames/staff_roll.h"
#include "screens/screen_part.h"
#include "script/command_kinds.h"
#include "script/state_words.h"
#include "sound/sound.h"
#include "text/glyph_system.h"

namespace velt {
namespace {

// Fade speed given to FadeOutMusic when the roll ends.
constexpr int kRollMusicFadeSpeed = 4;

// The roll's part in the script.
class EngineRoll : public RollMode {
  public:
    // Owns the StaffRoll and forwards the script's roll calls to it.
    explicit EngineRoll(std::unique_ptr<StaffRoll> roll) : roll_(std::move(roll)) {}
    bool RollWantsStep() override { return roll_->wantsStep(); }
    void RollPicture(const std::string& name) override { roll_->ShowPicture(name); }
    void RollLine(const std::string& text) override { roll_->AddLine(text); }
    void RollPause() override { roll_->Pause(); }
    bool IsAnimating() override { return roll_->IsAnimating(); }
    StaffRoll& roll() { return *roll_; }

  private:
    std::unique_ptr<StaffRoll> roll_;
};

void RefreshWindowMenu(Engine& e, int state) {
    if (SystemScreens* screens = SystemScreensOf(e)) screens->RefreshWindowMenu(state);
}

StaffRollLinks Links(Engine& e) {
    StaffRollLinks l;
    l.loadPicture = [&e](const std::string& name) -> PixelBufferHandle {
        ResourceLoader* loader = e.loader();
        if (!loader || name.empty() || !loader->ImageExists(name)) return -1;
        return loader->LoadImage(name);
    };
    l.fontSize = [&e] {
        // 24 until the glyph system is ready.
        return e.glyphs().ready() ? e.glyphs().renderer().settings().baseSize : 24;
    };
    l.drawText = [&e](PixelBufferHandle buffer, std::string_view text, int x, int y, int size) {
        // Nothing is drawn before the glyphs are ready or for a size of zero or less; the size is
        // passed both as the text size and as the last argument.
        if (!e.glyphs().ready() || size <= 0) return;
        e.glyphs().writer().DrawSizedText(text, x, y, size, PixelBufferView(e.media(), buffer),
                                          size);
    };
    l.started = [&e] { RefreshWindowMenu(e, window_menu::kAsPlay); };
    // ending fades the music and clears the music-track word; finished later resets the scene and
    // returns to script mode with the play-once word and the wait kind cleared.
    l.ending = [&e] {
        if (Sound* sound = e.parts().sound) sound->FadeOutMusic(kRollMusicFadeSpeed);
        e.vars().SetS(sword::kMusicTrack, 0);
        RefreshWindowMenu(e, window_menu::kEndOnly);
    };
    l.finished = [&e] {
        e.ResetScene();
        e.state().gameMode = mode::kScript;
        e.vars().SetS(sword::kMusicPlayOnce, 0);
        e.state().waitKind = wait::kNone;
    };
    return l;
}

}  // namespace

void InstallRollPart(Engine& engine) {
    // The engine owns the StaffRoll through EngineRoll; the game-mode screen and both commands
    // keep references to it.
    auto roll =
        std::make_unique<StaffRoll>(engine.media(), engine.state(), engine.vars(), Links(engine));
    StaffRoll& staffRoll = *roll;
    engine.Install(std::make_unique<EngineRoll>(std::move(roll)));
    engine.RegisterGameModeScreen(mode::kRoll, std::make_unique<StaffRollScreen>(staffRoll));

    CommandRegistry& r = engine.commands();
    r.Set(cmd::kRollMode, [&staffRoll](CommandCall& call) {
        // All four operands are read before ok is checked, so a failed read leaves the voice and
        // the roll untouched. Otherwise the voice stops, 0 ends the roll, and any other value
        // starts it with the centre x, interval and line height.
        const int on = call.U8();
        const int centreX = call.I16();
        const int interval = call.I16();
        const int lineHeight = call.U8();
        if (!call.ops.ok()) return call.GoOn();
        call.engine.sound().StopVoice();
        if (on == 0)
            staffRoll.End();
        else
            staffRoll.Start(centreX, interval, lineHeight);
        return call.GoOn();
    });
    // A blank line becomes an empty roll line only in the roll's game mode; in any other mode it
    // is passed over.
    r.Set(kRecordBlank, [&staffRoll](CommandCall& call) {
        if (call.engine.state().gameMode == mode::kRoll) staffRoll.AddLine(std::string());
        return call.GoOn();
    });
}

}  // namespace velt
