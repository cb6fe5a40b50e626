#include "platform/win/dpapi_key_vault.h"

#include "platform/log.h"
#include "platform/secure_memory.h"
#include "platform/win/win_text.h"

#include <windows.h>

#include <dpapi.h>

#include <vector>

namespace kxra::platform::win {

namespace {

constexpr DWORD kMaxSealedBytes = 64 * 1024;

// The item's name is mixed into the seal: a sealed key moved to another item's value does
// not open there.
DATA_BLOB entropyOf(std::string& name)
{
    return DATA_BLOB { static_cast<DWORD>(name.size()), reinterpret_cast<BYTE*>(name.data()) };
}

} // namespace

DpapiKeyVault::DpapiKeyVault(std::string scope, std::wstring key)
    : m_scope(std::move(scope))
    , m_key(std::move(key))
{
}

std::string DpapiKeyVault::itemName(const std::string& name) const
{
    return name + " " + m_scope;
}

bool DpapiKeyVault::store(const std::string& name, const std::string& text)
{
    std::string item = itemName(name);
    std::string plain = text;
    DATA_BLOB input { static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(plain.data()) };
    DATA_BLOB entropy = entropyOf(item);
    DATA_BLOB sealed {};
    const BOOL protectedOk = ::CryptProtectData(
        &input, L"kxra AutoLogin", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed);
    secureWipe(plain);
    if (!protectedOk) {
        KXRA_WARN() << "the key cannot be sealed:" << ::GetLastError();
        return false;
    }
    HKEY key = nullptr;
    LONG rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
        KEY_SET_VALUE, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) {
        rc = ::RegSetValueExW(key, widen(item).c_str(), 0, REG_BINARY, sealed.pbData, sealed.cbData);
        ::RegCloseKey(key);
    }
    ::LocalFree(sealed.pbData);
    if (rc != ERROR_SUCCESS) {
        KXRA_WARN() << "the sealed key cannot be kept:" << rc;
        return false;
    }
    return true;
}

std::optional<std::string> DpapiKeyVault::load(const std::string& name)
{
    std::string item = itemName(name);
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    const std::wstring value = widen(item);
    DWORD type = 0, size = 0;
    std::vector<BYTE> bytes;
    LONG rc = ::RegQueryValueExW(key, value.c_str(), nullptr, &type, nullptr, &size);
    if (rc == ERROR_SUCCESS && type == REG_BINARY && size > 0 && size <= kMaxSealedBytes) {
        bytes.resize(size);
        rc = ::RegQueryValueExW(key, value.c_str(), nullptr, &type, bytes.data(), &size);
        bytes.resize(size);
    } else if (rc == ERROR_SUCCESS) {
        rc = ERROR_INVALID_DATA;
    }
    ::RegCloseKey(key);
    if (rc != ERROR_SUCCESS || bytes.empty())
        return std::nullopt;
    DATA_BLOB input { static_cast<DWORD>(bytes.size()), bytes.data() };
    DATA_BLOB entropy = entropyOf(item);
    DATA_BLOB plain {};
    if (!::CryptUnprotectData(
            &input, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain)) {
        KXRA_LOG() << "a sealed key does not open here:" << ::GetLastError();
        return std::nullopt;
    }
    std::string text(reinterpret_cast<const char*>(plain.pbData), plain.cbData);
    secureWipe(plain.pbData, plain.cbData);
    ::LocalFree(plain.pbData);
    return text;
}

void DpapiKeyVault::remove(const std::string& name)
{
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), widen(itemName(name)).c_str());
}

} // namespace kxra::platform::win
