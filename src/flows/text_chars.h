#pragma once

// Texts typed into the edits are UTF-8: a limit of N characters keeps N characters,
// never a part of one.

#include <cstddef>
#include <string>
#include <string_view>

namespace kxra::flows {

inline std::string firstChars(std::string_view text, std::size_t maxChars)
{
    std::size_t chars = 0;
    std::size_t end = 0;
    for (; end < text.size(); ++end) {
        const bool continuation = (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
        if (!continuation && chars++ == maxChars)
            break;
    }
    return std::string(text.substr(0, end));
}

// The number of characters of a UTF-8 text.
inline std::size_t charCount(std::string_view text)
{
    std::size_t chars = 0;
    for (const char c : text)
        chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return chars;
}

// At most maxChars characters that fit in maxBytes bytes, never a part of a character.
inline std::string firstCharsWithin(std::string_view text, std::size_t maxChars, std::size_t maxBytes)
{
    std::string kept = firstChars(text, maxChars);
    while (kept.size() > maxBytes) {
        kept.pop_back();
        while (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80)
            kept.pop_back();
        if (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0x80) != 0)
            kept.pop_back(); // the lead byte of the character cut
    }
    return kept;
}

} // namespace kxra::flows
