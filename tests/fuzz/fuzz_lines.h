// The fuzz input as text lines (split at line feeds, the last line kept even when empty), for
// the targets that read definition tables and other line-based files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velt::fuzzing {

inline std::vector<std::string> InputLines(const uint8_t* data, size_t size,
                                           std::vector<std::string> lines = {}) {
    lines.emplace_back();
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(static_cast<char>(data[i]));
    }
    return lines;
}

}  // namespace velt::fuzzing
