// The stages of the engine image format decoded byte by byte, as plainly as the format reads:
// the yardstick for the fast decoder in the unit tests and the fuzz target. Each stage decodes
// whole tokens while fewer than `target` bytes are produced and then cuts its output to `target`.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/image_codec.h"

namespace velt::testing_support {

// The first stage. nullopt when the data ends early or a back-reference reaches before the start.
// `tokenEnds`, when given, receives the output size after each token decoded, also when the
// stream turns out damaged later.
inline std::optional<std::vector<uint8_t>> ReferenceLzDecode(
    std::span<const uint8_t> in, size_t target, std::vector<size_t>* tokenEnds = nullptr) {
    std::vector<uint8_t> out;
    out.reserve(std::min<size_t>(target, size_t{1} << 16));
    size_t ip = 0;
    auto next = [&](uint8_t& b) {
        if (ip >= in.size()) return false;
        b = in[ip++];
        return true;
    };
    uint8_t control = 0;
    int bits = 0;
    while (out.size() < target) {
        if (bits == 0) {
            if (!next(control)) return std::nullopt;
            bits = 8;
        }
        bool bit = control & 0x80;
        control = static_cast<uint8_t>(control << 1);
        --bits;
        uint8_t d, e, f;
        if (!next(d)) return std::nullopt;
        if (!bit) {
            out.push_back(d);
        } else if (d < 0x80 && (d & 3) == 3) {
            for (int i = 0; i < (d >> 2) + 9; ++i) {
                if (!next(e)) return std::nullopt;
                out.push_back(e);
            }
        } else {
            size_t len, dist;
            if (d < 0x80) {
                len = (d & 3) + 2;
                dist = (d >> 2) + 1;
            } else if (d < 0xC0) {
                if (!next(e)) return std::nullopt;
                len = (e & 15) + 3;
                dist = (d & 63) * 16 + (e >> 4) + 1;
            } else {
                if (!next(e) || !next(f)) return std::nullopt;
                dist = (d & 63) * 256 + e + 1;
                len = f == 255 ? 4096 : f == 254 ? 1024 : f == 253 ? 256 : f + 3;
            }
            if (dist > out.size()) return std::nullopt;
            for (size_t i = 0; i < len; ++i) out.push_back(out[out.size() - dist]);
        }
        if (tokenEnds) tokenEnds->push_back(out.size());
    }
    out.resize(target);
    return out;
}

// The run-length stage. nullopt when the data ends early.
inline std::optional<std::vector<uint8_t>> ReferenceRunLengthDecode(std::span<const uint8_t> in,
                                                                    size_t target) {
    std::vector<uint8_t> out;
    out.reserve(target + 128);
    size_t ip = 0;
    auto next = [&](uint8_t& b) {
        if (ip >= in.size()) return false;
        b = in[ip++];
        return true;
    };
    while (out.size() < target) {
        uint8_t c, n, b;
        if (!next(c)) return std::nullopt;
        if (!(c & 0x80)) {
            for (int i = 0; i < (c & 127) + 1; ++i) {
                if (!next(b)) return std::nullopt;
                out.push_back(b);
            }
            continue;
        }
        if (!next(n)) return std::nullopt;
        size_t count = (c & 31) * 256 + n + 1;
        size_t unit = ((c >> 5) & 3) + 1;
        if (out.size() + count * unit > target) count = (target - out.size()) / unit;
        uint8_t value[4];
        for (size_t i = 0; i < unit; ++i) {
            if (!next(value[i])) return std::nullopt;
        }
        for (size_t k = 0; k < count; ++k) out.insert(out.end(), value, value + unit);
    }
    out.resize(target);
    return out;
}

// The delta stage: per lane of four, every byte plus the summed byte before it.
inline void ReferenceDeltaDecode(std::vector<uint8_t>& data) {
    for (size_t i = 4; i < data.size(); ++i) data[i] = static_cast<uint8_t>(data[i] + data[i - 4]);
}

// The pixels of an entry whose header was accepted, through the stages its flags name.
inline std::optional<std::vector<uint8_t>> ReferenceDecodeEntry(std::span<const uint8_t> entry,
                                                                const EngineImageHeader& h) {
    auto payload = entry.subspan(kEngineImageHeaderSize, h.compressedSize);
    std::optional<std::vector<uint8_t>> pixels;
    if (h.flags & kImageFlagRunLength) {
        auto intermediate = ReferenceLzDecode(payload, h.intermediateSize);
        if (!intermediate) return std::nullopt;
        pixels = ReferenceRunLengthDecode(*intermediate, h.PixelBytes());
    } else {
        pixels = ReferenceLzDecode(payload, h.PixelBytes());
    }
    if (pixels && (h.flags & kImageFlagDelta)) ReferenceDeltaDecode(*pixels);
    return pixels;
}

}  // namespace velt::testing_support
