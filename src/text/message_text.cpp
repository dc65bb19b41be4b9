#include "text/message_text.h"

#include "engine/game_state.h"
#include "engine/installation_settings.h"
#include "platform/media_layer.h"
#include "script/variables.h"
#include "text/glyph_system.h"

namespace velt {

int LineStartClass(uint16_t) { return 0; }
std::string SubstitutePlayerNames(std::string_view sjis, const std::array<std::string, 4>&) {
    return std::string(sjis);
}
std::string InsertLineBreaks(std::string_view sjis, int, bool) { return std::string(sjis); }

MessageText::MessageText(MediaLayer& media, VariableStore& vars, GameState& state,
                         GlyphSystem& glyphs, const InstallationSettings& settings)
    : media_(media), vars_(vars), state_(state), glyphs_(glyphs), settings_(settings) {}
MessageText::~MessageText() { ReleaseGlyphs(); }
std::string MessageText::SubstituteNames(std::string_view sjis) const {
    return SubstitutePlayerNames(sjis, settings_.gameRegistry.playerNames);
}
void MessageText::AddMessageLine(std::string_view, uint32_t) {}
void MessageText::LayoutLinesAtOnce(uint32_t, const std::vector<std::string>&) {}
void MessageText::RevealFrame(int opacity, int x, int y) {
    AdvanceReveal();
    DrawGlyphs(opacity, x, y);
}
void MessageText::AdvanceReveal() {}
void MessageText::DrawGlyphs(int, int, int) {}
void MessageText::CompleteReveal() {}
void MessageText::FireNextEvent() {}
bool MessageText::revealComplete() const { return true; }
void MessageText::SetSpeakerName(std::string_view sjis) { page_.speaker = std::string(sjis); }
void MessageText::SetNamePlateState(int state) { page_.namePlateState = state; }
void MessageText::AddPageVoice(std::string_view) {}
void MessageText::ClearPage() {}
void MessageText::ReleaseGlyphs() {}

}  // namespace velt
