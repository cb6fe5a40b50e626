#pragma once

// The 32-byte entries of a FAT directory: the short entry that names a file or folder
// and holds its cluster, size, attributes and times, and the long-name pieces that come
// before it (13 UTF-16 units each, last piece first).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kxra::format {

inline constexpr std::size_t kFatEntryBytes = 32;
using FatRawEntry = std::array<uint8_t, kFatEntryBytes>;

// Attribute bits of a short entry; all four low bits together mark a long-name piece.
inline constexpr uint8_t kFatReadOnly = 0x01;
inline constexpr uint8_t kFatHidden = 0x02;
inline constexpr uint8_t kFatSystem = 0x04;
inline constexpr uint8_t kFatVolumeLabel = 0x08;
inline constexpr uint8_t kFatFolder = 0x10;
inline constexpr uint8_t kFatArchive = 0x20;
inline constexpr uint8_t kFatLongNamePiece = 0x0F;

// First name byte: the end of the directory, an erased entry; 0x05 stands for a
// name whose first byte really is 0xE5.
inline constexpr uint8_t kFatEndOfDirectory = 0x00;
inline constexpr uint8_t kFatErased = 0xE5;
inline constexpr uint8_t kFatEscapedE5 = 0x05;

// Byte 12 of a short entry: the base name or the extension is shown in lower case.
inline constexpr uint8_t kFatLowerBase = 0x08;
inline constexpr uint8_t kFatLowerExtension = 0x10;

inline constexpr std::size_t kFatLongNamePieceUnits = 13;
inline constexpr std::size_t kFatMaxLongNameUnits = 255;
// A folder holds at most this many entries (2 MiB).
inline constexpr std::size_t kFatMaxFolderEntries = 65'536;

// Local calendar time as a directory entry keeps it: 1980..2107, seconds in steps of two.
struct FatDateTime {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const FatDateTime&) const = default;
};

// Clamped into what an entry can hold (before 1980: its first instant; after 2107: its last).
uint16_t fatDateField(const FatDateTime& t);
uint16_t fatTimeField(const FatDateTime& t);
// Out-of-range fields (a month 13, a second 62) read as 1980-01-01 00:00:00.
FatDateTime fatDateTimeOf(uint16_t date, uint16_t time);

struct FatShortEntry {
    std::array<char, 11> name {}; // 8 + 3 bytes, space padded, 0x05 already turned into 0xE5
    uint8_t attributes = 0;
    uint8_t caseFlags = 0; // kFatLowerBase, kFatLowerExtension
    uint32_t firstCluster = 0;
    uint32_t size = 0;
    FatDateTime modified;
    FatDateTime created;
};

FatRawEntry encodeShortEntry(const FatShortEntry& entry);
FatShortEntry decodeShortEntry(const FatRawEntry& raw);

// The checksum of a short name that every long-name piece before it carries.
uint8_t fatShortNameChecksum(const std::array<char, 11>& name);

// Long-name piece number `index` (1 for the first 13 units of the name) of a name of
// `name.size()` UTF-16 units; the piece with the highest number carries the last flag.
FatRawEntry encodeLongNamePiece(std::u16string_view name, std::size_t index, uint8_t checksum);
// The count of pieces a name of that many UTF-16 units takes.
std::size_t fatLongNamePieces(std::size_t units);

struct FatLongNamePiece {
    std::size_t index = 0; // 1-based
    bool last = false;
    uint8_t checksum = 0;
    std::array<char16_t, kFatLongNamePieceUnits> units {};
};
FatLongNamePiece decodeLongNamePiece(const FatRawEntry& raw);

} // namespace kxra::format
