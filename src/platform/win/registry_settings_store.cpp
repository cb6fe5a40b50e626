#include "platform/win/registry_settings_store.h"

#include "platform/log.h"
#include "platform/win/win_text.h"

#include <charconv>
#include <cstring>

namespace kxra::platform::win {

namespace {

constexpr DWORD kMaxValueBytes = 1u << 20;

// A section is one sub-key: a name with a separator would reach another key.
bool usableName(const std::string& name)
{
    return !name.empty() && name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

class Key {
public:
    Key() = default;
    ~Key()
    {
        if (m_key != nullptr)
            ::RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY* out() { return &m_key; }
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// The text of a REG_SZ value: UTF-16 up to its first terminator (the stored size may
// hold one, several or none).
std::string textOf(const std::vector<unsigned char>& bytes)
{
    std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(wchar_t));
    const std::size_t end = wide.find(L'\0');
    if (end != std::wstring::npos)
        wide.resize(end);
    return narrow(wide);
}

std::optional<long long> numberOf(const std::string& text)
{
    long long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

RegistrySettingsStore::RegistrySettingsStore()
    : m_key(L"Software\\Kestrel\\ ")
{
}

RegistrySettingsStore::RegistrySettingsStore(std::wstring keyUnderCurrentUser)
    : m_key(std::move(keyUnderCurrentUser))
{
}

std::string RegistrySettingsStore::location() const
{
    return "HKEY_CURRENT_USER\\" + narrow(m_key);
}

std::optional<RegistrySettingsStore::Raw> RegistrySettingsStore::read(
    const std::string& section, const std::string& key)
{
    if (!usableName(section) || key.empty())
        return std::nullopt;
    Key sectionKey;
    const std::wstring path = m_key + L"\\" + widen(section);
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, sectionKey.out())
        != ERROR_SUCCESS)
        return std::nullopt;
    const std::wstring name = widen(key);
    // The value may change between asking its size and reading it: a few rounds.
    for (int attempt = 0; attempt < 4; ++attempt) {
        Raw raw;
        DWORD size = 0;
        if (::RegQueryValueExW(sectionKey.get(), name.c_str(), nullptr, &raw.type, nullptr, &size)
            != ERROR_SUCCESS)
            return std::nullopt;
        if (size > kMaxValueBytes) {
            KXRA_WARN() << "settings value too large, not read:" << section << key << size;
            return std::nullopt;
        }
        raw.bytes.resize(size);
        const LONG rc
            = ::RegQueryValueExW(sectionKey.get(), name.c_str(), nullptr, &raw.type, raw.bytes.data(), &size);
        if (rc == ERROR_MORE_DATA)
            continue;
        if (rc != ERROR_SUCCESS)
            return std::nullopt;
        raw.bytes.resize(size);
        return raw;
    }
    return std::nullopt;
}

bool RegistrySettingsStore::write(
    const std::string& section, const std::string& key, DWORD type, const void* data, DWORD size)
{
    if (!usableName(section) || key.empty())
        return false;
    Key sectionKey;
    const std::wstring path = m_key + L"\\" + widen(section);
    LONG rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
        KEY_SET_VALUE, nullptr, sectionKey.out(), nullptr);
    if (rc == ERROR_SUCCESS)
        rc = ::RegSetValueExW(
            sectionKey.get(), widen(key).c_str(), 0, type, static_cast<const BYTE*>(data), size);
    if (rc != ERROR_SUCCESS) {
        KXRA_WARN() << "settings cannot be written:" << location() << section << key << rc;
        return false;
    }
    return true;
}

std::optional<std::string> RegistrySettingsStore::readString(
    const std::string& section, const std::string& key)
{
    const auto raw = read(section, key);
    if (!raw)
        return std::nullopt;
    switch (raw->type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return textOf(raw->bytes);
    case REG_DWORD:
        if (raw->bytes.size() == 4) {
            std::uint32_t value = 0;
            std::memcpy(&value, raw->bytes.data(), 4);
            return std::to_string(value);
        }
        return std::nullopt;
    case REG_QWORD:
        if (raw->bytes.size() == 8) {
            long long value = 0;
            std::memcpy(&value, raw->bytes.data(), 8);
            return std::to_string(value);
        }
        return std::nullopt;
    case REG_BINARY:
        return std::string(raw->bytes.begin(), raw->bytes.end());
    default:
        return std::nullopt;
    }
}

std::optional<long long> RegistrySettingsStore::readInt(const std::string& section, const std::string& key)
{
    const auto raw = read(section, key);
    if (!raw)
        return std::nullopt;
    if (raw->type == REG_DWORD && raw->bytes.size() == 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, raw->bytes.data(), 4);
        return value;
    }
    if (raw->type == REG_QWORD && raw->bytes.size() == 8) {
        long long value = 0;
        std::memcpy(&value, raw->bytes.data(), 8);
        return value;
    }
    if (raw->type == REG_SZ || raw->type == REG_EXPAND_SZ)
        return numberOf(textOf(raw->bytes));
    return std::nullopt;
}

std::optional<std::vector<unsigned char>> RegistrySettingsStore::readBytes(
    const std::string& section, const std::string& key)
{
    const auto raw = read(section, key);
    if (!raw)
        return std::nullopt;
    if (raw->type == REG_BINARY)
        return raw->bytes;
    if (raw->type == REG_SZ || raw->type == REG_EXPAND_SZ) {
        const std::string text = textOf(raw->bytes);
        return std::vector<unsigned char>(text.begin(), text.end());
    }
    return std::nullopt;
}

bool RegistrySettingsStore::writeString(
    const std::string& section, const std::string& key, const std::string& value)
{
    const std::wstring wide = widen(value);
    return write(section, key, REG_SZ, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

bool RegistrySettingsStore::writeInt(const std::string& section, const std::string& key, long long value)
{
    if (value >= 0 && value <= 0xFFFFFFFFLL) {
        const auto dword = static_cast<std::uint32_t>(value);
        return write(section, key, REG_DWORD, &dword, sizeof dword);
    }
    return write(section, key, REG_QWORD, &value, sizeof value);
}

bool RegistrySettingsStore::writeBytes(
    const std::string& section, const std::string& key, const std::vector<unsigned char>& value)
{
    if (value.size() > kMaxValueBytes)
        return false;
    return write(section, key, REG_BINARY, value.data(), static_cast<DWORD>(value.size()));
}

bool RegistrySettingsStore::removeSection(const std::string& section)
{
    if (!usableName(section))
        return false;
    const std::wstring path = m_key + L"\\" + widen(section);
    const LONG rc = ::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
        return false;
    const LONG removed = ::RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
    return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND;
}

bool RegistrySettingsStore::removeKey(const std::string& section, const std::string& key)
{
    if (!usableName(section) || key.empty())
        return false;
    const std::wstring path = m_key + L"\\" + widen(section);
    const LONG rc = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, path.c_str(), widen(key).c_str());
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

std::vector<std::string> RegistrySettingsStore::sections()
{
    std::vector<std::string> names;
    Key root;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, root.out())
        != ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD length = 256;
        const LONG rc = ::RegEnumKeyExW(root.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS)
            break;
        names.push_back(narrow(std::wstring_view(name, length)));
    }
    return names;
}

bool RegistrySettingsStore::removeAll()
{
    const LONG rc = ::RegDeleteTreeW(HKEY_CURRENT_USER, m_key.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
        return false;
    const LONG removed = ::RegDeleteKeyW(HKEY_CURRENT_USER, m_key.c_str());
    return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND;
}

} // namespace kxra::platform::win
