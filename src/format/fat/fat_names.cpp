#include "format/fat/fat_names.h"

#include "format/fat/fat_dir_entry.h"

#include <algorithm>
#include <cstdint>

namespace kxra::format {

namespace {

// Code page 437 from 0x80 on: the characters of short names written by DOS tools (and
// by Linux, whose default code page it is).
constexpr char16_t kCodePage437[128] = { 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6,
    0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED,
    0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB,
    0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A,
    0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552,
    0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F,
    0x00B2, 0x25A0, 0x00A0 };

bool shortNameSymbol(char16_t c)
{
    return std::u16string_view(u"$%'-_@~`!(){}^#&").find(c) != std::u16string_view::npos;
}

bool shortNameCharacter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || shortNameSymbol(c);
}

char16_t upperCase(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 0x20);
    if (c < 0x80)
        return c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    // Latin Extended-A: pairs of upper (even) and lower (odd), but odd upper-case letters
    // in 0x139..0x148 and 0x179..0x17E; dotless i, kra and the long s have no pair here.
    if ((c >= 0x100 && c <= 0x137 && c != 0x131) || (c >= 0x14A && c <= 0x177))
        return static_cast<char16_t>(c & ~1u);
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c : static_cast<char16_t>(c - 1);
    // Greek, with its final sigma and accented vowels.
    if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB))
        return static_cast<char16_t>(c - 0x20);
    if (c == 0x3C2)
        return 0x3A3;
    if (c == 0x3AC)
        return 0x386;
    if (c >= 0x3AD && c <= 0x3AF)
        return static_cast<char16_t>(c - 0x25);
    if (c == 0x3CC)
        return 0x38C;
    if (c == 0x3CD || c == 0x3CE)
        return static_cast<char16_t>(c - 0x3F);
    // Cyrillic.
    if (c >= 0x430 && c <= 0x44F)
        return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F)
        return static_cast<char16_t>(c - 0x50);
    // Full-width Latin.
    if (c >= 0xFF41 && c <= 0xFF5A)
        return static_cast<char16_t>(c - 0x20);
    return c;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::optional<std::u16string> utf16OfUtf8(std::string_view in)
{
    std::u16string out;
    for (std::size_t i = 0; i < in.size();) {
        const auto lead = static_cast<uint8_t>(in[i]);
        const std::size_t length = lead < 0x80 ? 1
            : (lead >> 5) == 0x6               ? 2
            : (lead >> 4) == 0xE               ? 3
            : (lead >> 3) == 0x1E              ? 4
                                               : 0;
        if (length == 0 || i + length > in.size())
            return std::nullopt;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<uint8_t>(in[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        static constexpr char32_t kLeast[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    return out;
}

std::string utf8OfUtf16(std::u16string_view in)
{
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string fatLongNameProblem(std::string_view utf8)
{
    const auto name = utf16OfUtf8(utf8);
    if (!name)
        return "its name is not UTF-8";
    if (name->empty() || *name == u"." || *name == u"..")
        return "it has no name a FAT directory can hold";
    if (name->size() > kFatMaxLongNameUnits)
        return "its name is longer than the 255 characters FAT allows";
    for (char16_t c : *name) {
        if (c < 0x20 || std::u16string_view(u"\"*/:<>?\\|").find(c) != std::u16string_view::npos)
            return "its name holds a character FAT does not allow";
    }
    if (name->back() == u'.' || name->back() == u' ')
        return "its name ends in a dot or a space, which FAT names cannot";
    return {};
}

std::u16string fatFoldCase(std::u16string_view name)
{
    std::u16string out(name);
    std::transform(out.begin(), out.end(), out.begin(), upperCase);
    return out;
}

std::optional<FatShortName> fatExactShortName(std::u16string_view name)
{
    const std::size_t dot = name.find(u'.');
    const std::u16string_view base = name.substr(0, dot);
    const std::u16string_view extension
        = dot == std::u16string_view::npos ? std::u16string_view {} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3
        || (dot != std::u16string_view::npos && extension.empty()))
        return std::nullopt;
    FatShortName out;
    out.fill(' ');
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (!shortNameCharacter(base[i]))
            return std::nullopt;
        out[i] = static_cast<char>(base[i]);
    }
    for (std::size_t i = 0; i < extension.size(); ++i) {
        if (!shortNameCharacter(extension[i]))
            return std::nullopt;
        out[8 + i] = static_cast<char>(extension[i]);
    }
    return out;
}

std::optional<FatShortName> fatShortNameFor(
    std::u16string_view longName, const std::vector<FatShortName>& taken)
{
    bool lossy = false;
    // Leading dots go; the last remaining dot starts the extension.
    std::size_t start = 0;
    while (start < longName.size() && longName[start] == u'.') {
        ++start;
        lossy = true;
    }
    const std::u16string_view name = longName.substr(start);
    const std::size_t lastDot = name.rfind(u'.');
    std::string base, extension;
    bool cut = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char16_t c = upperCase(name[i]);
        if (c == u' ' || (c == u'.' && i != lastDot)) {
            lossy = true;
            continue;
        }
        if (i == lastDot)
            continue;
        if (!shortNameCharacter(c)) {
            c = u'_';
            lossy = true;
        }
        std::string& part = (lastDot != std::u16string_view::npos && i > lastDot) ? extension : base;
        if (part.size() < (&part == &base ? 8u : 3u))
            part += static_cast<char>(c);
        else
            cut = true;
    }
    if (base.empty())
        base = "_";
    auto compose = [&](const std::string& tail) {
        FatShortName out;
        out.fill(' ');
        const std::string head = base.substr(0, 8 - tail.size()) + tail;
        std::copy(head.begin(), head.end(), out.begin());
        std::copy(extension.begin(), extension.end(), out.begin() + 8);
        return out;
    };
    auto isTaken
        = [&](const FatShortName& n) { return std::find(taken.begin(), taken.end(), n) != taken.end(); };
    if (!lossy && !cut && !isTaken(compose({})))
        return compose({});
    for (unsigned n = 1; n <= 999'999; ++n) {
        const FatShortName candidate = compose("~" + std::to_string(n));
        if (!isTaken(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::string fatShortNameText(const FatShortName& name, uint8_t caseFlags)
{
    auto part = [&](std::size_t from, std::size_t length, bool lower) {
        std::string out;
        std::size_t end = from + length;
        while (end > from && name[end - 1] == ' ')
            --end;
        for (std::size_t i = from; i < end; ++i) {
            const auto byte = static_cast<uint8_t>(name[i]);
            if (byte >= 0x80)
                appendUtf8(out, kCodePage437[byte - 0x80]);
            else
                out += static_cast<char>(lower && byte >= 'A' && byte <= 'Z' ? byte + 0x20 : byte);
        }
        return out;
    };
    const std::string base = part(0, 8, caseFlags & kFatLowerBase);
    const std::string extension = part(8, 3, caseFlags & kFatLowerExtension);
    return extension.empty() ? base : base + "." + extension;
}

} // namespace kxra::format
