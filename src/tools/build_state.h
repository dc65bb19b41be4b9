// What `velt-tool build` made last time: one line per output file with a digest of everything
// that went into it, kept in the output folder, so that a rebuild only remakes what changed and
// removes what is no longer made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace velt::tool {

// 64-bit FNV-1a over a sequence of labelled parts; a part's length goes in first, so the parts
// "ab","c" and "a","bc" differ.
class Digest {
  public:
    Digest& Add(std::span<const uint8_t> bytes);
    Digest& Add(std::string_view text);
    Digest& Add(uint64_t number);
    // A file's name and contents; false when it cannot be read.
    bool AddFile(const std::filesystem::path& file, std::string_view name);
    std::string Hex() const;

  private:
    void Mix(const uint8_t* data, size_t size);
    uint64_t h_ = 0xcbf29ce484222325ull;
};

class BuildState {
  public:
    static constexpr const char* kFileName = ".velt-build";

    // The state kept in `out_dir`; empty when there is none or it is unreadable.
    static BuildState Load(const std::filesystem::path& out_dir);
    bool Save(const std::filesystem::path& out_dir, std::string* error) const;

    // Output paths are relative to the output folder, with "/" separators.
    const std::string* DigestOf(const std::string& output) const;
    void Set(const std::string& output, std::string digest) {
        outputs_[output] = std::move(digest);
    }
    const std::map<std::string, std::string>& outputs() const { return outputs_; }

  private:
    std::map<std::string, std::string> outputs_;
};

}  // namespace velt::tool
