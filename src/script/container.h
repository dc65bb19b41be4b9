// The compiled script container: a 16-byte header, the code (records followed by one byte 0),
// the label offsets, the string table and the label names. The writer produces the exact bytes
// of the format; the reader checks every size, count and offset before trusting it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

inline constexpr size_t kContainerHeaderSize = 16;
inline constexpr size_t kMaxCodeSize = 60000;  // a script slot's code buffer
inline constexpr size_t kMaxLabels = 256;
inline constexpr size_t kMaxStrings = 32768;  // string indexes are i16

struct CompiledScript {
    std::vector<uint8_t> code;             // records and the end-of-code byte 0
    std::vector<uint16_t> label_offsets;   // code offset of the record after each label
    std::vector<std::string> strings;      // Shift_JIS, in string-table order
    std::vector<std::string> label_names;  // in label order
    uint16_t source_lines = 0;             // lines of the source file (not used to run)

    // The string at a record's string index; nullptr for -1 or an index outside the table.
    const std::string* String(int32_t index) const;
    // Label index of a name (compared exactly); -1 when absent.
    int FindLabel(std::string_view name) const;
};

// The container bytes of a script: header (body size, code size, string count, label count,
// source lines, 0), code, label offsets, strings and label names.
std::vector<uint8_t> WriteContainer(const CompiledScript& script);

struct ContainerReadResult {
    bool ok = false;
    std::string error;  // a readable reason when !ok
};

// Reads a container. Refuses, with a reason, code above 60000 bytes, more than 256 labels,
// more than 32768 strings, any count or size that runs past the data, and label offsets or
// jump targets (block and choice targets) outside the code, as well as records that run past
// the code. Bytes after the body are ignored. On failure `out` is left empty.
ContainerReadResult ReadContainer(std::span<const uint8_t> data, CompiledScript& out);

// Checks the code alone: every record lies inside it and every block and choice target points
// inside it. Used by ReadContainer; callers that build code in memory may use it too.
ContainerReadResult CheckCode(std::span<const uint8_t> code);

}  // namespace velt
