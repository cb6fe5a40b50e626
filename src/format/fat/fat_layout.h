#pragma once

// The FAT file system written onto a unit of the drive when an area is reset: where
// every structure lies and what every boot-sector field holds, computed from the unit
// size alone so that it can be checked without a drive.

#include <array>
#include <cstdint>
#include <string_view>

namespace kxra::format {

inline constexpr uint32_t kFatSectorBytes = 512;
// The partition starts here when the unit gets a partition table.
inline constexpr uint32_t kFatPartitionStart = 32;
// Units of this size or more get FAT32 (2 GiB).
inline constexpr uint32_t kFat32MinUnitSectors = 4'194'304;
// Units below this size get FAT12.
inline constexpr uint32_t kFat16MinUnitSectors = 32'680;

enum class FatType : uint8_t { Fat12 = 12, Fat16 = 16, Fat32 = 32 };

// Results of the FAT writer (0 is success). Sector-transfer failures of the sink are
// passed up unchanged beside these.
enum FatResult : int {
    kFatOk = 0,
    kFatBadArguments = 1, // unknown part flags or a missing output
    kFatBadUnitSize = 5, // 0, too small for the structures, beyond FAT or beyond the unit
    kFatBadBootSector = 6, // FATs-only pass: the boot sector on the unit is not ours to trust
};

// Part flags of WriteFatVolume.
inline constexpr unsigned kFatPartTable = 0x1;
inline constexpr unsigned kFatPartBootSector = 0x2;
inline constexpr unsigned kFatPartFats = 0x4;
inline constexpr unsigned kFatPartRoot = 0x8;
inline constexpr unsigned kFatPartAll = 0xF;

struct FatLayoutRequest {
    uint32_t unitSectors = 0;
    bool partitionTable = true;
    std::string_view label; // the caller's text; cut to 11 and upper-cased here
    uint32_t volumeSerial = 0; // see fatVolumeSerialFromTime
};

// Every field of the written file system. Sector numbers are relative to the first
// sector of the unit.
struct FatLayout {
    FatType type = FatType::Fat12;
    uint32_t unitSectors = 0;
    bool partitionTable = false;
    uint32_t fsStart = 0; // boot sector of the file system
    uint32_t fsSectors = 0; // sectors the file system covers

    // Geometry
    uint16_t sectorsPerTrack = 32;
    uint16_t heads = 2;
    uint32_t cylinders = 0;

    // First partition entry (bytes 446..461 of the master boot record)
    uint8_t partitionType = 0;
    std::array<uint8_t, 3> chsStart {}; // head, sector | cylinder bits 8-9, cylinder low
    std::array<uint8_t, 3> chsEnd {};

    // Boot sector
    uint8_t sectorsPerCluster = 1;
    uint16_t reservedSectors = 0;
    uint8_t fatCount = 2;
    uint16_t rootEntries = 0; // 0 for FAT32
    uint16_t totalSectors16 = 0;
    uint32_t totalSectors32 = 0;
    uint8_t media = 0xF8;
    uint32_t sectorsPerFat = 0;
    uint32_t hiddenSectors = 0;
    uint32_t volumeSerial = 0;
    std::array<char, 11> bootLabel {}; // space padded
    bool rootLabelEntry = false; // the root directory carries bootLabel as its first entry

    uint32_t rootSectors = 0; // FAT12/16: the root directory; FAT32: the root cluster
    uint32_t clusterCount = 0;

    uint32_t fatStart() const { return fsStart + reservedSectors; }
    uint32_t rootStart() const { return fatStart() + fatCount * sectorsPerFat; }
    uint32_t dataStart() const { return type == FatType::Fat32 ? rootStart() : rootStart() + rootSectors; }
    int fatBits() const { return static_cast<int>(type); }
};

// Computes the layout; kFatOk, or kFatBadUnitSize with out untouched.
[[nodiscard]] int computeFatLayout(const FatLayoutRequest& request, FatLayout& out);

// The label as it goes into the boot sector and root directory: cut to 11 characters,
// upper-cased (ASCII), padded with spaces.
std::array<char, 11> fatBootLabel(std::string_view label);

// Whether the label gets a volume entry in the root directory ("" and "UNKNOW_X" do not).
bool fatLabelMakesRootEntry(std::string_view label);

// The four serial bytes: each r * 255 / 32767 for successive draws r (0..32767) of a
// generator seeded with the current time in seconds.
uint32_t fatVolumeSerialFromTime(uint32_t seconds);

} // namespace kxra::format
