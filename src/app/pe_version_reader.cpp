#include "app/pe_version_reader.h"

#include <algorithm>

namespace kxra::app {

namespace {

// UTF-16 as UTF-8; a surrogate without its partner becomes U+FFFD.
std::string utf8FromUtf16(const std::u16string& text)
{
    std::string out;
    auto put = [&out](char32_t c) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            put(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (high || low) {
            put(0xFFFD);
        } else {
            put(unit);
        }
    }
    return out;
}

// Little-endian reads that refuse to leave the span.
bool read16(std::span<const std::uint8_t> bytes, std::size_t offset, std::uint16_t& value)
{
    if (offset > bytes.size() || bytes.size() - offset < 2)
        return false;
    value = static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
    return true;
}

bool read32(std::span<const std::uint8_t> bytes, std::size_t offset, std::uint32_t& value)
{
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return false;
    value = static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8
        | static_cast<std::uint32_t>(bytes[offset + 2]) << 16
        | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
    return true;
}

constexpr std::uint16_t Pe32Magic = 0x10B;
constexpr std::uint16_t Pe32PlusMagic = 0x20B;
constexpr std::uint32_t ResourceDirectoryIndex = 2;
constexpr std::uint32_t RtVersion = 16;
constexpr std::uint32_t VsVersionInfoId = 1;
constexpr std::uint32_t HighBit = 0x80000000u;
constexpr std::size_t SectionHeaderSize = 40;
constexpr std::size_t MaxSections = 96; // the loader's own limit

struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t virtualSize;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
};

// Where an rva lies in the file: its offset and how many bytes of the section's raw
// data follow it there (clipped to the file).
struct Place {
    std::size_t offset;
    std::size_t available;
};
std::optional<Place> locate(const std::vector<Section>& sections, std::size_t fileSize, std::uint32_t rva)
{
    for (const auto& section : sections) {
        if (rva < section.virtualAddress)
            continue;
        std::uint64_t delta = rva - section.virtualAddress;
        if (delta >= std::max(section.virtualSize, section.rawSize) || delta >= section.rawSize)
            continue;
        std::uint64_t offset = std::uint64_t(section.rawOffset) + delta;
        if (offset >= fileSize)
            return std::nullopt;
        std::uint64_t available = std::min<std::uint64_t>(section.rawSize - delta, fileSize - offset);
        return Place { static_cast<std::size_t>(offset), static_cast<std::size_t>(available) };
    }
    return std::nullopt;
}

// The file offset of [rva, rva + length) when all of it is in the file.
std::optional<std::size_t> rvaToOffset(
    const std::vector<Section>& sections, std::size_t fileSize, std::uint32_t rva, std::uint32_t length)
{
    auto place = locate(sections, fileSize, rva);
    if (!place || place->available < length)
        return std::nullopt;
    return place->offset;
}

// One resource directory: the entry with this id (or the first entry when id is empty).
// Returns the entry's OffsetToData field.
std::optional<std::uint32_t> directoryEntry(
    std::span<const std::uint8_t> resources, std::uint32_t directory, std::optional<std::uint32_t> id)
{
    std::uint16_t named = 0, ids = 0;
    if (!read16(resources, std::size_t(directory) + 12, named)
        || !read16(resources, std::size_t(directory) + 14, ids))
        return std::nullopt;
    std::size_t count = std::size_t(named) + ids;
    std::optional<std::uint32_t> first;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t entry = std::size_t(directory) + 16 + i * 8;
        std::uint32_t name = 0, data = 0;
        if (!read32(resources, entry, name) || !read32(resources, entry + 4, data))
            break;
        if (!first)
            first = data;
        if (!id)
            return data;
        if (!(name & HighBit) && name == *id)
            return data;
    }
    if (id && *id != RtVersion)
        return first; // the name level: any entry will do
    return std::nullopt;
}

} // namespace

PeVersionResult readPeVersionBlock(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& block)
{
    block.clear();
    std::uint16_t mz = 0;
    std::uint32_t peOffset = 0, signature = 0;
    if (!read16(file, 0, mz) || mz != 0x5A4D || !read32(file, 0x3C, peOffset))
        return PeVersionResult::NoRecord;
    if (!read32(file, peOffset, signature) || signature != 0x00004550)
        return PeVersionResult::NoRecord;
    const std::size_t coff = std::size_t(peOffset) + 4;
    std::uint16_t sectionCount = 0, optionalSize = 0, magic = 0;
    if (!read16(file, coff + 2, sectionCount) || !read16(file, coff + 16, optionalSize))
        return PeVersionResult::NoRecord;
    const std::size_t optional = coff + 20;
    if (!read16(file, optional, magic))
        return PeVersionResult::NoRecord;
    std::size_t countField, directories;
    if (magic == Pe32Magic) {
        countField = 92;
        directories = 96;
    } else if (magic == Pe32PlusMagic) {
        countField = 108;
        directories = 112;
    } else {
        return PeVersionResult::NoRecord;
    }
    std::uint32_t directoryCount = 0, resourceRva = 0, resourceSize = 0;
    const std::size_t resourceEntry = directories + ResourceDirectoryIndex * 8;
    if (resourceEntry + 8 > optionalSize || !read32(file, optional + countField, directoryCount)
        || directoryCount <= ResourceDirectoryIndex || !read32(file, optional + resourceEntry, resourceRva)
        || !read32(file, optional + resourceEntry + 4, resourceSize) || resourceRva == 0 || resourceSize == 0)
        return PeVersionResult::NoRecord;

    std::vector<Section> sections;
    const std::size_t table = optional + optionalSize;
    for (std::size_t i = 0; i < std::min<std::size_t>(sectionCount, MaxSections); ++i) {
        std::size_t header = table + i * SectionHeaderSize;
        Section s {};
        if (!read32(file, header + 8, s.virtualSize) || !read32(file, header + 12, s.virtualAddress)
            || !read32(file, header + 16, s.rawSize) || !read32(file, header + 20, s.rawOffset))
            return PeVersionResult::NoRecord;
        sections.push_back(s);
    }

    // The resource tree, cut to the bytes the file holds for it.
    auto place = locate(sections, file.size(), resourceRva);
    if (!place)
        return PeVersionResult::NoRecord;
    auto resources = file.subspan(place->offset, std::min<std::size_t>(place->available, resourceSize));

    // Type level: RT_VERSION; name level: VS_VERSION_INFO (1) or the first; language: the first.
    auto type = directoryEntry(resources, 0, RtVersion);
    if (!type || !(*type & HighBit))
        return PeVersionResult::NoRecord;
    auto name = directoryEntry(resources, *type & ~HighBit, VsVersionInfoId);
    if (!name || !(*name & HighBit))
        return PeVersionResult::NoRecord;
    auto language = directoryEntry(resources, *name & ~HighBit, std::nullopt);
    if (!language || (*language & HighBit))
        return PeVersionResult::NoRecord;
    std::uint32_t dataRva = 0, dataSize = 0;
    if (!read32(resources, *language, dataRva) || !read32(resources, std::size_t(*language) + 4, dataSize))
        return PeVersionResult::NoRecord;
    auto data = rvaToOffset(sections, file.size(), dataRva, dataSize);
    if (!data || dataSize < 6)
        return PeVersionResult::Unreadable;
    block.assign(file.begin() + static_cast<std::ptrdiff_t>(*data),
        file.begin() + static_cast<std::ptrdiff_t>(*data + dataSize));
    return PeVersionResult::Found;
}

namespace {

// One node of a VS_VERSIONINFO tree: wLength, wValueLength, wType, UTF-16 key, padding,
// value, padding, children. Offsets are relative to the block, which starts 4-aligned.
struct Node {
    std::u16string key;
    std::size_t valueOffset = 0;
    std::size_t valueBytes = 0;
    bool textValue = false;
    std::size_t childrenOffset = 0;
    std::size_t end = 0;
};

std::size_t align4(std::size_t offset)
{
    return (offset + 3) & ~std::size_t(3);
}

std::optional<Node> parseNode(std::span<const std::uint8_t> block, std::size_t offset, std::size_t limit)
{
    std::uint16_t length = 0, valueLength = 0, type = 0;
    if (!read16(block, offset, length) || !read16(block, offset + 2, valueLength)
        || !read16(block, offset + 4, type))
        return std::nullopt;
    if (length < 6 || offset + length > limit)
        return std::nullopt;
    Node node;
    node.end = offset + length;
    std::size_t cursor = offset + 6;
    for (;;) {
        std::uint16_t unit = 0;
        if (cursor + 2 > node.end || !read16(block, cursor, unit))
            return std::nullopt;
        cursor += 2;
        if (unit == 0)
            break;
        node.key.push_back(static_cast<char16_t>(unit));
    }
    node.textValue = type == 1;
    node.valueOffset = std::min(align4(cursor), node.end);
    // Text values count UTF-16 units, binary values bytes; a value never leaves its node.
    std::size_t bytes = node.textValue ? std::size_t(valueLength) * 2 : valueLength;
    node.valueBytes = std::min(bytes, node.end - node.valueOffset);
    node.childrenOffset = std::min(align4(node.valueOffset + node.valueBytes), node.end);
    return node;
}

bool sameKey(const std::u16string& key, const std::string& wanted)
{
    if (key.size() != wanted.size())
        return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        char16_t a = key[i];
        char16_t b = static_cast<unsigned char>(wanted[i]);
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char16_t>(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char16_t>(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

std::optional<Node> findChild(std::span<const std::uint8_t> block, const Node& parent, const std::string& key)
{
    std::size_t offset = parent.childrenOffset;
    while (offset + 6 <= parent.end) {
        auto child = parseNode(block, offset, parent.end);
        if (!child)
            return std::nullopt;
        if (sameKey(child->key, key))
            return child;
        offset = align4(child->end); // child->end > offset, so this always moves on
    }
    return std::nullopt;
}

std::optional<Node> root(std::span<const std::uint8_t> block)
{
    auto node = parseNode(block, 0, block.size());
    if (!node || !sameKey(node->key, "VS_VERSION_INFO"))
        return std::nullopt;
    return node;
}

} // namespace

std::optional<std::string> queryVersionString(
    std::span<const std::uint8_t> block, const std::string& table, const std::string& name)
{
    auto top = root(block);
    if (!top)
        return std::nullopt;
    auto strings = findChild(block, *top, "StringFileInfo");
    if (!strings)
        return std::nullopt;
    auto language = findChild(block, *strings, table);
    if (!language)
        return std::nullopt;
    auto value = findChild(block, *language, name);
    if (!value)
        return std::nullopt;
    std::u16string text;
    for (std::size_t i = 0; i + 2 <= value->valueBytes; i += 2) {
        std::uint16_t unit = 0;
        read16(block, value->valueOffset + i, unit);
        if (unit == 0)
            break;
        text.push_back(static_cast<char16_t>(unit));
    }
    return utf8FromUtf16(text);
}

std::optional<Translation> queryTranslation(std::span<const std::uint8_t> block)
{
    auto top = root(block);
    if (!top)
        return std::nullopt;
    auto variables = findChild(block, *top, "VarFileInfo");
    if (!variables)
        return std::nullopt;
    auto translation = findChild(block, *variables, "Translation");
    if (!translation || translation->valueBytes < 4)
        return std::nullopt;
    Translation result;
    read16(block, translation->valueOffset, result.language);
    read16(block, translation->valueOffset + 2, result.codePage);
    return result;
}

} // namespace kxra::app
