// Names of keys and pad buttons for scripted input ("esc", "enter", "a", "f1", "pgdn", ...), mapped
// to the scan codes of the key-state table.
#pragma once

#include <string_view>

namespace velt {

// The scan code of a key name (case-insensitive); -1 for an unknown name.
int ScanCodeFromName(std::string_view name);
// The pad:: button of a pad button name ("a", "b", "x", "y", "back", "start", "lb", "rb", "up",
// "down", "left", "right"; case-insensitive); -1 for an unknown name.
int PadButtonFromName(std::string_view name);

}  // namespace velt
