#include "drive/sdm_format_drive.h"

#include "drive/area_operations.h"
#include "format/fat/fat_layout.h"
#include "format/fat/fat_writer.h"
#include "format/format_prepare.h"
#include "format/format_run.h"
#include "format/format_volume.h"

#include <array>

namespace kxra::drive {

namespace {

using transport::CommandLayer;

// The logical unit behind an address: the unit index the InfoBlock reports (byte 385),
// bounded by the drive's highest index (byte 204). -1 when the query fails.
int lunOf(CommandLayer& commands, const app::DeviceRef& device)
{
    transport::InfoBlock info {};
    if (commands.CmdReadInfoBlock(device, info) != 0)
        return -1;
    if (info.unitIndexBound() < info.unitIndex())
        return -1;
    return info.unitIndex();
}

void testUnitReady(CommandLayer& commands, const app::DeviceRef& device, int times)
{
    std::array<std::uint8_t, 18> sense {};
    for (int i = 0; i < times; ++i)
        (void)commands.CmdTestUnitReady(device, sense);
}

void refresh(CommandLayer& commands, const std::string& unit, int times)
{
    for (int i = 0; i < times; ++i)
        format::RefreshDriveLetter(commands, unit);
}

// What makes the system read the unit again after it was written, per route.
void rereadUnit(CommandLayer& commands, const app::DeviceRef& device, const std::string& unit)
{
    platform::Clock& clock = commands.clock();
    switch (device.bHid) {
    case app::AccessPath::DriveLetter:
        testUnitReady(commands, device, 3);
        refresh(commands, unit, 1);
        break;
    case app::AccessPath::Aspi:
        refresh(commands, unit, 3);
        testUnitReady(commands, device, 4);
        clock.sleepMs(1000);
        break;
    case app::AccessPath::VendorDriver:
        // The volume-information check that follows on Windows has no twin here.
        (void)commands.CmdLunRefresh(device, 0);
        clock.sleepMs(100);
        testUnitReady(commands, device, 2);
        refresh(commands, unit, 3);
        testUnitReady(commands, device, 2);
        clock.sleepMs(100);
        break;
    case app::AccessPath::Hid:
        break;
    }
}

} // namespace

int SDM_FormatDrive(DriveContext& context, const format::FormatHost& host, const app::DeviceRef& device,
    std::string_view label, int bDevLun)
{
    if (!device.knownRoute())
        return SdmUnknownPath;
    if (device.bHid == app::AccessPath::Hid || device.DevPath[0] == 0 || (bDevLun != 0 && bDevLun != 1))
        return SdmFormatBadArgument;
    CommandLayer& commands = context.commands;
    platform::Clock& clock = context.clock;
    // The unit's "drive letter": its whole-disk node.
    const std::string unit = device.path();

    if (int rc = format::FormatPrepare(commands, context.state, host, unit); rc != 0)
        return rc;

    const int lun = lunOf(commands, device);
    if (lun < 0)
        return SdmFormatLunQueryFailed;
    if (lun != bDevLun)
        return SdmFormatOtherLun;
    // What the system's program will format for the unit (on Windows its drive letter)
    // must lie on this unit: a letter of another unit is refused before anything is written.
    if (host.program->checkTarget(commands.bus(), unit) != 0)
        return SdmFormatOtherLun;

    uint32_t total = 0, area1 = 0, area0 = 0;
    if (DevGetAreaInfo(context, device, total, area1, area0) != 0)
        return SdmFormatAreaInfoFailed;
    const uint32_t sectors = bDevLun == 0 ? area0 : area1;

    if (device.bHid == app::AccessPath::VendorDriver) {
        refresh(commands, unit, 2);
        testUnitReady(commands, device, 2);
        clock.sleepMs(1000);
    }

    format::FatVolumeRequest request;
    request.firstSector = 0;
    request.sizeSectors = sectors;
    request.partFlags = format::kFatPartAll;
    request.label = label;
    request.volumeSerial = format::fatVolumeSerialFromTime(static_cast<uint32_t>(clock.wallTime()));
    int fatType = 0;
    if (format::WriteFatVolume(commands, device, request, &fatType) != 0)
        return SdmFormatWriteFailed;

    rereadUnit(commands, device, unit);

    transport::InfoBlock info {};
    if (commands.CmdReadInfoBlock(device, info, true) != 0 || !info.hasSignature()
        || (info.formatKind() != 0x11 && info.formatKind() != 0x20))
        return SdmFormatInfoBlockBad;
    const bool slowLink = info.formatKind() == 0x11;

    format::FormatRunRequest run;
    run.fat32 = sectors >= format::kFat32MinUnitSectors;
    run.fatType = fatType;
    run.unitNode = unit;
    run.label = label;
    run.sizeSectors = sectors;
    run.slowLink = slowLink;
    if (format::RunFormatCom(commands, context.state, host, run) != 0)
        return SdmFormatProgramFailed;

    clock.sleepMs(100);
    format::CloseDriveWindows(unit);
    return SdmFormatOk;
}

} // namespace kxra::drive
