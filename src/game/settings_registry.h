// The per-user settings files standing in for the registry keys of the installation settings.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "game/installation_settings.h"
#include "platform/settings_store.h"

namespace velt {

class SettingsRegistry : public RegistryReader {
  public:
    // `directory` holds one settings file per key (SettingsStore::DefaultDirectory() normally).
    explicit SettingsRegistry(std::filesystem::path directory) : directory_(std::move(directory)) {}

    int ReadInt(const std::string& key, const std::string& section, const std::string& name,
                int defaultValue) override {
        return Store(key).ReadInteger(section, name, defaultValue);
    }
    std::string ReadString(const std::string& key, const std::string& section,
                           const std::string& name, const std::string& defaultValue) override {
        return Store(key).ReadString(section, name, defaultValue);
    }
    void WriteInt(const std::string& key, const std::string& section, const std::string& name,
                  int value) override {
        Store(key).WriteInteger(section, name, value);
    }
    void WriteString(const std::string& key, const std::string& section, const std::string& name,
                     const std::string& value) override {
        Store(key).WriteString(section, name, value);
    }
    // The store of one key, for the parts of the engine that also write values.
    SettingsStore& Store(const std::string& key) {
        auto& slot = stores_[key];
        if (!slot) slot = std::make_unique<SettingsStore>(directory_, key);
        return *slot;
    }

  private:
    std::filesystem::path directory_;
    std::map<std::string, std::unique_ptr<SettingsStore>> stores_;
};

}  // namespace velt
