#pragma once

// The protected store of the AutoLogin keys on Windows: each text is sealed with the
// system's data protection (CryptProtectData), which only this user on this computer can
// open again, and the sealed bytes are kept in the registry under
// HKEY_CURRENT_USER\Software\Kestrel\kxra AutoLogin, one value per item named
// "<name> <scope>". A copy of the registry opens on no other account or computer.

#include "platform/key_vault.h"

#include <string>

namespace kxra::platform::win {

class DpapiKeyVault : public KeyVault {
public:
    static constexpr const wchar_t* kKey = L"Software\\Kestrel\\kxra AutoLogin";

    // scope keeps apart the items of two settings stores of one user (the store's
    // location); key: where the sealed items live (tests use another).
    explicit DpapiKeyVault(std::string scope, std::wstring key = kKey);

    bool store(const std::string& name, const std::string& text) override;
    std::optional<std::string> load(const std::string& name) override;
    void remove(const std::string& name) override;
    std::string marker() const override { return "@dpapi"; }

    // The registry value of an item.
    std::string itemName(const std::string& name) const;

private:
    std::string m_scope;
    std::wstring m_key;
};

} // namespace kxra::platform::win
