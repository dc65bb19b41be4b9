// The script variable store: the ten banks (V B F E D R S L G and the random source Q), the
// value-reference readers and writer, the read-text and seen-graphics tables, and the seeded
// random generator behind Q. One store lives in the engine; tests create as many as they like.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>

namespace velt {

// Messages the store and the evaluator report at run time, in Shift_JIS like all script text:
// "変数範囲外エラー" (a code outside every bank) and "式がおかしい" (no comparison).
inline constexpr std::string_view kVariableRangeError =
    "\x95\xCF\x90\x94\x94\xCD\x88\xCD\x8A\x4F\x83\x47\x83\x89\x81\x5B";
inline constexpr std::string_view kBadExpressionError =
    "\x8E\xAE\x82\xAA\x82\xA8\x82\xA9\x82\xB5\x82\xA2";

// Receives run-time script errors (the interpreter's error reporter, kind 1).
using ScriptErrorSink = std::function<void(std::string_view message)>;

// Small deterministic generator (xorshift-style, 64-bit state); the same seed gives the same
// sequence on every platform.
class RandomSource {
  public:
    explicit RandomSource(uint64_t seed = 0) { Seed(seed); }
    void Seed(uint64_t seed);
    uint32_t Next();
    // Uniform source taken modulo n; 0 when n is 0.
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : Next() % n; }

  private:
    uint64_t state_ = 0;
};

inline constexpr size_t kBankVSize = 10000;
inline constexpr size_t kBankBSize = 30000;
inline constexpr size_t kBankBKeptFrom = 20000;  // B20000-B29999 survive a new game
inline constexpr size_t kBankFSize = 10000;      // bits
inline constexpr size_t kBankESize = 1000;       // bits
inline constexpr size_t kBankDSize = 1000;
inline constexpr size_t kBankRSize = 1000;
inline constexpr size_t kBankSSize = 1000;
inline constexpr size_t kBankLSize = 1000;
inline constexpr size_t kBankGSize = 100;
inline constexpr size_t kReadTableBytes = 65536;       // one bit per script line of the game
inline constexpr size_t kSeenTableBytes = 2048 + 512;  // one bit per gallery picture, 20480

// The raw banks, laid out as the save files store them. F and E bits are packed eight to a
// byte, bit n in byte n / 8 at bit n % 8.
struct VariableBanks {
    std::array<int16_t, kBankVSize> v{};
    std::array<uint8_t, kBankBSize> b{};
    std::array<uint8_t, kBankFSize / 8> f{};
    std::array<uint8_t, kBankESize / 8> e{};
    std::array<int32_t, kBankDSize> d{};
    std::array<int32_t, kBankRSize> r{};
    std::array<int32_t, kBankSSize> s{};
    std::array<int16_t, kBankLSize> l{};
    std::array<int32_t, kBankGSize> g{};
};

class VariableStore {
  public:
    explicit VariableStore(uint64_t seed = 0) : random_(seed) {}

    void SetErrorSink(ScriptErrorSink sink) { error_sink_ = std::move(sink); }
    void Report(std::string_view message) const {
        if (error_sink_) error_sink_(message);
    }
    RandomSource& random() { return random_; }

    // A variable or the random source: bits read as 0 or 1, narrow elements widened with their
    // sign; 55101-56999 give a random number below n; 55100 gives 0; any larger code reports
    // "変数範囲外エラー" and gives 0.
    int32_t ReadVariable(uint16_t code);
    // As ReadVariable, except that 0xFFFF gives -1 and 55100 + n for n below 10000 gives n.
    int32_t ReadValue(uint16_t code);
    // Assignment by bank: V and L keep the low 16 bits, B is read-only (ignored), F sets or
    // clears, E only sets, D R S G store. Codes of 55100 and above report and write nothing.
    void WriteVariable(uint16_t code, int32_t value);

    // Direct access to single flag bits (set and clear both work, unlike assignment to E).
    // Indexes outside the bank read false and write nothing.
    bool TestF(size_t n) const;
    void SetF(size_t n, bool on);
    bool TestE(size_t n) const;
    void SetE(size_t n, bool on);

    // Read-text table, numbered by read-flag number; numbers outside it read false.
    void SetReadFlag(uint32_t n);
    void ClearReadFlag(uint32_t n);
    bool IsRead(uint32_t n) const;
    // Seen-graphics table, numbered by gallery picture.
    void SetSeenFlag(uint32_t n);
    void ClearSeenFlag(uint32_t n);
    bool IsSeen(uint32_t n) const;

    // Engine state words and configuration values, bounds-checked (0 outside the bank).
    int32_t S(size_t n) const { return n < kBankSSize ? banks_.s[n] : 0; }
    void SetS(size_t n, int32_t value) {
        if (n < kBankSSize) banks_.s[n] = value;
    }
    int32_t G(size_t n) const { return n < kBankGSize ? banks_.g[n] : 0; }
    void SetG(size_t n, int32_t value) {
        if (n < kBankGSize) banks_.g[n] = value;
    }

    // A new game: clears V, B0-B19999, F, D, R, S and L. E, G, B20000-B29999 and the flag
    // tables stay. (The caller re-initialises the S words it needs.)
    void ClearForNewGame();

    VariableBanks& banks() { return banks_; }
    const VariableBanks& banks() const { return banks_; }
    std::span<uint8_t, kReadTableBytes> read_table() { return read_table_; }
    std::span<const uint8_t, kReadTableBytes> read_table() const { return read_table_; }
    std::span<uint8_t, kSeenTableBytes> seen_table() { return seen_table_; }
    std::span<const uint8_t, kSeenTableBytes> seen_table() const { return seen_table_; }

  private:
    VariableBanks banks_;
    std::array<uint8_t, kReadTableBytes> read_table_{};
    std::array<uint8_t, kSeenTableBytes> seen_table_{};
    RandomSource random_;
    ScriptErrorSink error_sink_;
};

}  // namespace velt
