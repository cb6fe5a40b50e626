#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kxra::platform {

// The per-user settings: organisation "Kestrel", application " " (string msg::ApplicationTitle),
// sections ("autorun", "entry1".."entry10", ...) and keys as the system names them.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<std::string> readString(const std::string& section, const std::string& key) = 0;
    virtual std::optional<long long> readInt(const std::string& section, const std::string& key) = 0;
    virtual std::optional<std::vector<unsigned char>> readBytes(
        const std::string& section, const std::string& key)
        = 0;
    virtual bool writeString(const std::string& section, const std::string& key, const std::string& value)
        = 0;
    virtual bool writeInt(const std::string& section, const std::string& key, long long value) = 0;
    virtual bool writeBytes(
        const std::string& section, const std::string& key, const std::vector<unsigned char>& value)
        = 0;
    virtual bool removeSection(const std::string& section) = 0;
    virtual bool removeKey(const std::string& section, const std::string& key) = 0;
    virtual std::vector<std::string> sections() = 0;
    // The settings file when people other than the user may read it (or its folder lets
    // others replace it); empty while it is private. Keys are refused from an open file.
    virtual std::string openToOthers() { return {}; }
};

} // namespace kxra::platform
