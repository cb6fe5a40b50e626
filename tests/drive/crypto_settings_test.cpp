#include <gtest/gtest.h>

#include <map>

#include "drive/crypto_settings.h"
#include "platform/settings_store.h"

namespace kxra::drive {
namespace {

class MapSettings : public platform::SettingsStore {
public:
    std::map<std::pair<std::string, std::string>, std::string> strings;

    std::optional<std::string> readString(const std::string& section, const std::string& key) override
    {
        const auto it = strings.find({ section, key });
        return it == strings.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::optional<long long> readInt(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<std::vector<unsigned char>> readBytes(const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    bool writeString(const std::string& s, const std::string& k, const std::string& v) override
    {
        strings[{ s, k }] = v;
        return true;
    }
    bool writeInt(const std::string&, const std::string&, long long) override { return false; }
    bool writeBytes(const std::string&, const std::string&, const std::vector<unsigned char>&) override
    {
        return false;
    }
    bool removeSection(const std::string&) override { return false; }
    bool removeKey(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> sections() override { return {}; }
};

BigNumber littleEndian(std::uint32_t value)
{
    BigNumber number {};
    for (int i = 0; i < 4; ++i)
        number[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return number;
}

TEST(CryptoSettings, DefaultsWhenNothingIsStored)
{
    MapSettings store;
    const CryptoSettings settings = loadCryptoSettings(store);
    EXPECT_EQ(settings.hostExponent, littleEndian(65537));
    EXPECT_EQ(settings.selfTest(), kDefaultSelfTestText);
}

TEST(CryptoSettings, StoredValuesAndMalformedOnes)
{
    const std::string good64(64, 'x');
    struct Case {
        const char* what;
        std::string exponent;
        std::string text;
        BigNumber expectedExponent;
        std::string expectedText;
    };
    const std::string deflt(kDefaultSelfTestText);
    const Case cases[] = {
        { "valid values", "0x3", good64, littleEndian(3), good64 },
        { "upper-case hex with leading zeros", "00C0FFEE1", good64, littleEndian(0xC0FFEE1), good64 },
        { "even exponent", "10000", good64, littleEndian(65537), good64 },
        { "exponent one", "1", "short", littleEndian(65537), deflt },
        { "not hex", "12g5", std::string(65, 'x'), littleEndian(65537), deflt },
        { "wider than 64 bytes", "1" + std::string(128, '1'), std::string(63, 'x') + "\n",
            littleEndian(65537), deflt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapSettings store;
        store.writeString(std::string(kCryptoSettingsSection), std::string(kHostExponentKey), c.exponent);
        store.writeString(std::string(kCryptoSettingsSection), std::string(kSelfTestTextKey), c.text);
        const CryptoSettings settings = loadCryptoSettings(store);
        EXPECT_EQ(settings.hostExponent, c.expectedExponent);
        EXPECT_EQ(settings.selfTest(), c.expectedText);
    }
}

} // namespace
} // namespace kxra::drive
