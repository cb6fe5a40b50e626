#include "app/elf_version_section.h"
#include "app/file_version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kxra::app {
namespace {

void putLe(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A minimal 64-bit ELF file: header, the section names, one section with content, and
// the section table (null section, names, the content section).
std::vector<std::uint8_t> elfWith(const std::string& sectionName, const std::string& content)
{
    const std::string names = std::string("\0.shstrtab\0", 11) + sectionName + '\0';
    const std::size_t namesAt = 64;
    const std::size_t contentAt = namesAt + names.size();
    const std::size_t tableAt = contentAt + content.size();
    std::vector<std::uint8_t> file(tableAt + 3 * 64, 0);
    const std::uint8_t ident[] = { 0x7f, 'E', 'L', 'F', 2, 1, 1 };
    std::memcpy(file.data(), ident, sizeof ident);
    putLe(file, 0x28, tableAt, 8);
    putLe(file, 0x3A, 64, 2);
    putLe(file, 0x3C, 3, 2);
    putLe(file, 0x3E, 1, 2);
    std::memcpy(file.data() + namesAt, names.data(), names.size());
    std::memcpy(file.data() + contentAt, content.data(), content.size());
    auto section
        = [&](std::size_t index, std::uint32_t name, std::uint32_t type, std::size_t at, std::size_t size) {
              const std::size_t base = tableAt + index * 64;
              putLe(file, base + 0, name, 4);
              putLe(file, base + 4, type, 4);
              putLe(file, base + 24, at, 8);
              putLe(file, base + 32, size, 8);
          };
    section(1, 1, 3, namesAt, names.size()); // SHT_STRTAB
    section(2, 11, 1, contentAt, content.size()); // SHT_PROGBITS
    return file;
}

const std::string kMarker = std::string("KXRA-FILEVERSION=1, 8, 0, 8\0", 28);

TEST(ElfVersionSection, FoundInThisVeryProgramWithoutScanningIt)
{
    std::ifstream self("/proc/self/exe", std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(self)), {});
    const auto section = readElfVersionSection(bytes);
    ASSERT_TRUE(section.has_value()) << "the version marker is not in a section of its own";
    EXPECT_EQ(findVersionMarker(std::span<const std::uint8_t>(
                  reinterpret_cast<const std::uint8_t*>(section->data()), section->size())),
        "1, 8, 0, 8");
}

TEST(ElfVersionSection, ReadsTheSectionByName)
{
    EXPECT_EQ(readElfVersionSection(elfWith(kVersionSectionName, kMarker)), kMarker);
    EXPECT_EQ(readElfVersionSection(elfWith(".kxra_versions", kMarker)), std::nullopt);
    EXPECT_EQ(readElfVersionSection(elfWith(".rodata", kMarker)), std::nullopt);
}

TEST(ElfVersionSection, MalformedFilesGiveNothing)
{
    const auto good = elfWith(kVersionSectionName, kMarker);
    // Every truncation, including one inside the section table and one inside the content.
    for (std::size_t size = 0; size < good.size(); ++size)
        EXPECT_EQ(readElfVersionSection(std::span(good.data(), size)), std::nullopt) << size;

    struct Case {
        const char* what;
        std::size_t at;
        std::uint64_t value;
        std::size_t width;
    };
    const std::size_t table = good.size() - 3 * 64;
    const Case cases[] = {
        { "32-bit class", 4, 1, 1 },
        { "big-endian data", 5, 2, 1 },
        { "table beyond the file", 0x28, 0xffffffffffffff00ull, 8 },
        { "other entry size", 0x3A, 40, 2 },
        { "no sections", 0x3C, 0, 2 },
        { "names index past the table", 0x3E, 3, 2 },
        { "names beyond the file", table + 64 + 24, 0xfffffffffffffff0ull, 8 },
        { "huge names", table + 64 + 32, 1ull << 40, 8 },
        { "name offset past the names", table + 128, 1000, 4 },
        { "content beyond the file", table + 128 + 24, good.size(), 8 },
        { "content size overflowing", table + 128 + 32, 0xffffffffffffffffull, 8 },
        { "content without bytes in the file", table + 128 + 4, 8, 4 },
    };
    for (const Case& c : cases) {
        auto bad = good;
        putLe(bad, c.at, c.value, c.width);
        EXPECT_EQ(readElfVersionSection(bad), std::nullopt) << c.what;
    }
}

} // namespace
} // namespace kxra::app
