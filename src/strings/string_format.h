#pragma once

// printf-style filling of the numbered texts, without ever handing a text to printf:
// the conversions %s %d %i %u %x %X %c and %% are interpreted here, with flags "-0 ",
// a width and a precision; length modifiers (h, l, ll, z) are accepted and ignored.
// Arguments are texts or integers. A missing argument, or a text that is no number
// where a number is asked for, shows as kMissingArgument; an unknown conversion is
// copied as it stands. Nothing here can read past the arguments given.

#include "strings/string_table.h"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kxra::strings {

inline constexpr std::string_view kMissingArgument = "<?>";

class FormatArg {
public:
    FormatArg(std::string_view text)
        : m_text(text)
        , m_isNumber(false)
    {
    }
    FormatArg(const char* text)
        : m_text(text ? text : "")
        , m_isNumber(false)
    {
    }
    FormatArg(const std::string& text)
        : m_text(text)
        , m_isNumber(false)
    {
    }
    template <std::integral T>
    FormatArg(T number)
        : m_number(static_cast<long long>(number))
        , m_isNumber(true)
    {
    }

    bool isNumber() const { return m_isNumber; }
    long long number() const { return m_number; }
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
    long long m_number = 0;
    bool m_isNumber;
};

// Fills a pattern (a text of the table, never text typed by a user).
std::string formatText(std::string_view pattern, std::span<const FormatArg> args);
// Arguments as text, as the UI port carries them.
std::string formatText(std::string_view pattern, const std::vector<std::string>& args);

// The text of an id in the current language, filled.
std::string format(int id, std::initializer_list<FormatArg> args);
std::string format(int id, const std::vector<std::string>& args);
std::string format(int id, Language language, std::initializer_list<FormatArg> args);

} // namespace kxra::strings
