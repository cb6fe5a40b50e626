#include "antivirus/wait_remove_setting.h"

#include <cctype>
#include <string_view>

namespace kxra::antivirus {

namespace {

constexpr std::string_view kSection = "USBProtect";
constexpr std::string_view kKey = "WaitRemove";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// One line of the file: [begin, end) without its line break.
struct Line {
    std::size_t begin = 0, end = 0, next = 0; // next: the start of the following line
};

std::optional<Line> lineAt(const std::string& text, std::size_t at)
{
    if (at >= text.size())
        return std::nullopt;
    const std::size_t lf = text.find('\n', at);
    Line line { at, lf == std::string::npos ? text.size() : lf,
        lf == std::string::npos ? text.size() : lf + 1 };
    if (line.end > line.begin && text[line.end - 1] == '\r')
        --line.end;
    return line;
}

// The section name of a "[name]" line.
std::optional<std::string_view> sectionName(std::string_view line)
{
    line = trim(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trim(line.substr(1, close - 1));
}

// Where the key's line and value are, and where the section ends.
struct Found {
    bool section = false;
    std::optional<std::size_t> valueBegin, valueEnd;
    std::size_t sectionEnd = 0; // just after the section's last non-blank line
};

Found find(const std::string& text)
{
    Found found;
    bool inSection = false;
    // A UTF-8 byte order mark before the first line is not part of it.
    const std::size_t first = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    for (auto line = lineAt(text, first); line; line = lineAt(text, line->next)) {
        const std::string_view content(text.data() + line->begin, line->end - line->begin);
        if (auto name = sectionName(content)) {
            if (inSection)
                return found; // the first matching section is the one that counts
            inSection = sameName(*name, kSection);
            if (inSection) {
                found.section = true;
                found.sectionEnd = line->next;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!trim(content).empty())
            found.sectionEnd = line->next;
        const std::size_t equals = content.find('=');
        if (equals == std::string_view::npos || !sameName(trim(content.substr(0, equals)), kKey)
            || found.valueBegin)
            continue;
        std::size_t begin = line->begin + equals + 1;
        std::size_t end = line->end;
        while (begin < end && isBlank(text[begin]))
            ++begin;
        while (end > begin && isBlank(text[end - 1]))
            --end;
        found.valueBegin = begin;
        found.valueEnd = end;
    }
    return found;
}

int leadingNumber(std::string_view value)
{
    bool negative = false;
    std::size_t i = 0;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    long long number = 0;
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
        number = number * 10 + (value[i] - '0');
        if (number > 0x7FFFFFFF)
            return negative ? -1 : 0x7FFFFFFF; // any value past the range is not 0
    }
    return static_cast<int>(negative ? -number : number);
}

std::string lineBreakOf(const std::string& text)
{
    const std::size_t lf = text.find('\n');
    if (lf != std::string::npos && (lf == 0 || text[lf - 1] != '\r'))
        return "\n";
    return "\r\n"; // the Windows profile writer's own, also for a file without lines
}

} // namespace

int readWaitRemove(const std::string& ini)
{
    const Found found = find(ini);
    if (!found.valueBegin)
        return 0;
    return leadingNumber(
        std::string_view(ini).substr(*found.valueBegin, *found.valueEnd - *found.valueBegin));
}

std::optional<std::string> withWaitRemoveSet(const std::string& ini)
{
    if (readWaitRemove(ini) != 0)
        return std::nullopt;
    const std::string value = std::to_string(kWaitRemoveDefault);
    const Found found = find(ini);
    std::string out = ini;
    if (found.valueBegin)
        return out.replace(*found.valueBegin, *found.valueEnd - *found.valueBegin, value);
    const std::string eol = lineBreakOf(ini);
    const std::string entry = std::string(kKey) + "=" + value + eol;
    if (found.section) {
        std::size_t at = found.sectionEnd;
        // A last line without its line break gets one before the new entry.
        if (at == out.size() && !out.empty() && out.back() != '\n') {
            out += eol;
            at = out.size();
        }
        return out.insert(at, entry);
    }
    if (!out.empty() && out.back() != '\n')
        out += eol;
    return out + "[" + std::string(kSection) + "]" + eol + entry;
}

} // namespace kxra::antivirus
