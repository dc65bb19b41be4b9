// For the structure-aware targets, which read the fuzz input as a recipe for a valid file rather
// than as the file itself: the recipe's bytes one by one, and once they are used up a stream of
// bytes that follows from them, so that a short recipe still builds a long file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velt::fuzzing {

class Recipe {
  public:
    Recipe(const uint8_t* data, size_t size) : data_(data), size_(size) {
        // FNV-1a of the whole input seeds what comes after it.
        uint64_t h = 1469598103934665603u;
        for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211u;
        state_ = h | 1;
    }

    bool exhausted() const { return pos_ >= size_; }
    size_t used() const { return pos_; }

    uint8_t Byte() {
        if (pos_ < size_) return data_[pos_++];
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return static_cast<uint8_t>(state_ >> 56);
    }
    uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    uint32_t U32() { return U16() | static_cast<uint32_t>(U16()) << 16; }
    // A number in [low, high].
    size_t Range(size_t low, size_t high) {
        if (high <= low) return low;
        const size_t span = high - low + 1;
        const uint32_t v = span <= 256 ? Byte() : span <= 65536 ? U16() : U32();
        return low + v % span;
    }
    bool Chance(unsigned inSixteen) { return (Byte() & 15) < inSixteen; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    uint64_t state_;
};

}  // namespace velt::fuzzing
