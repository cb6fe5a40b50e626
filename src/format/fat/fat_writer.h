#pragma once

// Writes a complete FAT file system (partition table, boot sectors, both FATs, root
// directory) onto a unit, in transfers of at most 64 sectors and with memory that does
// not grow with the unit.

#include "format/fat/fat_layout.h"
#include "format/fat/fat_sector_sink.h"

#include <cstdint>
#include <string_view>

namespace kxra::format {

inline constexpr uint32_t kFatMaxTransferSectors = 64;

struct FatVolumeRequest {
    uint32_t firstSector = 0; // where the unit begins on the sink
    uint32_t sizeSectors = 0; // the unit size
    unsigned partFlags = kFatPartAll;
    std::string_view label;
    uint32_t volumeSerial = 0; // fatVolumeSerialFromTime(now) in the product
};

// 0 written; kFatBadArguments for part flags outside 0..15; kFatBadUnitSize for a size
// of 0, one too small for the structures or one reaching past the sink's capacity;
// kFatBadBootSector when only FATs and root are asked for and the unit's boot sector
// cannot be used; any other value is the sink's failed transfer, passed up unchanged.
// outFatType (may be null) receives 12, 16 or 32 once the type is known.
[[nodiscard]] int WriteFatVolume(FatSectorSink& sink, const FatVolumeRequest& request, int* outFatType);

} // namespace kxra::format
