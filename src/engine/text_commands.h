// The message commands of the script: Text, SpeakerSlot, Speaker, Blank, CLS, TW_MODE, CHG_TW,
// TW_SET, WIN_OPEN and WIN_CLOSE, run by the engine's message window.
#pragma once

#include <cstdint>

namespace velt {

class Engine;
class CommandCall;
class CommandRegistry;
class TextWindow;

void RegisterTextCommands(CommandRegistry& registry, TextWindow& window);

// The read-text check of a Text or Speaker record: the colour (0xRRGGBB) the text is drawn in.
// It updates S809 and the read flag, and the fast-forward flags by the skip setting G65.
uint32_t ReadTextCheck(Engine& engine, int32_t readFlagBase, uint16_t line);

}  // namespace velt
