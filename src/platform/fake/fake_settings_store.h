#pragma once

#include "platform/settings_store.h"

#include <map>
#include <utility>

namespace kxra::platform {

// Settings in memory: section -> key -> raw bytes.
class FakeSettingsStore : public SettingsStore {
public:
    std::optional<std::string> readString(const std::string& section, const std::string& key) override;
    std::optional<long long> readInt(const std::string& section, const std::string& key) override;
    std::optional<std::vector<unsigned char>> readBytes(
        const std::string& section, const std::string& key) override;
    bool writeString(const std::string& section, const std::string& key, const std::string& value) override;
    bool writeInt(const std::string& section, const std::string& key, long long value) override;
    bool writeBytes(
        const std::string& section, const std::string& key, const std::vector<unsigned char>& value) override;
    bool removeSection(const std::string& section) override;
    bool removeKey(const std::string& section, const std::string& key) override;
    std::vector<std::string> sections() override;

    // Every write fails from now on (a read-only settings file).
    void failWrites(bool fail) { m_failWrites = fail; }
    const std::map<std::string, std::map<std::string, std::string>>& contents() const { return m_values; }

private:
    std::optional<std::string> raw(const std::string& section, const std::string& key) const;
    bool put(const std::string& section, const std::string& key, std::string value);

    std::map<std::string, std::map<std::string, std::string>> m_values;
    bool m_failWrites = false;
};

} // namespace kxra::platform
