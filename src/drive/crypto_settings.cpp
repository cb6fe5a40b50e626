#include "drive/crypto_settings.h"

#include <algorithm>

#include "platform/hex_digit.h"
#include "platform/settings_store.h"

namespace kxra::drive {

namespace {

bool validSelfTestText(std::string_view text)
{
    return text.size() == kBigNumberSize
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

} // namespace

bool parseHostExponent(std::string_view hex, BigNumber& out)
{
    if (hex.size() >= 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X'))
        hex.remove_prefix(2);
    while (!hex.empty() && hex.front() == '0')
        hex.remove_prefix(1);
    if (hex.empty() || hex.size() > 2 * kBigNumberSize)
        return false;
    BigNumber value {};
    // Walk from the last digit: digit k of the text from the right is nibble k.
    for (std::size_t k = 0; k < hex.size(); ++k) {
        const int digit = platform::hexDigitValue(hex[hex.size() - 1 - k]);
        if (digit < 0)
            return false;
        value[k / 2] = static_cast<std::uint8_t>(value[k / 2] | (digit << (4 * (k % 2))));
    }
    const bool odd = (value[0] & 1) != 0;
    const bool atLeastThree = compareLittleEndian(value, std::array<std::uint8_t, 1> { 3 }) >= 0;
    if (!odd || !atLeastThree)
        return false;
    out = value;
    return true;
}

CryptoSettings defaultCryptoSettings()
{
    CryptoSettings settings;
    // The built-in exponent parses (65537; its test pins the default).
    static_cast<void>(parseHostExponent(kDefaultHostExponentHex, settings.hostExponent));
    std::copy(kDefaultSelfTestText.begin(), kDefaultSelfTestText.end(), settings.selfTestText.begin());
    return settings;
}

CryptoSettings loadCryptoSettings(platform::SettingsStore& store)
{
    CryptoSettings settings = defaultCryptoSettings();
    const std::string section(kCryptoSettingsSection);
    if (const auto hex = store.readString(section, std::string(kHostExponentKey))) {
        BigNumber exponent {};
        if (parseHostExponent(*hex, exponent))
            settings.hostExponent = exponent;
    }
    if (const auto text = store.readString(section, std::string(kSelfTestTextKey))) {
        if (validSelfTestText(*text))
            std::copy(text->begin(), text->end(), settings.selfTestText.begin());
    }
    return settings;
}

} // namespace kxra::drive
