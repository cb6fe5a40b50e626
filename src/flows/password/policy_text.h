#pragma once

// The password policy of page 4 as the dialogs show it and as the change applies it.

#include "drive/config_page.h"

#include <cstdint>
#include <string>

namespace kxra::flows {

struct PasswordPolicy {
    std::uint8_t MinLength = 0; // as stored (0 means 1 where it is shown)
    bool CaseSensitive = true;
    std::uint8_t MinDigits = 0;
    std::uint8_t MinSymbols = 0;
    std::uint8_t MinLetters = 0;

    static PasswordPolicy fromPage4(const drive::ConfigPage& page4);
};

// msg::CaseSensitiveYes "case-sensitive = yes" or msg::CaseSensitiveNo "case-sensitive = no".
std::string caseText(const PasswordPolicy& policy);
// "length >= N", then the letter, digit and symbol minimums that are set.
std::string policyText(const PasswordPolicy& policy);

} // namespace kxra::flows
