#pragma once

#include "platform/settings_store.h"

#include <windows.h>

#include <string>

namespace kxra::platform::win {

// The user's settings in the registry, where the system keeps a program's profile:
// HKEY_CURRENT_USER\Software\Kestrel\<application title> (the title is a single space),
// one sub-key per section, one value per key. Texts are REG_SZ, numbers REG_DWORD
// (REG_QWORD beyond 32 bits), byte strings REG_BINARY, as the system's profile functions
// write them; a value of another type is read as far as it means the same (a number
// stored as text, a text stored as a number). A value longer than 1 MiB is not read.
class RegistrySettingsStore : public SettingsStore {
public:
    RegistrySettingsStore();
    // Another key under HKEY_CURRENT_USER (tests, tools): "Software\\Kestrel-test-1".
    explicit RegistrySettingsStore(std::wstring keyUnderCurrentUser);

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

    // "HKEY_CURRENT_USER\Software\Kestrel\ ": where the settings are, for messages.
    std::string location() const;
    // Removes the whole key with every section (tests).
    bool removeAll();

private:
    struct Raw {
        DWORD type = REG_NONE;
        std::vector<unsigned char> bytes;
    };
    std::optional<Raw> read(const std::string& section, const std::string& key);
    [[nodiscard]] bool write(
        const std::string& section, const std::string& key, DWORD type, const void* data, DWORD size);

    std::wstring m_key;
};

} // namespace kxra::platform::win
