/*
 * Hashes build inputs into digests and keeps one digest per output file between builds. Digest
 * folds bytes into a 64-bit FNV-1a state: numbers enter as eight little-endian bytes, byte spans
 * and strings are preceded by their length, and a file contributes its name and then its contents.
 * BuildState reads a text file of "output<TAB>digest" lines from the output folder, lets callers
 * look up and replace entries, and writes the whole map back in one atomic write. Load skips lines
 * it cannot split and yields an empty state when the file is absent.
 */
#include "tools/build_state.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/file_io.h"

namespace velt::tool {

// Each byte is XORed into the state and then multiplied by the FNV prime, wrapping modulo 2^64, so
// the same bytes in a different order give a different digest.
void Digest::Mix(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        h_ ^= data[i];
        h_ *= 0x100000001b3ull;
    }
}

Digest& Digest::Add(uint64_t number) {
    uint8_t bytes[8];
    // The shifts fix little-endian order on every host, so 0x0102 is mixed as 02 01 00 00 00 00 00
    // 00 and digests agree between machines.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(number >> (8 * i));
    Mix(bytes, sizeof bytes);
    return *this;
}

Digest& Digest::Add(std::span<const uint8_t> bytes) {
    // The length goes in first: "ab","c" mixes 2,a,b,1,c while "a","bc" mixes 1,a,2,b,c.
    Add(uint64_t{bytes.size()});
    Mix(bytes.data(), bytes.size());
    return *this;
}

Digest& Digest::Add(std::string_view text) {
    return Add(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The name is mixed before the contents, so a renamed file with the same bytes changes the digest;
// an unreadable file mixes nothing.
bool Digest::AddFile(const std::filesystem::path& file, std::string_view name) {
    auto bytes = ReadWholeFile(file);
    if (!bytes) return false;
    Add(name);
    Add(*bytes);
    return true;
}

std::string Digest::Hex() const {
    char text[17];
    // Sixteen hex digits with leading zeros plus the NUL exactly fill text[17], so every digest
    // has the same length.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h_));
    return text;
}

BuildState BuildState::Load(const std::filesystem::path& out_dir) {
    BuildState state;
    std::ifstream in(out_dir / kFileName, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        // The line is split at its last tab, so only the digest must be free of tabs; a line with
        // no tab or an empty output name is skipped.
        const size_t tab = line.rfind('\t');
        if (tab == std::string::npos || tab == 0) continue;
        state.outputs_[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return state;
}

bool BuildState::Save(const std::filesystem::path& out_dir, std::string* error) const {
    std::ostringstream text;
    // std::map iterates in key order, so the saved file is sorted and unchanged when the state is.
    for (const auto& [output, digest] : outputs_) text << output << '\t' << digest << '\n';
    const std::string s = text.str();
    return WriteFileAtomically(
        out_dir / kFileName,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()), error);
}

const std::string* BuildState::DigestOf(const std::string& output) const {
    auto it = outputs_.find(output);
    // Null when the output was never recorded.
    return it == outputs_.end() ? nullptr : &it->second;
}

}  // namespace velt::tool
