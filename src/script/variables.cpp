/*
 * Routes a numeric variable code, by range, to one bank or to the random source for reads and
 * writes. The F and E banks and the read and seen tables are packed bit arrays, handled through
 * two local helpers that ignore indexes past the end. Q reads draw from the seeded generator, so
 * equal seeds give equal later random reads. A new game zeroes most banks.
 */
#include "script/variables.h"

#include <algorithm>

#include "script/records.h"

namespace velt {

// Seeding only sets the state. The first Next call adds the increment before mixing, so two
// sources seeded alike return the same sequence.
void RandomSource::Seed(uint64_t seed) {
    state_ = seed;
}

// splitmix64: a full-period 64-bit sequence with good mixing, cheap and identical everywhere.
uint32_t RandomSource::Next() {
    // Each call adds a fixed odd increment. Two xor-shift-multiply rounds and a final xor-shift
    // then scramble a copy, and only its top 32 bits are returned.
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<uint32_t>(z >> 32);
}

namespace {

// Tests bit n % 8 of byte n / 8; n = 13 tests bit 5 of byte 1. An index past the span reads false
// instead of reading out of bounds.
bool TestBit(std::span<const uint8_t> bits, size_t n) {
    return n / 8 < bits.size() && (bits[n / 8] >> (n % 8)) & 1;
}

// Writes past the span are dropped, so callers may pass unchecked numbers.
void PutBit(std::span<uint8_t> bits, size_t n, bool on) {
    if (n / 8 >= bits.size()) return;
    uint8_t mask = static_cast<uint8_t>(1u << (n % 8));
    if (on) {
        bits[n / 8] |= mask;
    } else {
        bits[n / 8] &= static_cast<uint8_t>(~mask);
    }
}

// Highest code that names a random number (Q1899).
constexpr uint16_t kLastRandomRef = kRefQ + 1899;

}  // namespace

// The tests run in ascending code order, so each bank covers codes from its base up to the next
// bank's base. The index is the code minus that base: kRefD + 5 fails four tests and returns d[5].
int32_t VariableStore::ReadVariable(uint16_t code) {
    if (code < kRefB) return banks_.v[code - kRefV];
    if (code < kRefF) return banks_.b[code - kRefB];
    if (code < kRefE) return TestBit(banks_.f, code - kRefF);
    if (code < kRefD) return TestBit(banks_.e, code - kRefE);
    if (code < kRefR) return banks_.d[code - kRefD];
    if (code < kRefS) return banks_.r[code - kRefR];
    if (code < kRefL) return banks_.s[code - kRefS];
    if (code < kRefG) return banks_.l[code - kRefL];
    if (code < kRefQ) return banks_.g[code - kRefG];
    // Q0 has no range to draw from.
    if (code == kRefQ) return 0;
    // Q1 to Q1899 return Below(n), a value from 0 to n-1; Q6 gives 0 to 5.
    if (code <= kLastRandomRef) return static_cast<int32_t>(random_.Below(code - kRefQ));
    // Codes beyond Q1899 go to the error sink, if one is set, and read as 0.
    Report(kVariableRangeError);
    return 0;
}

int32_t VariableStore::ReadValue(uint16_t code) {
    if (code == kNoValueRef) return -1;
    // These checks run before any variable range is tried, so a code in the literal range returns
    // its offset and never reaches ReadVariable.
    if (code >= kNumberRefBase && code < kNumberRefBase + 10000) return code - kNumberRefBase;
    return ReadVariable(code);
}

void VariableStore::WriteVariable(uint16_t code, int32_t value) {
    if (code < kRefB) {
        // Only the low 16 bits are kept: 70000 is stored as 70000 - 65536 = 4464.
        banks_.v[code - kRefV] = static_cast<int16_t>(value);
    } else if (code < kRefF) {
        // B is read-only for scripts.
    } else if (code < kRefE) {
        // Any nonzero value sets the flag, so both 2 and -1 store 1.
        PutBit(banks_.f, code - kRefF, value != 0);
    } else if (code < kRefD) {
        // E flags are only ever set by assignment; zero leaves them as they are.
        if (value != 0) PutBit(banks_.e, code - kRefE, true);
    } else if (code < kRefR) {
        banks_.d[code - kRefD] = value;
    } else if (code < kRefS) {
        banks_.r[code - kRefR] = value;
    } else if (code < kRefL) {
        banks_.s[code - kRefS] = value;
    } else if (code < kRefG) {
        banks_.l[code - kRefL] = static_cast<int16_t>(value);
    } else if (code < kRefQ) {
        banks_.g[code - kRefG] = value;
    } else {
        // Every code from Q0 upward lands here: random numbers and literals cannot be assigned,
        // and the banks stay unchanged.
        Report(kVariableRangeError);
    }
}

bool VariableStore::TestF(size_t n) const {
    return n < kBankFSize && TestBit(banks_.f, n);
}
void VariableStore::SetF(size_t n, bool on) {
    if (n < kBankFSize) PutBit(banks_.f, n, on);
}
bool VariableStore::TestE(size_t n) const {
    return n < kBankESize && TestBit(banks_.e, n);
}
void VariableStore::SetE(size_t n, bool on) {
    if (n < kBankESize) PutBit(banks_.e, n, on);
}

// The 65536-byte table holds bits 0 to 524287. Larger numbers are ignored on write and read as
// false.
void VariableStore::SetReadFlag(uint32_t n) {
    PutBit(read_table_, n, true);
}
void VariableStore::ClearReadFlag(uint32_t n) {
    PutBit(read_table_, n, false);
}
bool VariableStore::IsRead(uint32_t n) const {
    return TestBit(read_table_, n);
}
void VariableStore::SetSeenFlag(uint32_t n) {
    PutBit(seen_table_, n, true);
}
void VariableStore::ClearSeenFlag(uint32_t n) {
    PutBit(seen_table_, n, false);
}
bool VariableStore::IsSeen(uint32_t n) const {
    return TestBit(seen_table_, n);
}

void VariableStore::ClearForNewGame() {
    banks_.v.fill(0);
    std::fill(banks_.b.begin(), banks_.b.begin() + kBankBKeptFrom, 0);
    banks_.f.fill(0);
    banks_.d.fill(0);
    banks_.r.fill(0);
    banks_.s.fill(0);
    banks_.l.fill(0);
}

}  // namespace velt
