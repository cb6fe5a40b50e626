#include "app/elf_version_section.h"

#include <array>
#include <cstring>
#include <vector>

namespace kxra::app {

namespace {

constexpr std::size_t kHeaderSize = 64; // Elf64_Ehdr
constexpr std::size_t kSectionHeaderSize = 64; // Elf64_Shdr
constexpr std::uint64_t kMaxNamesSize = 1u << 20;
constexpr std::uint64_t kMaxSectionSize = 4096;

std::uint64_t readLe(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
    return value;
}

struct Section {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

constexpr std::uint32_t kSectionNoBits = 8; // SHT_NOBITS: no bytes in the file

std::optional<Section> sectionHeader(const ReadAt& readAt, std::uint64_t tableOffset, std::uint64_t index)
{
    std::array<std::uint8_t, kSectionHeaderSize> raw {};
    if (!readAt(tableOffset + index * kSectionHeaderSize, raw))
        return std::nullopt;
    Section s;
    s.name = static_cast<std::uint32_t>(readLe(raw, 0, 4));
    s.type = static_cast<std::uint32_t>(readLe(raw, 4, 4));
    s.offset = readLe(raw, 24, 8);
    s.size = readLe(raw, 32, 8);
    return s;
}

} // namespace

std::optional<std::string> readElfVersionSection(const ReadAt& readAt)
{
    std::array<std::uint8_t, kHeaderSize> header {};
    if (!readAt(0, header))
        return std::nullopt;
    // ELF magic, 64-bit class, little-endian data.
    if (header[0] != 0x7f || header[1] != 'E' || header[2] != 'L' || header[3] != 'F' || header[4] != 2
        || header[5] != 1)
        return std::nullopt;
    const std::uint64_t tableOffset = readLe(header, 0x28, 8); // e_shoff
    const std::uint64_t entrySize = readLe(header, 0x3A, 2); // e_shentsize
    const std::uint64_t count = readLe(header, 0x3C, 2); // e_shnum (0: none, or an extended count)
    const std::uint64_t namesIndex = readLe(header, 0x3E, 2); // e_shstrndx
    if (tableOffset == 0 || entrySize != kSectionHeaderSize || count == 0 || namesIndex >= count)
        return std::nullopt;

    const auto names = sectionHeader(readAt, tableOffset, namesIndex);
    if (!names || names->type == kSectionNoBits || names->size == 0 || names->size > kMaxNamesSize)
        return std::nullopt;
    std::vector<std::uint8_t> nameBytes(static_cast<std::size_t>(names->size));
    if (!readAt(names->offset, nameBytes))
        return std::nullopt;
    const std::size_t wantedLength = std::strlen(kVersionSectionName);

    for (std::uint64_t i = 1; i < count; ++i) {
        const auto section = sectionHeader(readAt, tableOffset, i);
        if (!section)
            return std::nullopt;
        if (section->name >= nameBytes.size() || nameBytes.size() - section->name < wantedLength + 1)
            continue;
        if (std::memcmp(nameBytes.data() + section->name, kVersionSectionName, wantedLength + 1) != 0)
            continue;
        if (section->type == kSectionNoBits || section->size == 0 || section->size > kMaxSectionSize)
            return std::nullopt;
        std::string bytes(static_cast<std::size_t>(section->size), '\0');
        if (!readAt(section->offset,
                std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size())))
            return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

std::optional<std::string> readElfVersionSection(std::span<const std::uint8_t> file)
{
    return readElfVersionSection([file](std::uint64_t offset, std::span<std::uint8_t> out) {
        if (offset > file.size() || file.size() - offset < out.size())
            return false;
        std::memcpy(out.data(), file.data() + offset, out.size());
        return true;
    });
}

} // namespace kxra::app
