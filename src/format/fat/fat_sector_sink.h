#pragma once

// Where the FAT writer puts its sectors: a unit of the drive (READ(10)/WRITE(10) through
// the route) or an image file. Sectors are 512 bytes.

#include <cstdint>

namespace kxra::format {

class FatSectorSink {
public:
    virtual ~FatSectorSink() = default;
    // Writes count sectors (1..64) from data at lba; 0, or the transfer's non-zero result.
    [[nodiscard]] virtual int writeSectors(uint32_t lba, uint32_t count, const uint8_t* data) = 0;
    // Reads count sectors (1..64) at lba into data; 0, or the transfer's non-zero result.
    [[nodiscard]] virtual int readSectors(uint32_t lba, uint32_t count, uint8_t* data) = 0;
    // The unit's own sector count (what the unit reports), or 0 when it cannot tell.
    virtual uint64_t capacitySectors() = 0;
};

} // namespace kxra::format
