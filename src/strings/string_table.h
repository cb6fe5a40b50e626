#pragma once

// The numbered texts the tool shows (57344 .. 57620), in English and Japanese.
// The language follows the user's locale; tests may fix it. The code names the
// numbers through strings/message_ids.h.

#include <span>
#include <string_view>

namespace kxra::strings {

struct StringEntry {
    int id;
    std::string_view english;
    std::string_view japanese;
};

enum class Language { English, Japanese };

// Every entry, in ascending id order.
std::span<const StringEntry> allStrings();

// The entry for an id, or nullptr.
const StringEntry* findString(int id);
bool hasText(int id);

// The text of an id in a language; an unknown id gives an empty text.
std::string_view text(int id, Language language);
// The text in the current language.
std::string_view text(int id);

} // namespace kxra::strings
