#pragma once

// Builds a small PE32 image in memory with one .rsrc section that holds a version
// resource, so that the reader is tested against bytes the test controls.

#include <cstdint>
#include <string>
#include <vector>

namespace kxra::test {

struct PeFixtureOptions {
    std::string table = "041104b0"; // the StringFileInfo block's language and code page
    std::string fileVersion = "1, 8, 0, 8";
    std::uint16_t language = 0x0411; // first entry of VarFileInfo\Translation
    std::uint16_t codePage = 0x04b0;
    bool withTranslation = true;
    bool pe32Plus = false;
};

// Offsets of fields a test may want to break.
struct PeFixture {
    std::vector<std::uint8_t> bytes;
    std::size_t peOffsetField = 0x3C;
    std::size_t sectionRawOffsetField = 0;
    std::size_t resourceRvaField = 0;
    std::size_t dataEntryRvaField = 0;
    std::size_t dataEntrySizeField = 0;
    std::size_t blockOffset = 0; // file offset of VS_VERSIONINFO
};

inline void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v)
{
    if (b.size() < at + 2)
        b.resize(at + 2);
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    put16(b, at, static_cast<std::uint16_t>(v));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

inline void pad4(std::vector<std::uint8_t>& b)
{
    while (b.size() % 4)
        b.push_back(0);
}

// One VS_VERSIONINFO node: wLength, wValueLength, wType, key, padding, value, children.
inline std::vector<std::uint8_t> versionNode(const std::string& key, std::uint16_t type,
    const std::vector<std::uint8_t>& value, std::uint16_t valueLength,
    const std::vector<std::vector<std::uint8_t>>& children = {})
{
    std::vector<std::uint8_t> out(6, 0);
    for (char c : key) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(0);
    pad4(out);
    out.insert(out.end(), value.begin(), value.end());
    for (const auto& child : children) {
        pad4(out);
        out.insert(out.end(), child.begin(), child.end());
    }
    put16(out, 0, static_cast<std::uint16_t>(out.size()));
    put16(out, 2, valueLength);
    put16(out, 4, type);
    return out;
}

inline std::vector<std::uint8_t> utf16z(const std::string& text)
{
    std::vector<std::uint8_t> out;
    for (char c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

inline std::vector<std::uint8_t> versionBlock(const PeFixtureOptions& o)
{
    std::vector<std::uint8_t> fixed(52, 0);
    put32(fixed, 0, 0xFEEF04BD); // VS_FIXEDFILEINFO signature
    put32(fixed, 4, 0x00010000);
    auto text = utf16z(o.fileVersion);
    auto fileVersion = versionNode("FileVersion", 1, text, static_cast<std::uint16_t>(text.size() / 2));
    auto productName = versionNode("ProductName", 1, utf16z("Probe"), 6);
    auto table = versionNode(o.table, 1, {}, 0, { productName, fileVersion });
    auto strings = versionNode("StringFileInfo", 1, {}, 0, { table });
    std::vector<std::vector<std::uint8_t>> rootChildren { strings };
    if (o.withTranslation) {
        std::vector<std::uint8_t> pair(4, 0);
        put16(pair, 0, o.language);
        put16(pair, 2, o.codePage);
        auto translation = versionNode("Translation", 0, pair, 4);
        rootChildren.push_back(versionNode("VarFileInfo", 1, {}, 0, { translation }));
    }
    return versionNode("VS_VERSION_INFO", 0, fixed, 52, rootChildren);
}

inline PeFixture buildPe(const PeFixtureOptions& o = {})
{
    PeFixture f;
    auto& b = f.bytes;
    constexpr std::uint32_t peOffset = 0x40;
    constexpr std::uint32_t sectionRva = 0x1000;
    constexpr std::uint32_t rawOffset = 0x200;
    b.assign(rawOffset, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3C, peOffset);
    put32(b, peOffset, 0x00004550); // "PE\0\0"
    const std::size_t coff = peOffset + 4;
    const std::uint16_t optionalSize = o.pe32Plus ? 240 : 224;
    put16(b, coff, o.pe32Plus ? 0x8664 : 0x014C);
    put16(b, coff + 2, 1); // one section
    put16(b, coff + 16, optionalSize);
    put16(b, coff + 18, 0x0102);
    const std::size_t optional = coff + 20;
    put16(b, optional, o.pe32Plus ? 0x20B : 0x10B);
    const std::size_t countField = o.pe32Plus ? 108 : 92;
    const std::size_t directories = o.pe32Plus ? 112 : 96;
    put32(b, optional + countField, 16);
    f.resourceRvaField = optional + directories + 2 * 8;
    const std::size_t section = optional + optionalSize;
    f.sectionRawOffsetField = section + 20;

    // The resource tree: type 16 -> name 1 -> language 0x0411 -> data entry -> block.
    std::vector<std::uint8_t> r(0x58, 0);
    put16(r, 0x00 + 14, 1);
    put32(r, 0x10, 16);
    put32(r, 0x14, 0x80000000u | 0x18);
    put16(r, 0x18 + 14, 1);
    put32(r, 0x28, 1);
    put32(r, 0x2C, 0x80000000u | 0x30);
    put16(r, 0x30 + 14, 1);
    put32(r, 0x40, 0x0411);
    put32(r, 0x44, 0x48);
    auto block = versionBlock(o);
    put32(r, 0x48, sectionRva + 0x58);
    put32(r, 0x4C, static_cast<std::uint32_t>(block.size()));
    r.insert(r.end(), block.begin(), block.end());
    const auto resourceSize = static_cast<std::uint32_t>(r.size());
    while (r.size() % 0x200)
        r.push_back(0);

    put32(b, f.resourceRvaField, sectionRva);
    put32(b, f.resourceRvaField + 4, resourceSize);
    const char name[8] = { '.', 'r', 's', 'r', 'c', 0, 0, 0 };
    for (int i = 0; i < 8; ++i)
        b[section + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(name[i]);
    put32(b, section + 8, resourceSize);
    put32(b, section + 12, sectionRva);
    put32(b, section + 16, static_cast<std::uint32_t>(r.size()));
    put32(b, section + 20, rawOffset);
    put32(b, section + 36, 0x40000040);

    f.dataEntryRvaField = rawOffset + 0x48;
    f.dataEntrySizeField = rawOffset + 0x4C;
    f.blockOffset = rawOffset + 0x58;
    b.insert(b.end(), r.begin(), r.end());
    return f;
}

} // namespace kxra::test
