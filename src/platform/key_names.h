// Names of keys for scripted input ("esc", "enter", "a", "f1", "pgdn", ...), mapped to the scan
// codes of the key-state table.
#pragma once

#include <string_view>

namespace velt {

// The scan code of a key name (case-insensitive); -1 for an unknown name.
int ScanCodeFromName(std::string_view name);

}  // namespace velt
