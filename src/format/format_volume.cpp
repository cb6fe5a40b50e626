#include "format/format_volume.h"

#include "transport/platform_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

namespace kxra::format {

int OpenLockedVolume(
    transport::CommandLayer& commands, const std::string& unitNode, transport::Volume& volume)
{
    // 0, -ENOSYS (a bus without a disk service) or a refusal: the exclusive open decides.
    (void)commands.bus().unmountUnit(unitNode);
    int error = 0;
    volume = commands.OpenVolume(unitNode, &error);
    if (!volume.valid()) {
        if (error != transport::platformError(EBUSY))
            return kVolumeOpenFailed;
        if (commands.LockVolume(volume) != 0)
            return kVolumeLockFailed;
    }
    // Dismounted: the file systems were unmounted before, and the kernel grants the
    // exclusive open of a block device only while nothing mounts it. (A virtual unit's
    // mount point is a plain folder that stays listed; its exclusive hold is the lock.)
    return kVolumeOk;
}

VolumeSectorSink::VolumeSectorSink(transport::CommandLayer& commands, transport::Volume& volume)
    : m_commands(commands)
    , m_volume(volume)
    , m_buffer(size_t(kFatMaxTransferSectors) * kFatSectorBytes, 0)
{
}

int VolumeSectorSink::writeSectors(uint32_t lba, uint32_t count, const uint8_t* data)
{
    if (data == nullptr || count == 0 || count > kFatMaxTransferSectors)
        return kVolumeBadArguments;
    const size_t bytes = size_t(count) * kFatSectorBytes;
    std::memcpy(m_buffer.data(), data, bytes);
    return m_commands.CmdReadWrite10(m_volume, true, lba, count, std::span(m_buffer.data(), bytes));
}

int VolumeSectorSink::readSectors(uint32_t lba, uint32_t count, uint8_t* data)
{
    if (data == nullptr || count == 0 || count > kFatMaxTransferSectors)
        return kVolumeBadArguments;
    const size_t bytes = size_t(count) * kFatSectorBytes;
    const int rc = m_commands.CmdReadWrite10(m_volume, false, lba, count, std::span(m_buffer.data(), bytes));
    if (rc == 0)
        std::memcpy(data, m_buffer.data(), bytes);
    return rc;
}

uint64_t VolumeSectorSink::capacitySectors()
{
    for (const platform::BlockUnitEntry& unit : m_commands.bus().blockUnits())
        if (unit.devNode == m_volume.node())
            return unit.sectors;
    return 0;
}

int WriteFatVolume(transport::CommandLayer& commands, const app::DeviceRef& device,
    const FatVolumeRequest& request, int* outFatType)
{
    if (device.bHid != app::AccessPath::DriveLetter || device.DevPath[0] == 0)
        return kVolumeBadArguments;
    transport::Volume volume;
    if (int rc = OpenLockedVolume(commands, device.path(), volume); rc != kVolumeOk)
        return rc;

    VolumeSectorSink sink(commands, volume);
    int result = kFatOk;
    // The unit must really have the sectors the caller's size claims: a file system is
    // never written that reaches past the unit's end, whatever the area table says.
    if (request.sizeSectors != 0) {
        const uint64_t last = uint64_t(request.firstSector) + request.sizeSectors - 1;
        std::array<uint8_t, kFatSectorBytes> probe {};
        if (last > 0xFFFF'FFFFull || sink.readSectors(static_cast<uint32_t>(last), 1, probe.data()) != 0)
            result = kFatBadUnitSize;
    }
    if (result == kFatOk)
        result = WriteFatVolume(sink, request, outFatType);

    if (commands.UnlockVolume(volume) != 0 && result == kFatOk)
        result = kVolumeUnlockFailed;
    commands.CloseVolume(volume);
    return result;
}

} // namespace kxra::format
