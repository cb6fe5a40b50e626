#pragma once

// The PC half of the AutoLogin registrations: sections "entry1".."entry10" of the
// user's settings. "key" holds the private exponent XOR-masked with the computer name,
// 128 lower-case hexadecimal digits, or, where a key vault (the desktop's Secret
// Service) keeps it, only a marker naming the vault; an entry is free while its "key"
// is empty. "usbname" is the drive's ID name, "number" the drive's slot 1..3, "time"
// the registration time shared with the slot.

#include "flows/key_math.h"
#include "platform/key_vault.h"
#include "platform/secure_memory.h"
#include "platform/settings_store.h"

#include <optional>
#include <string>
#include <string_view>

namespace kxra::flows {

inline constexpr int kAutoLoginEntryCount = 10;
inline constexpr const char* kAutoLoginModel = "QVX7-PKDL";
// What "key" says when the desktop's Secret Service keeps the key itself (each vault
// names its own marker: KeyVault::marker()).
inline constexpr std::string_view kVaultKeyMarker = "@secret-service";

using WipedNumber64 = platform::WipedArray<64>;

// Where the masked keys are kept safe from other readers of the user's files; the
// item of entry n is named "entry<n>".
using AutoLoginKeyVault = platform::KeyVault;

// The vault the programs install at start (the Secret Service, which takes and gives
// nothing where none answers); nullptr: none, the masked key stays in the settings.
// Set once before any flow runs.
void useAutoLoginKeyVault(AutoLoginKeyVault* vault);
AutoLoginKeyVault* autoLoginKeyVault();

struct AutoLoginEntry {
    std::string key; // as stored: hexadecimal digits or the vault marker
    std::string usbName;
    long long number = 0;
    long long time = 0;
    std::string model;
    bool free() const { return key.empty(); }
};

// "entry<n>".
std::string autoLoginEntryName(int n);

// The 64 bytes of a "key" text: exactly 128 hexadecimal digits, else nothing (an odd
// length, a stray character or a longer text is a damaged entry, never read past).
std::optional<WipedNumber64> parseAutoLoginKey(std::string_view text);
// "%02x" per byte.
std::string autoLoginKeyText(const WipedNumber64& key);
// XORs byte j with byte (j mod 16) of the 16-byte NUL-padded computer name: masks and
// unmasks alike.
void maskWithComputerName(WipedNumber64& key, std::string_view computerName);
// The login name as a slot keeps it: at most 16 bytes, never ending inside a UTF-8
// sequence.
std::string autoLoginUserName(std::string_view loginName);

class AutoLoginEntries {
public:
    explicit AutoLoginEntries(
        platform::SettingsStore& settings, AutoLoginKeyVault* vault = autoLoginKeyVault())
        : m_settings(settings)
        , m_vault(vault)
    {
    }

    AutoLoginEntry read(int n);
    // The first free entry 1..10, 0 when all ten are taken.
    [[nodiscard]] int firstFree();
    // Writes entry n; the key goes to the vault when one takes it. false when the
    // settings could not be written. keptInVault tells where the key went.
    [[nodiscard]] bool write(int n, const WipedNumber64& maskedKey, const std::string& usbName, int slot,
        long long time, bool* keptInVault = nullptr);
    // "" for the texts, 0 for the numbers; the section stays.
    [[nodiscard]] bool clear(int n);
    // The masked key of entry n, from the settings or the vault; nothing when it is
    // missing or damaged.
    std::optional<WipedNumber64> maskedKey(int n);

private:
    platform::SettingsStore& m_settings;
    AutoLoginKeyVault* m_vault;
};

} // namespace kxra::flows
