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

} // namespace kxra::flows
