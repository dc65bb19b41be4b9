// The ".vlt" archive format: a 16-byte header, an index of fixed-size records and the entry data.
//
// Header: "VT" magic, a letter at byte 2 ("E" in compiled-script archives), the archive type at
// byte 3 ("0" scripts, "1" graphics, "2" append), u16 record size R, u16 record count N, 8 unused
// bytes. Each record: the NUL-terminated name in its first R - 13 bytes, then the signed kind byte
// (append archives), the int32 read-flag base, the int32 entry size and the int32 entry offset
// from the start of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velt {

constexpr size_t kArchiveHeaderSize = 16;
// Bytes of a record after its name field: kind, read-flag base, size, offset.
constexpr size_t kRecordTrailerSize = 13;

// The type byte of the header (byte 3).
enum class ArchiveType : char { kScripts = '0', kGraphics = '1', kAppend = '2' };

// Kinds of append-archive records.
constexpr int8_t kEntryScript = 0;
constexpr int8_t kEntryImage = 1;
constexpr int8_t kEntryOgg = 2;
constexpr int8_t kEntryMpeg = 7;

// Compiled-script entries of script archives are stored scrambled from byte 16 on (the container
// header stays plain): stored = plain - key[p % 17], so reading adds the key back. The key is part
// of the file format (every tool and game must agree on it), not a secret.
constexpr std::string_view kScriptScrambleKey = "Velt:ScriptKey-17";
static_assert(kScriptScrambleKey.size() == 17);
constexpr size_t kScriptPlainHeaderSize = 16;

// Undoes the scrambling in place (bytes from 16 to the end, positions counted from the entry
// start).
void DescrambleScript(std::span<uint8_t> entry);
// The inverse, for tools that write script archives.
void ScrambleScript(std::span<uint8_t> entry);

}  // namespace velt
