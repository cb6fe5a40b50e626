#include "flows/password/policy_text.h"

#include "drive/hap_state.h"
#include "flows/flow_messages.h"
#include "strings/message_ids.h"

namespace kxra::flows {

PasswordPolicy PasswordPolicy::fromPage4(const drive::ConfigPage& page4)
{
    const drive::ReadView<drive::HAP4> hap(page4);
    PasswordPolicy policy;
    policy.MinLength = hap->minLengthRaw();
    policy.CaseSensitive = hap->caseSensitive();
    policy.MinDigits = hap->minDigits();
    policy.MinSymbols = hap->minSymbols();
    policy.MinLetters = hap->minLetters();
    return policy;
}

std::string caseText(const PasswordPolicy& policy)
{
    return formatText(policy.CaseSensitive ? strings::msg::CaseSensitiveYes : strings::msg::CaseSensitiveNo);
}

std::string policyText(const PasswordPolicy& policy)
{
    const int shownLength = policy.MinLength == 0 ? 1 : policy.MinLength;
    std::string text = formatText(strings::msg::PolicyLength, { std::to_string(shownLength) });
    if (policy.MinLetters == 0 && policy.MinDigits == 0 && policy.MinSymbols == 0)
        return text;
    text += formatText(strings::msg::PolicyBreak);
    if (policy.MinLetters != 0)
        text += formatText(strings::msg::PolicyLetters, { std::to_string(policy.MinLetters) });
    if (policy.MinDigits != 0)
        text += formatText(strings::msg::PolicyDigits, { std::to_string(policy.MinDigits) });
    if (policy.MinSymbols != 0)
        text += formatText(strings::msg::PolicySymbols, { std::to_string(policy.MinSymbols) });
    text += formatText(strings::msg::PolicyEnd);
    return text;
}

} // namespace kxra::flows
