#include "platform/win/command_line.h"

#include "platform/win/win_text.h"

#include <cwctype>

namespace kxra::platform::win {

std::wstring quoteArgument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    for (std::size_t i = 0;; ++i) {
        std::size_t backslashes = 0;
        while (i < argument.size() && argument[i] == L'\\') {
            ++backslashes;
            ++i;
        }
        if (i == argument.size()) {
            // Before the closing quote every backslash is doubled.
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        if (argument[i] == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
            quoted.push_back(L'"');
        } else {
            quoted.append(backslashes, L'\\');
            quoted.push_back(argument[i]);
        }
    }
    quoted.push_back(L'"');
    return quoted;
}

std::wstring commandLine(const std::vector<std::wstring>& arguments)
{
    std::wstring line;
    for (const std::wstring& argument : arguments) {
        if (!line.empty())
            line.push_back(L' ');
        line += quoteArgument(argument);
    }
    return line;
}

bool isBatchFile(const std::wstring& program)
{
    // Trailing dots and spaces are dropped by the system before it looks at the extension.
    std::wstring name = program;
    while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
        name.pop_back();
    const std::size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos || name.find_first_of(L"\\/", dot) != std::wstring::npos)
        return false;
    std::wstring extension = name.substr(dot + 1);
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towlower(c));
    return extension == L"bat" || extension == L"cmd";
}

std::wstring environmentBlock(const std::vector<std::string>& entries)
{
    std::wstring block;
    for (const std::string& entry : entries) {
        if (entry.empty() || entry.find('\0') != std::string::npos)
            continue;
        block += widen(entry);
        block.push_back(L'\0');
    }
    if (block.empty())
        block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

} // namespace kxra::platform::win
