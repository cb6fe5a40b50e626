#include "flows/autologin/autologin_entries.h"

#include "platform/hex_digit.h"

#include <array>

namespace kxra::flows {

namespace {

AutoLoginKeyVault* g_vault = nullptr;

} // namespace

void useAutoLoginKeyVault(AutoLoginKeyVault* vault)
{
    g_vault = vault;
}

AutoLoginKeyVault* autoLoginKeyVault()
{
    return g_vault;
}

std::string autoLoginEntryName(int n)
{
    return "entry" + std::to_string(n);
}

std::optional<WipedNumber64> parseAutoLoginKey(std::string_view text)
{
    WipedNumber64 key;
    if (text.size() != key.size() * 2)
        return std::nullopt;
    for (std::size_t j = 0; j < key.size(); ++j) {
        const int high = platform::hexDigitValue(text[2 * j]);
        const int low = platform::hexDigitValue(text[2 * j + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        key[j] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return key;
}

std::string autoLoginKeyText(const WipedNumber64& key)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(key.size() * 2);
    for (std::size_t j = 0; j < key.size(); ++j) {
        text.push_back(digits[key[j] >> 4]);
        text.push_back(digits[key[j] & 0x0f]);
    }
    return text;
}

void maskWithComputerName(WipedNumber64& key, std::string_view computerName)
{
    // The name as a 16-byte buffer holds it: 15 characters and a terminator at most.
    std::array<std::uint8_t, 16> name {};
    for (std::size_t i = 0; i < computerName.size() && i < 15; ++i)
        name[i] = static_cast<std::uint8_t>(computerName[i]);
    for (std::size_t j = 0; j < key.size(); ++j)
        key[j] ^= name[j % 16];
}

std::string autoLoginUserName(std::string_view loginName)
{
    std::size_t cut = std::min<std::size_t>(loginName.size(), 16);
    // A continuation byte just past the cut means the cut splits a character.
    while (cut > 0 && cut < loginName.size() && (static_cast<unsigned char>(loginName[cut]) & 0xc0) == 0x80)
        --cut;
    return std::string(loginName.substr(0, cut));
}

AutoLoginEntry AutoLoginEntries::read(int n)
{
    const std::string section = autoLoginEntryName(n);
    AutoLoginEntry entry;
    entry.key = m_settings.readString(section, "key").value_or("");
    entry.usbName = m_settings.readString(section, "usbname").value_or("");
    entry.number = m_settings.readInt(section, "number").value_or(0);
    entry.time = m_settings.readInt(section, "time").value_or(0);
    entry.model = m_settings.readString(section, "model").value_or("");
    return entry;
}

int AutoLoginEntries::firstFree()
{
    for (int n = 1; n <= kAutoLoginEntryCount; ++n) {
        if (m_settings.readString(autoLoginEntryName(n), "key").value_or("").empty())
            return n;
    }
    return 0;
}

bool AutoLoginEntries::write(int n, const WipedNumber64& maskedKey, const std::string& usbName, int slot,
    long long time, bool* keptInVault)
{
    const std::string section = autoLoginEntryName(n);
    std::string keyText = autoLoginKeyText(maskedKey);
    const bool inVault = m_vault != nullptr && m_vault->store(section, keyText);
    if (keptInVault != nullptr)
        *keptInVault = inVault;
    const bool written = m_settings.writeString(section, "key", inVault ? m_vault->marker() : keyText)
        && m_settings.writeString(section, "usbname", usbName) && m_settings.writeInt(section, "number", slot)
        && m_settings.writeInt(section, "time", time)
        && m_settings.writeString(section, "model", kAutoLoginModel);
    platform::secureWipe(keyText);
    if (!written && inVault)
        m_vault->remove(section); // no marker points at it
    return written;
}

bool AutoLoginEntries::clear(int n)
{
    const std::string section = autoLoginEntryName(n);
    if (m_vault != nullptr && m_settings.readString(section, "key").value_or("") == m_vault->marker())
        m_vault->remove(section);
    return m_settings.writeString(section, "key", "") && m_settings.writeString(section, "usbname", "")
        && m_settings.writeInt(section, "number", 0) && m_settings.writeInt(section, "time", 0)
        && m_settings.writeString(section, "model", "");
}

std::optional<WipedNumber64> AutoLoginEntries::maskedKey(int n)
{
    const std::string section = autoLoginEntryName(n);
    std::string stored = m_settings.readString(section, "key").value_or("");
    if (m_vault != nullptr && stored == m_vault->marker()) {
        platform::secureWipe(stored);
        auto fromVault = m_vault->load(section);
        if (!fromVault)
            return std::nullopt;
        auto key = parseAutoLoginKey(*fromVault);
        platform::secureWipe(*fromVault);
        return key;
    }
    auto key = parseAutoLoginKey(stored);
    platform::secureWipe(stored);
    return key;
}

} // namespace kxra::flows
