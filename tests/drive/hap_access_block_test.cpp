#include "drive/page_access_block.h"

#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include <map>

using namespace kxra::drive;

namespace {

// Settings held in memory.
class MemorySettings : public kxra::platform::SettingsStore {
public:
    std::map<std::string, std::string> strings;
    std::map<std::string, std::vector<unsigned char>> bytes;

    std::optional<std::string> readString(const std::string& section, const std::string& key) override
    {
        auto it = strings.find(section + "/" + key);
        return it == strings.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<long long> readInt(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<std::vector<unsigned char>> readBytes(
        const std::string& section, const std::string& key) override
    {
        auto it = bytes.find(section + "/" + key);
        return it == bytes.end() ? std::nullopt : std::optional(it->second);
    }
    bool writeString(const std::string&, const std::string&, const std::string&) override { return false; }
    bool writeInt(const std::string&, const std::string&, long long) override { return false; }
    bool writeBytes(const std::string&, const std::string&, const std::vector<unsigned char>&) override
    {
        return false;
    }
    bool removeSection(const std::string&) override { return false; }
    bool removeKey(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> sections() override { return {}; }
};

} // namespace

TEST(PageAccessBlock, DefaultsAreTheCodeTwoZerosAndTheFiller)
{
    const PageAccessBlock expected
        = { 'Q', 'M', '8', '6', '4', 0, 0, 'K', 'X', 'R', 'A', 'P', 'A', 'G', 'E', 'S' };
    EXPECT_EQ(defaultPageAccessBlock(), expected);
    EXPECT_EQ(loadPageAccessBlock(nullptr), expected);
    MemorySettings empty;
    EXPECT_EQ(loadPageAccessBlock(&empty), expected);
    EXPECT_EQ(pageAccessCode(expected), (PageAccessCode { 'Q', 'M', '8', '6', '4', 0, 0 }));
}

TEST(PageAccessBlock, SettingsReplaceUsableValuesOnly)
{
    struct Case {
        const char* name;
        std::optional<std::string> code;
        std::optional<std::vector<unsigned char>> filler;
        PageAccessBlock expected;
    };
    const Case cases[] = {
        { "six-character code", "ABCDEF", std::nullopt,
            { 'A', 'B', 'C', 'D', 'E', 'F', 0, 'K', 'X', 'R', 'A', 'P', 'A', 'G', 'E', 'S' } },
        { "code too long", "ABCDEFG", std::nullopt,
            { 'Q', 'M', '8', '6', '4', 0, 0, 'K', 'X', 'R', 'A', 'P', 'A', 'G', 'E', 'S' } },
        { "empty code", "", std::nullopt,
            { 'Q', 'M', '8', '6', '4', 0, 0, 'K', 'X', 'R', 'A', 'P', 'A', 'G', 'E', 'S' } },
        { "filler of nine bytes", std::nullopt, std::vector<unsigned char> { 1, 2, 3, 4, 5, 6, 7, 8, 9 },
            { 'Q', 'M', '8', '6', '4', 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { "filler too short", std::nullopt, std::vector<unsigned char> { 1, 2, 3 },
            { 'Q', 'M', '8', '6', '4', 0, 0, 'K', 'X', 'R', 'A', 'P', 'A', 'G', 'E', 'S' } },
    };
    for (const Case& c : cases) {
        MemorySettings settings;
        if (c.code) {
            settings.strings["pageaccess/code"] = *c.code;
        }
        if (c.filler) {
            settings.bytes["pageaccess/filler"] = *c.filler;
        }
        EXPECT_EQ(loadPageAccessBlock(&settings), c.expected) << c.name;
    }
}
