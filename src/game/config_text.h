// The readable form of "_CONFIG.VLT" for game makers: one "name = value" line per field, "#"
// comments, and "raw.OFFSET = HEX BYTES" lines for bytes that no named field holds. Dumping a
// file and building the text again gives the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

enum class ConfigFieldKind { kString, kU8, kI8, kU16, kI16, kColour, kRect };

struct ConfigField {
    std::string name;
    size_t offset;
    ConfigFieldKind kind;
    size_t length;  // bytes the field covers
};

// Every named field of the file, in offset order.
const std::vector<ConfigField>& ConfigFields();

// The text form of a settings file (any length; the usual size is 4096 bytes).
std::string DumpConfigText(std::span<const uint8_t> file);

// Builds the file bytes from the text form. Unnamed bytes are zero unless a raw line sets them.
// nullopt with `error` ("line N: ...") on a syntax error, an unknown name or a value that does
// not fit its field.
std::optional<std::vector<uint8_t>> BuildConfigFromText(std::string_view text, std::string* error);

}  // namespace velt
