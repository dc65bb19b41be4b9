/*
 * Applies the flag commands' bulk writes to a VariableStore. Every bank write goes through SetOne,
 * which checks each index against its bank's size and drops indexes outside it. Range writes skip
 * a zero for V and S, while list writes store it. Read flags are a separate bit table, written one
 * flag at a time.
 */
#include "commands/flag_banks.h"

#include <algorithm>

namespace velt {
namespace {

// Read flags are bits, eight per byte of the read table.
constexpr int64_t kReadFlagCount = int64_t{kReadTableBytes} * 8;

void SetOne(VariableStore& vars, uint8_t bank, int index, int value, bool storeZero) {
    // Negative indexes and indexes past a bank's end are dropped silently. An unknown bank byte
    // matches no case and writes nothing.
    if (index < 0) return;
    const size_t i = static_cast<size_t>(index);
    switch (static_cast<FlagBank>(bank)) {
        case FlagBank::kE:
            if (i < kBankESize) vars.SetE(i, value != 0);
            break;
        case FlagBank::kF:
            if (i < kBankFSize) vars.SetF(i, value != 0);
            break;
        case FlagBank::kV:
            if (i < kBankVSize && (value != 0 || storeZero))
                vars.banks().v[i] = static_cast<int16_t>(value);
            break;
        case FlagBank::kS:
            if (i < kBankSSize && (value != 0 || storeZero)) vars.SetS(i, value);
            break;
    }
}

}  // namespace

void FlagSetRange(VariableStore& vars, uint8_t bank, int first, int last, int value) {
    // No bank reaches past index 9999, so the loop never has to either.
    const int from = std::max(first, 0), to = std::min(last, static_cast<int>(kBankVSize) - 1);
    for (int i = from; i <= to; ++i) SetOne(vars, bank, i, value, false);
}

void FlagSetList(VariableStore& vars, uint8_t bank, int first, std::span<const int16_t> values) {
    for (size_t i = 0; i < values.size(); ++i)
        SetOne(vars, bank, first + static_cast<int>(i), values[i], true);
}

void ReadFlagRange(VariableStore& vars, bool set, int64_t first, int64_t last) {
    // The 64-bit bounds are clamped before each n is cast to uint32_t.
    const int64_t from = std::max<int64_t>(first, 0), to = std::min(last, kReadFlagCount - 1);
    for (int64_t n = from; n <= to; ++n) {
        if (set)
            vars.SetReadFlag(static_cast<uint32_t>(n));
        else
            vars.ClearReadFlag(static_cast<uint32_t>(n));
    }
}

}  // namespace velt
