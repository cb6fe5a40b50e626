#include "strings/string_table.h"

#include "strings/language.h"

#include <algorithm>

namespace kxra::strings {

const StringEntry* findString(int id)
{
    const auto entries = allStrings();
    const auto it = std::lower_bound(entries.begin(), entries.end(), id,
        [](const StringEntry& entry, int wanted) { return entry.id < wanted; });
    return (it != entries.end() && it->id == id) ? &*it : nullptr;
}

bool hasText(int id)
{
    return findString(id) != nullptr;
}

std::string_view text(int id, Language language)
{
    const StringEntry* entry = findString(id);
    if (entry == nullptr) {
        return {};
    }
    return language == Language::Japanese ? entry->japanese : entry->english;
}

std::string_view text(int id)
{
    return text(id, currentLanguage());
}

} // namespace kxra::strings
