// Bulk writes into the flag and value banks by the FLAGSET, FLAGSET2 and READFLAG commands.
// Indexes outside a bank are ignored (E 0-999, F and V 0-9999, S 0-999, read flags 0-524287).
#pragma once

#include <cstdint>
#include <span>

#include "script/variables.h"

namespace velt {

// The bank byte of FLAGSET and FLAGSET2.
enum class FlagBank : uint8_t { kE = 0, kF = 1, kV = 2, kS = 3 };

// Every index from `first` to `last`: E and F set when `value` is non-zero, else cleared; V and S
// take `value` when it is non-zero (0 stores nothing).
void FlagSetRange(VariableStore& vars, uint8_t bank, int first, int last, int value);
// Index first + i takes values[i]: E and F set or cleared, V and S store it (0 included).
void FlagSetList(VariableStore& vars, uint8_t bank, int first, std::span<const int16_t> values);
// Read flags `first` to `last` set or cleared.
void ReadFlagRange(VariableStore& vars, bool set, int64_t first, int64_t last);

}  // namespace velt
