#include "platform/env_guard.h"
#include "strings/language.h"
#include "strings/string_format.h"
#include "strings/string_table.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace kxra::strings;

namespace {

std::vector<std::string> conversions(std::string_view text)
{
    static const std::regex pattern("%[-0 ]*[0-9]*(\\.[0-9]+)?[a-zA-Z%]");
    std::vector<std::string> out;
    std::string s(text);
    for (std::sregex_iterator it(s.begin(), s.end(), pattern), end; it != end; ++it) {
        out.push_back(it->str());
    }
    return out;
}

} // namespace

TEST(StringTable, EveryIdHasBothLanguagesWithTheSameConversions)
{
    const auto entries = allStrings();
    ASSERT_FALSE(entries.empty());
    int previous = 0;
    for (const StringEntry& entry : entries) {
        SCOPED_TRACE(entry.id);
        EXPECT_GT(entry.id, previous) << "ids ascending and unique";
        previous = entry.id;
        EXPECT_FALSE(entry.english.empty());
        EXPECT_FALSE(entry.japanese.empty());
        EXPECT_EQ(conversions(entry.english), conversions(entry.japanese));
        EXPECT_EQ(findString(entry.id), &entry);
    }
    EXPECT_EQ(entries.front().id, 57344);
    EXPECT_EQ(entries.back().id, 57620);
}

TEST(StringTable, EnglishTextsAreExactlyTheDrivesTexts)
{
    struct Case {
        int id;
        std::string_view english;
    };
    const Case cases[] = {
        { 57344, " " },
        { 57357, "REGISTER: Please type Password.              Ver%s" },
        { 57400, "You connected the %s  with different master key." },
        { 57403, "Pin-code unlock  ID-Name: %s" },
        { 57411, "Please tell the UserID-code to Manager\nand get the Pin-code" },
        { 57417,
            "\"User Format\" will restore setting of the USB-memory to the initial state of Manager.All "
            "files in "
            "the user-drive will be deleted.\n\nPlease type the Initial Password set by Manager." },
        { 57424, "Initialize Error:  (SDM_FindHIDDevice  error-code=%x)" },
        { 57456, "\"User Format\" feature is diabled by Manager. " },
        { 57480, "\n\n" },
        { 57481, " " },
        { 57524,
            "Password failure count becomes 10.\n\nYou need \"full-format\" to use this USB memory again." },
        { 57525, "Locked due to wrong password. " },
        { 57526, "Please type Password.               Ver%s" },
        { 57557,
            "*This USB-memory or this PC might be infected by computer-virus. \n  Please check it with "
            "Anti-virus software." },
        { 57620, "Please use the VADEVODO.exe Ver%d.%02d or later." },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(c.id, Language::English), c.english) << c.id;
    }
    EXPECT_EQ(text(57344, Language::Japanese), " ");
}

TEST(StringTable, UnknownIdGivesEmptyText)
{
    EXPECT_FALSE(hasText(57665)); // a menu command, not a text
    EXPECT_EQ(text(57665, Language::English), "");
    EXPECT_EQ(text(0, Language::Japanese), "");
    EXPECT_EQ(findString(-1), nullptr);
}

TEST(StringLanguage, FirstSetVariableDecides)
{
    struct Case {
        const char* name;
        std::string_view language, lcAll, lcMessages, lang;
        Language expected;
    };
    const Case cases[] = {
        { "nothing set", "", "", "", "", Language::English },
        { "LANG ja", "", "", "", "ja_JP.UTF-8", Language::Japanese },
        { "LANG en", "", "", "", "en_GB.UTF-8", Language::English },
        { "LC_MESSAGES over LANG", "", "", "C", "ja_JP.UTF-8", Language::English },
        { "LC_ALL over LC_MESSAGES", "", "ja_JP.UTF-8", "en_US.UTF-8", "", Language::Japanese },
        { "LANGUAGE first", "ja:en", "en_US.UTF-8", "", "", Language::Japanese },
        { "LANGUAGE en over ja", "en", "ja_JP.UTF-8", "", "", Language::English },
        { "not a prefix", "", "", "", "en_JA", Language::English },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(languageFor(c.language, c.lcAll, c.lcMessages, c.lang), c.expected) << c.name;
    }
}

TEST(StringLanguage, OverrideWinsUntilCleared)
{
    // The environment asks for Japanese; the override wins while it is set.
    kxra::test::EnvGuard env;
    env.set("LANGUAGE", std::nullopt);
    env.set("LC_ALL", std::nullopt);
    env.set("LC_MESSAGES", std::nullopt);
    env.set("LANG", "ja_JP.UTF-8");
    setLanguageOverride(Language::English);
    EXPECT_EQ(currentLanguage(), Language::English);
    EXPECT_EQ(text(57351), "Cancel");
    setLanguageOverride(Language::Japanese);
    EXPECT_EQ(text(57351), "キャンセル");
    env.set("LANG", "en_US.UTF-8");
    EXPECT_EQ(currentLanguage(), Language::Japanese);
    setLanguageOverride(std::nullopt);
    EXPECT_EQ(currentLanguage(), Language::English) << "the environment decides again";
    EXPECT_EQ(text(57351), "Cancel");
}

TEST(StringFormat, FillsTheTablesTexts)
{
    EXPECT_EQ(format(57620, Language::English, { 1, 81 }), "Please use the VADEVODO.exe Ver1.81 or later.");
    EXPECT_EQ(format(57620, Language::English, { 1, 5 }), "Please use the VADEVODO.exe Ver1.05 or later.");
    EXPECT_EQ(
        format(57424, Language::English, { 0x1f }), "Initialize Error:  (SDM_FindHIDDevice  error-code=1f)");
    EXPECT_EQ(format(57398, Language::English, { "QVX7-PKDL, QVX7-PKDLU, QVX7-PKDLU3", "ZARUDEDI_R.exe" }),
        "QVX7-PKDL, QVX7-PKDLU, QVX7-PKDLU3 is not connected. Please end the ZARUDEDI_R.exe.");
    EXPECT_EQ(
        format(57379, Language::Japanese, { "新しい", 4 }), "新しいパスワードは4文字以上にしてください。");
    // Arguments as the UI port carries them: all text.
    setLanguageOverride(Language::English);
    EXPECT_EQ(format(57369, std::vector<std::string> { "3" }), "Password failure count: 3");
    setLanguageOverride(std::nullopt);
}

TEST(StringFormat, WrongOrMissingArgumentsAreVisibleAndSafe)
{
    struct Case {
        const char* name;
        std::string_view pattern;
        std::vector<FormatArg> args;
        std::string expected;
    };
    const std::vector<Case> cases = {
        { "missing argument", "Ver%d.%02d", { 1 }, "Ver1.<?>" },
        { "no arguments at all", "%s is not connected.", {}, "<?> is not connected." },
        { "text where a number is asked", "count: %d", { "many" }, "count: <?>" },
        { "number given as text", "count: %d", { "-12" }, "count: -12" },
        { "number where text is asked", "[%s]", { 42 }, "[42]" },
        { "user text is never a pattern", "Do you delete the %s?", { "%s%n%x" },
            "Do you delete the %s%n%x?" },
        { "extra arguments ignored", "%s", { "a", "b" }, "a" },
        { "unknown conversion copied", "%n and %p and %s", { "x" }, "%n and %p and x" },
        { "trailing percent", "100%", {}, "100%" },
        { "percent escape", "%d%%", { 5 }, "5%" },
        { "hex upper and lower", "%x %X %04x", { 255, 255, 10 }, "ff FF 000a" },
        { "negative hex like printf", "%x", { -1 }, "ffffffff" },
        { "character from number and text", "%c%c", { 65, "bc" }, "Ab" },
        { "character from empty text", "%c", { "" }, "<?>" },
        { "width and left align", "[%5s][%-3d][%03d]", { "ab", 7, -4 }, "[   ab][7  ][-04]" },
        { "precision cuts text", "%.2s", { "abcdef" }, "ab" },
        { "length modifiers", "%ld %lu", { 7, 8 }, "7 8" },
        { "huge width is capped", "%99999999999999999999d", { 1 }, std::string(255, ' ') + "1" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatText(c.pattern, std::span<const FormatArg>(c.args)), c.expected) << c.name;
    }
}
