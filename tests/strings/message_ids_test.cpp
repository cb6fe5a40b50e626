// The messages' names against the string table, and the sources that must name them.

#include "strings/message_ids.h"
#include "strings/string_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace kxra::strings {
namespace {

const std::filesystem::path kRoot(KXRA_SOURCE_DIR);

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text as the table's source writes it.
std::string escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out;
}

TEST(MessageIds, NameEveryEntryOfTheTableOnceWithItsText)
{
    const std::string header = fileText(kRoot / "src/strings/message_ids.h");
    const std::regex line(R"re(inline constexpr int (\w+) = (\d+); // "(.*)")re");
    std::map<int, std::string> named;
    std::set<std::string> names;
    for (std::sregex_iterator it(header.begin(), header.end(), line), end; it != end; ++it) {
        const std::string name = (*it)[1];
        const int id = std::stoi((*it)[2]);
        std::string shown = (*it)[3];
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(name).second) << "one name, one number";
        EXPECT_TRUE(named.emplace(id, name).second) << id << " has one name";
        const StringEntry* entry = findString(id);
        ASSERT_NE(entry, nullptr) << id << " is no number of the table";
        // The comment shows the text, cut with "..." where the line would grow too long.
        const bool cut = shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "...") == 0;
        if (cut)
            shown.resize(shown.size() - 3);
        const std::string english = escaped(entry->english);
        EXPECT_EQ(cut ? english.substr(0, shown.size()) : english, shown) << id;
    }
    for (const StringEntry& entry : allStrings())
        EXPECT_TRUE(named.count(entry.id)) << entry.id << " has no name";
    // The constants themselves are what the code uses: a few of them, by value.
    EXPECT_EQ(msg::ApplicationTitle, allStrings().front().id);
    EXPECT_EQ(msg::NewerToolRequired, allStrings().back().id);
    EXPECT_EQ(text(msg::PasswordWrong, Language::English), "The Password is wrong. Please try again.");
}

// A message is written by its name everywhere but in the table and its own tests:
// a bare number can be a typo nobody notices.
TEST(MessageIds, NoSourceWritesABareMessageNumber)
{
    const std::set<std::string> tableFiles { "src/strings/string_table_data.cpp",
        "src/strings/string_table.h", "src/strings/message_ids.h" };
    const std::regex number(R"((^|[^\w.])(5\d{4})(?!\w|\.\d))");
    std::vector<std::string> found;
    for (const char* folder : { "src", "programs", "tests", "bench", "fuzz" }) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kRoot / folder)) {
            const auto path = entry.path();
            const std::string relative = std::filesystem::relative(path, kRoot).generic_string();
            if ((path.extension() != ".cpp" && path.extension() != ".h") || tableFiles.count(relative)
                || relative.rfind("tests/strings/", 0) == 0)
                continue;
            std::ifstream in(path);
            std::string text;
            for (int n = 1; std::getline(in, text); ++n) {
                for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it)
                    if (hasText(std::stoi((*it)[2])))
                        found.push_back(relative + ":" + std::to_string(n) + ": " + text);
            }
        }
    }
    EXPECT_TRUE(found.empty()) << "name these messages (strings/message_ids.h):\n"
                               << ::testing::PrintToString(found);
}

} // namespace
} // namespace kxra::strings
