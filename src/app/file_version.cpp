#include "app/file_version.h"

#include "app/elf_version_section.h"
#include "app/pe_version_reader.h"
#include "app/ui_port.h"
#include "app/version.h"
#include "platform/log.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string_view>
#include <vector>

namespace kxra::app {

namespace {

// The version record of this program, kept in the executable's read-only data, in a
// section of its own where the file format has named sections (ELF): a reader then finds
// it from the headers. "used" keeps it even though only file readers look at it.
#if defined(__ELF__)
[[gnu::used, gnu::section(".kxra_version")]]
#else
[[gnu::used]]
#endif
constexpr char VersionMarker[]
    = "KXRA-FILEVERSION=1, 8, 0, 8";
static_assert(std::string_view(VersionMarker).substr(17) == std::string_view(ProgramFileVersionText));

constexpr std::string_view MarkerPrefix = "KXRA-FILEVERSION=";
constexpr std::size_t MaxMarkerText = 40;
constexpr std::uintmax_t MaxFileSize = 512u * 1024 * 1024;

void systemError(UiPort& ui, const char* what)
{
    UiMessage message;
    message.text = std::string("SYSTEM-ERROR: ") + what;
    message.caption = "Error";
    KXRA_LOG() << message.text.c_str();
    ui.showMessage(message);
}

std::optional<std::vector<std::uint8_t>> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    file.seekg(0, std::ios::end);
    std::streamoff size = file.tellg();
    if (size < 0 || static_cast<std::uintmax_t>(size) > MaxFileSize)
        return std::nullopt;
    file.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !file.read(reinterpret_cast<char*>(bytes.data()), size))
        return std::nullopt;
    return bytes;
}

// The version record of a file: our marker text, or a PE version block.
struct VersionRecord {
    enum class Kind { None, Unreadable, Marker, Pe } kind = Kind::None;
    std::string markerText;
    std::vector<std::uint8_t> peBlock;
};

// The marker from the version section of an ELF program, read with a few small reads.
std::optional<std::string> markerFromSection(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    const auto section = readElfVersionSection([&file](std::uint64_t offset, std::span<std::uint8_t> out) {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max()))
            return false;
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
        return file.gcount() == static_cast<std::streamsize>(out.size());
    });
    if (!section)
        return std::nullopt;
    return findVersionMarker(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(section->data()), section->size()));
}

VersionRecord loadRecord(const std::string& path)
{
    VersionRecord record;
    if (auto text = markerFromSection(path)) {
        record.kind = VersionRecord::Kind::Marker;
        record.markerText = *text;
        return record;
    }
    auto bytes = readFile(path);
    if (!bytes)
        return record;
    std::vector<std::uint8_t> block;
    switch (readPeVersionBlock(*bytes, block)) {
    case PeVersionResult::Found:
        record.kind = VersionRecord::Kind::Pe;
        record.peBlock = std::move(block);
        return record;
    case PeVersionResult::Unreadable:
        record.kind = VersionRecord::Kind::Unreadable;
        return record;
    case PeVersionResult::NoRecord:
        break;
    }
    if (auto text = findVersionMarker(*bytes)) {
        record.kind = VersionRecord::Kind::Marker;
        record.markerText = *text;
    }
    return record;
}

std::string hex4(std::uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

} // namespace

const char* ownVersionMarker()
{
    return VersionMarker;
}

std::optional<std::string> findVersionMarker(std::span<const std::uint8_t> bytes)
{
    std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (std::size_t at = all.find(MarkerPrefix); at != std::string_view::npos;
         at = all.find(MarkerPrefix, at + 1)) {
        std::size_t start = at + MarkerPrefix.size();
        std::size_t end = start;
        while (end < all.size() && end - start < MaxMarkerText && all[end] != '\0')
            ++end;
        // The prefix alone also appears in the scanning code's own data: a record starts
        // with a digit and ends with a terminator.
        if (end == start || end >= all.size() || all[end] != '\0' || all[start] < '0' || all[start] > '9')
            continue;
        return std::string(all.substr(start, end - start));
    }
    return std::nullopt;
}

int compactVersionNumber(const std::string& text)
{
    // Each of the four positions is one decimal place; a position that holds no digit
    // (the blank after a two-digit component, or the end of a short text) counts as 0,
    // so "1, 10, 0, 0" gives 1100.
    int number = 0;
    for (std::size_t position : { 0u, 3u, 6u, 9u }) {
        char c = position < text.size() ? text[position] : '0';
        number = number * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
    }
    return number;
}

std::optional<int> dottedVersionNumber(const std::string& text)
{
    // As "%d.%d.%d.%d" reads it: components that do not parse stay 0, but a component
    // too large for an int is a failure rather than an undefined conversion.
    long long parts[4] = { 0, 0, 0, 0 };
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != '.')
                break;
            ++at;
        }
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        std::size_t start = at;
        if (at < text.size() && (text[at] == '-' || text[at] == '+'))
            ++at;
        const char* first = text.data() + at;
        auto [next, error] = std::from_chars(first, text.data() + text.size(), parts[i]);
        if (error == std::errc::result_out_of_range)
            return std::nullopt;
        if (error != std::errc())
            break;
        if (text[start] == '-')
            parts[i] = -parts[i];
        if (parts[i] > INT_MAX || parts[i] < INT_MIN)
            return std::nullopt;
        at = static_cast<std::size_t>(next - text.data());
    }
    char joined[64];
    std::snprintf(joined, sizeof joined, "%lld%lld%lld%lld", parts[0], parts[1], parts[2], parts[3]);
    long long number = 0;
    std::string_view digits(joined);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    (void)end;
    if (error != std::errc() || number > INT_MAX || number < INT_MIN)
        return std::nullopt;
    return static_cast<int>(number);
}

int GetMyFileVersion(UiPort& ui, const std::string& path, int* number, std::string* text)
{
    if (!number || !text)
        return 0;
    VersionRecord record = loadRecord(path);
    if (record.kind == VersionRecord::Kind::None)
        systemError(ui, "GetFileVersionInfoSize");
    if (record.kind == VersionRecord::Kind::None || record.kind == VersionRecord::Kind::Unreadable)
        systemError(ui, "GetFileVersionInfo");

    std::optional<std::string> value;
    if (record.kind == VersionRecord::Kind::Marker)
        value = record.markerText;
    else if (record.kind == VersionRecord::Kind::Pe)
        value = queryVersionString(record.peBlock, "041104b0", "FileVersion");
    if (!value) {
        systemError(ui, "VerQueryValue");
        return 0;
    }
    *text = *value;
    *number = compactVersionNumber(*value);
    if (*number == 0) {
        systemError(ui, "get version");
        return 0;
    }
    return 1;
}

int GetFileVersionNumber(UiPort& ui, const std::string& path, int* number, std::string* text)
{
    if (!number || !text)
        return 0;
    VersionRecord record = loadRecord(path);
    if (record.kind == VersionRecord::Kind::None) {
        systemError(ui, "GetFileVersionInfoSize");
        text->clear();
        return 1;
    }
    if (record.kind == VersionRecord::Kind::Unreadable) {
        systemError(ui, "GetFileVersionInfo");
        return 0;
    }
    std::optional<std::string> value;
    if (record.kind == VersionRecord::Kind::Marker) {
        value = record.markerText;
    } else {
        auto translation = queryTranslation(record.peBlock);
        if (!translation) {
            systemError(ui, "VerQueryValue");
            return 0;
        }
        value = queryVersionString(
            record.peBlock, hex4(translation->language) + hex4(translation->codePage), "FileVersion");
    }
    if (!value) {
        systemError(ui, "VerQueryValue: FileVersion");
        return 0;
    }
    *text = *value;
    auto parsed = dottedVersionNumber(*value);
    if (!parsed || *parsed == 0) {
        systemError(ui, "get version");
        return 0;
    }
    *number = *parsed;
    return 1;
}

} // namespace kxra::app
