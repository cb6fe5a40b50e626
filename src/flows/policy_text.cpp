#include "flows/policy_text.h"

#include "drive/hap_state.h"
#include "flows/flow_messages.h"

namespace kxra::flows {

PasswordPolicy PasswordPolicy::fromPage4(const drive::ConfigPage& page4)
{
    drive::ConfigPage copy = page4;
    const drive::HAP4 hap(copy);
    PasswordPolicy policy;
    policy.MinLength = hap.minLengthRaw();
    policy.CaseSensitive = hap.caseSensitive();
    policy.MinDigits = hap.minDigits();
    policy.MinSymbols = hap.minSymbols();
    policy.MinLetters = hap.minLetters();
    return policy;
}

std::string caseText(const PasswordPolicy& policy)
{
    return formatText(policy.CaseSensitive ? 57391 : 57392);
}

std::string policyText(const PasswordPolicy& policy)
{
    const int shownLength = policy.MinLength == 0 ? 1 : policy.MinLength;
    std::string text = formatText(57383, { std::to_string(shownLength) });
    if (policy.MinLetters == 0 && policy.MinDigits == 0 && policy.MinSymbols == 0)
        return text;
    text += formatText(57480);
    if (policy.MinLetters != 0)
        text += formatText(57457, { std::to_string(policy.MinLetters) });
    if (policy.MinDigits != 0)
        text += formatText(57384, { std::to_string(policy.MinDigits) });
    if (policy.MinSymbols != 0)
        text += formatText(57385, { std::to_string(policy.MinSymbols) });
    text += formatText(57481);
    return text;
}

int checkPasswordRules(const PasswordPolicy& policy, const std::uint8_t* password, std::size_t bufferLength)
{
    if (password == nullptr || bufferLength < policy.MinLength)
        return -1;
    std::size_t length = 0;
    while (length < bufferLength && password[length] != 0)
        ++length;
    if (length < policy.MinLength)
        return 2;
    unsigned letters = 0, digits = 0, symbols = 0;
    for (std::size_t i = 0; i < bufferLength; ++i) {
        const std::uint8_t c = password[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            ++letters;
        else if (c >= '0' && c <= '9')
            ++digits;
        else if ((c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60)
            || (c >= 0x7B && c <= 0x7E))
            ++symbols;
    }
    if (letters < policy.MinLetters)
        return 5;
    if (digits < policy.MinDigits)
        return 3;
    if (symbols < policy.MinSymbols)
        return 4;
    return 0;
}

} // namespace kxra::flows
