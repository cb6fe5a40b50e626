#pragma once

// The FAT writer on a unit of the drive: the unit's block device opened for exclusive
// use, sectors carried by READ(10)/WRITE(10) through the route.
//
// On Linux, locking a unit's volume means unmounting its file systems (through the
// desktop's disk service; a bus that cannot answers -ENOSYS and the exclusive open
// decides) and then opening its whole-disk node exclusively, which the kernel refuses
// while anything else holds or mounts it.

#include "app/device_ref.h"
#include "format/fat/fat_sector_sink.h"
#include "format/fat/fat_writer.h"
#include "transport/command_layer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kxra::format {

enum FormatVolumeResult : int {
    kVolumeOk = 0,
    kVolumeBadArguments = 1, // no address, or a route that carries no sectors (HID)
    kVolumeOpenFailed = 2,
    kVolumeLockFailed = 3, // cannot be locked or dismounted
    kVolumeUnlockFailed = 4,
};

// Unmounts the unit's file systems and opens it exclusively: 0 with `volume` held; 2 the unit cannot be
// opened; 3 it stays busy (mounted, or held elsewhere after 5 tries 400 ms apart).
[[nodiscard]] int OpenLockedVolume(
    transport::CommandLayer& commands, const std::string& unitNode, transport::Volume& volume);

// A FatSectorSink on a held volume: at most 64 sectors per transfer, through one buffer
// of that size. Its capacity is the size the device tree reports for the unit.
class VolumeSectorSink : public FatSectorSink {
public:
    VolumeSectorSink(transport::CommandLayer& commands, transport::Volume& volume);
    [[nodiscard]] int writeSectors(uint32_t lba, uint32_t count, const uint8_t* data) override;
    [[nodiscard]] int readSectors(uint32_t lba, uint32_t count, uint8_t* data) override;
    uint64_t capacitySectors() override;

private:
    transport::CommandLayer& m_commands;
    transport::Volume& m_volume;
    std::vector<uint8_t> m_buffer;
};

// WriteFatVolume over the route of `device` (its DevPath names the unit):
// 0; 1 no address or a route without sector transfers (HID, and the routes that do not
// exist here); 2 the unit cannot be opened; 3 it cannot be locked or dismounted; 4 it
// cannot be unlocked afterwards; kFatBadUnitSize when the unit does not have the sectors
// the request covers (checked by reading its last sector before anything is written);
// any other value is the failed transfer's result, passed up.
[[nodiscard]] int WriteFatVolume(transport::CommandLayer& commands, const app::DeviceRef& device,
    const FatVolumeRequest& request, int* outFatType);

} // namespace kxra::format
