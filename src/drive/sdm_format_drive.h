#pragma once

// Formatting one unit of the drive: a complete FAT file system written straight onto
// its sectors through the route, then the system's own format program (mkfs.fat) over
// its partition.

#include "app/device_ref.h"
#include "drive/drive_context.h"
#include "format/format_host.h"

#include <string_view>

namespace kxra::drive {

enum SdmFormatResult : int {
    SdmFormatOk = 0,
    SdmFormatBadArgument = 1, // also the HID route, bDevLun not 0 or 1, OsClass 0
    SdmFormatLunQueryFailed = 3,
    SdmFormatOtherLun = 4, // the address belongs to the other logical unit
    SdmFormatAreaInfoFailed = 7,
    SdmFormatProgramFailed = 10,
    SdmFormatInfoBlockBad = 13, // unreadable, no "PhIsOn" at 196, or byte 245 not 11h/20h
    SdmFormatWriteFailed = 15,
    SdmFormatNoSystemFolder = 17,
    SdmFormatNoProgram = 18,
    SdmFormatCannotLock = 30,
};

// device: the route and the address of the unit to format (DriveLetter: its whole-disk
// node). bDevLun: 0 the user unit (area 0), 1 the management unit (area 1). The unit
// size is the area's size in the area table, and only if the unit really has that many
// sectors is anything written.
[[nodiscard]] int SDM_FormatDrive(DriveContext& context, const format::FormatHost& host,
    const app::DeviceRef& device, std::string_view label, int bDevLun);

} // namespace kxra::drive
