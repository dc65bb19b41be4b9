// Per-user settings in place of the system registry: one INI-form file per registry key, with
// sections of named integer and string values. Every write is saved at once, atomically.
//
// File format: "[section]" lines and "name=value" lines. Section names, value names and values are
// stored as bytes (Shift_JIS stays Shift_JIS) with "%", "=", "[", "]", spaces and control bytes
// written as %XX. Lines that are neither are ignored, so a damaged file keeps the defaults for what
// cannot be read.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velt {

class SettingsStore {
  public:
    // $XDG_CONFIG_HOME/velt, or ~/.config/velt without it.
    static std::filesystem::path DefaultDirectory();
    // The file name used for a key: every byte other than letters, digits, "-" and "_" is written
    // as %XX, so that a key name never leaves the folder.
    static std::string FileNameForKey(std::string_view keyName);

    // Reads the key's file from `directory` when it exists.
    SettingsStore(std::filesystem::path directory, std::string_view keyName);

    const std::filesystem::path& FilePath() const { return path_; }

    int ReadInteger(std::string_view section, std::string_view name, int defaultValue) const;
    std::string ReadString(std::string_view section, std::string_view name,
                           std::string_view defaultValue) const;
    // false when the file could not be written (the value is still kept in memory).
    bool WriteInteger(std::string_view section, std::string_view name, int value);
    bool WriteString(std::string_view section, std::string_view name, std::string_view value);

  private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;
    };
    const std::string* Find(std::string_view section, std::string_view name) const;
    void Load();
    bool Save() const;

    std::filesystem::path directory_;
    std::filesystem::path path_;
    std::vector<Section> sections_;
};

}  // namespace velt
