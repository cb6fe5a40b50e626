#include "strings/string_format.h"

#include "strings/language.h"

#include <algorithm>
#include <charconv>

namespace kxra::strings {

namespace {

constexpr std::size_t kMaxWidth = 256;

struct Directive {
    bool left = false;
    bool zero = false;
    std::size_t width = 0;
    bool hasPrecision = false;
    std::size_t precision = 0;
};

bool parseNumber(const FormatArg& arg, long long& out)
{
    if (arg.isNumber()) {
        out = arg.number();
        return true;
    }
    const std::string& text = arg.text();
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(begin, end, out);
    return result.ec == std::errc() && result.ptr == end && begin != end;
}

// As an unsigned value the way printf shows an int: negative values of 32-bit range in
// two's complement of 32 bits.
unsigned long long asUnsigned(long long value)
{
    if (value < 0 && value >= INT32_MIN) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
    }
    return static_cast<unsigned long long>(value);
}

std::string digits(unsigned long long value, int base, bool upper)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, base);
    std::string out(buffer, result.ptr);
    if (upper) {
        std::transform(out.begin(), out.end(), out.begin(),
            [](char c) { return (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c; });
    }
    return out;
}

void pad(std::string& out, std::string body, const Directive& directive, bool numeric)
{
    if (body.size() >= directive.width) {
        out += body;
        return;
    }
    const std::size_t fill = directive.width - body.size();
    if (directive.left) {
        out += body;
        out.append(fill, ' ');
    } else if (directive.zero && numeric && !directive.hasPrecision) {
        // Zeros go after a sign.
        std::size_t signLength = (!body.empty() && body[0] == '-') ? 1 : 0;
        out += body.substr(0, signLength);
        out.append(fill, '0');
        out += body.substr(signLength);
    } else {
        out.append(fill, ' ');
        out += body;
    }
}

std::string integerBody(long long value, char conversion, const Directive& directive)
{
    std::string sign;
    std::string number;
    if (conversion == 'd' || conversion == 'i') {
        if (value < 0) {
            sign = "-";
            number = digits(0ULL - static_cast<unsigned long long>(value), 10, false);
        } else {
            number = digits(static_cast<unsigned long long>(value), 10, false);
        }
    } else {
        const int base = (conversion == 'u') ? 10 : 16;
        number = digits(asUnsigned(value), base, conversion == 'X');
    }
    if (directive.hasPrecision && number.size() < directive.precision) {
        number.insert(0, directive.precision - number.size(), '0');
    }
    return sign + number;
}

} // namespace

std::string formatText(std::string_view pattern, std::span<const FormatArg> args)
{
    std::string out;
    out.reserve(pattern.size() + 16);
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        const std::size_t start = i++;
        Directive directive;
        while (i < pattern.size() && (pattern[i] == '-' || pattern[i] == '0' || pattern[i] == ' ')) {
            directive.left |= pattern[i] == '-';
            directive.zero |= pattern[i] == '0';
            ++i;
        }
        while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
            directive.width
                = std::min(kMaxWidth, directive.width * 10 + static_cast<std::size_t>(pattern[i] - '0'));
            ++i;
        }
        if (i < pattern.size() && pattern[i] == '.') {
            directive.hasPrecision = true;
            ++i;
            while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
                directive.precision = std::min(
                    kMaxWidth, directive.precision * 10 + static_cast<std::size_t>(pattern[i] - '0'));
                ++i;
            }
        }
        while (i < pattern.size() && (pattern[i] == 'h' || pattern[i] == 'l' || pattern[i] == 'z')) {
            ++i;
        }
        if (i >= pattern.size()) {
            out.append(pattern.substr(start));
            break;
        }
        const char conversion = pattern[i++];
        if (conversion == '%') {
            out += '%';
            continue;
        }
        if (std::string_view("sdiuxXc").find(conversion) == std::string_view::npos) {
            out.append(pattern.substr(start, i - start));
            continue;
        }
        if (next >= args.size()) {
            out += kMissingArgument;
            continue;
        }
        const FormatArg& arg = args[next++];
        switch (conversion) {
        case 's': {
            std::string body = arg.isNumber() ? std::to_string(arg.number()) : arg.text();
            if (directive.hasPrecision && body.size() > directive.precision) {
                body.resize(directive.precision);
            }
            pad(out, std::move(body), directive, false);
            break;
        }
        case 'c':
            if (arg.isNumber()) {
                pad(out, std::string(1, static_cast<char>(arg.number() & 0xFF)), directive, false);
            } else if (!arg.text().empty()) {
                pad(out, arg.text().substr(0, 1), directive, false);
            } else {
                out += kMissingArgument;
            }
            break;
        default: {
            long long value = 0;
            if (!parseNumber(arg, value)) {
                out += kMissingArgument;
                break;
            }
            pad(out, integerBody(value, conversion, directive), directive, true);
            break;
        }
        }
    }
    return out;
}

std::string formatText(std::string_view pattern, const std::vector<std::string>& args)
{
    std::vector<FormatArg> converted(args.begin(), args.end());
    return formatText(pattern, std::span<const FormatArg>(converted));
}

std::string format(int id, std::initializer_list<FormatArg> args)
{
    return formatText(text(id), std::span<const FormatArg>(args.begin(), args.size()));
}

std::string format(int id, const std::vector<std::string>& args)
{
    return formatText(text(id), args);
}

std::string format(int id, Language language, std::initializer_list<FormatArg> args)
{
    return formatText(text(id, language), std::span<const FormatArg>(args.begin(), args.size()));
}

} // namespace kxra::strings
