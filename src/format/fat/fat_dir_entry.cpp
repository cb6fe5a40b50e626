#include "format/fat/fat_dir_entry.h"

#include <algorithm>
#include <cstring>

namespace kxra::format {

namespace {

void put16(FatRawEntry& e, std::size_t at, uint32_t v)
{
    e[at] = static_cast<uint8_t>(v);
    e[at + 1] = static_cast<uint8_t>(v >> 8);
}

uint32_t get16(const FatRawEntry& e, std::size_t at)
{
    return e[at] | (uint32_t(e[at + 1]) << 8);
}

// Where the 13 units of a long-name piece lie: 5 at byte 1, 6 at byte 14, 2 at byte 28.
constexpr std::array<std::size_t, kFatLongNamePieceUnits> kUnitOffsets
    = { 1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30 };

FatDateTime clamped(const FatDateTime& t)
{
    if (t.year < 1980)
        return FatDateTime {};
    if (t.year > 2107)
        return FatDateTime { 2107, 12, 31, 23, 59, 58 };
    return t;
}

} // namespace

uint16_t fatDateField(const FatDateTime& time)
{
    const FatDateTime t = clamped(time);
    return static_cast<uint16_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
}

uint16_t fatTimeField(const FatDateTime& time)
{
    const FatDateTime t = clamped(time);
    return static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
}

FatDateTime fatDateTimeOf(uint16_t date, uint16_t time)
{
    FatDateTime t { 1980 + (date >> 9), (date >> 5) & 0xF, date & 0x1F, time >> 11, (time >> 5) & 0x3F,
        (time & 0x1F) * 2 };
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 || t.second > 59)
        return FatDateTime {};
    return t;
}

FatRawEntry encodeShortEntry(const FatShortEntry& s)
{
    FatRawEntry e {};
    std::memcpy(e.data(), s.name.data(), s.name.size());
    if (e[0] == kFatErased)
        e[0] = kFatEscapedE5;
    e[11] = s.attributes;
    e[12] = s.caseFlags;
    e[13] = static_cast<uint8_t>(s.created.second % 2 ? 100 : 0); // tenths of the odd second, in 10 ms
    put16(e, 14, fatTimeField(s.created));
    put16(e, 16, fatDateField(s.created));
    put16(e, 18, fatDateField(s.modified)); // last access: the day of the last write
    put16(e, 20, s.firstCluster >> 16);
    put16(e, 22, fatTimeField(s.modified));
    put16(e, 24, fatDateField(s.modified));
    put16(e, 26, s.firstCluster & 0xFFFF);
    put16(e, 28, s.size & 0xFFFF);
    put16(e, 30, s.size >> 16);
    return e;
}

FatShortEntry decodeShortEntry(const FatRawEntry& e)
{
    FatShortEntry s;
    std::memcpy(s.name.data(), e.data(), s.name.size());
    if (static_cast<uint8_t>(s.name[0]) == kFatEscapedE5)
        s.name[0] = static_cast<char>(kFatErased);
    s.attributes = e[11];
    s.caseFlags = e[12];
    s.created = fatDateTimeOf(static_cast<uint16_t>(get16(e, 16)), static_cast<uint16_t>(get16(e, 14)));
    s.firstCluster = (get16(e, 20) << 16) | get16(e, 26);
    s.modified = fatDateTimeOf(static_cast<uint16_t>(get16(e, 24)), static_cast<uint16_t>(get16(e, 22)));
    s.size = get16(e, 28) | (get16(e, 30) << 16);
    return s;
}

uint8_t fatShortNameChecksum(const std::array<char, 11>& name)
{
    uint8_t sum = 0;
    for (char c : name)
        sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<uint8_t>(c));
    return sum;
}

std::size_t fatLongNamePieces(std::size_t units)
{
    return (units + kFatLongNamePieceUnits - 1) / kFatLongNamePieceUnits;
}

FatRawEntry encodeLongNamePiece(std::u16string_view name, std::size_t index, uint8_t checksum)
{
    FatRawEntry e {};
    const bool last = index == fatLongNamePieces(name.size());
    e[0] = static_cast<uint8_t>(index | (last ? 0x40 : 0));
    e[11] = kFatLongNamePiece;
    e[13] = checksum;
    const std::size_t first = (index - 1) * kFatLongNamePieceUnits;
    for (std::size_t i = 0; i < kFatLongNamePieceUnits; ++i) {
        // The name, one terminating 0 when it ends inside the piece, then FFFF padding.
        const std::size_t at = first + i;
        const uint32_t unit = at < name.size() ? name[at] : at == name.size() ? 0 : 0xFFFF;
        put16(e, kUnitOffsets[i], unit);
    }
    return e;
}

FatLongNamePiece decodeLongNamePiece(const FatRawEntry& e)
{
    FatLongNamePiece p;
    p.index = e[0] & 0x3F;
    p.last = (e[0] & 0x40) != 0;
    p.checksum = e[13];
    for (std::size_t i = 0; i < kFatLongNamePieceUnits; ++i)
        p.units[i] = static_cast<char16_t>(get16(e, kUnitOffsets[i]));
    return p;
}

} // namespace kxra::format
