#pragma once

// The sector images of the written FAT file system, built from its layout, and the
// reverse: the few boot-sector fields the FATs-only pass takes from the unit.

#include "format/fat/fat_layout.h"

#include <array>
#include <cstdint>

namespace kxra::format {

using FatSector = std::array<uint8_t, kFatSectorBytes>;

// Master boot record: a non-booting loader, the first partition entry, 55 AA.
FatSector fatMasterBootRecord(const FatLayout& layout);
// Boot sector of the file system (FAT12/16, or the first of FAT32's three).
FatSector fatBootSector(const FatLayout& layout);
// FAT32's FSInfo sector (free-cluster count and next free cluster unknown).
FatSector fatFsInfoSector();
// FAT32's third boot sector: zeros ending in 55 AA.
FatSector fatThirdBootSector();
// First sector of each FAT: the media entry and the end-of-chain entries.
FatSector fatFirstFatSector(const FatLayout& layout);
// First sector of the root directory: the volume entry when the label asks for one.
FatSector fatFirstRootSector(const FatLayout& layout);

// Reads type, reserved sectors, sectors per FAT, cluster size and root size from a boot
// sector found on the unit, into layout (whose fsStart and fsSectors are already set).
// kFatOk, or kFatBadBootSector when the fields are not a file system of that size.
[[nodiscard]] int parseFatBootSector(const FatSector& sector, FatLayout& layout);

} // namespace kxra::format
