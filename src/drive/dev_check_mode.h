#pragma once

// Which layout and mode is the drive in? Admission asks for selector 7 with
// demand-protected set: a two-area drive whose private area is password-protected and
// whose management area is not.

#include "drive/drive_context.h"

namespace kxra::drive {

namespace check_mode {
inline constexpr int OneAreaOpen = 3; // one area, area 0 not protected
inline constexpr int TwoAreas = 7; // two areas, area 1 not protected
inline constexpr int OneAreaProtected = 8; // one area, area 0 protected
inline constexpr int TwoAreasCdRom = 21; // two areas, the management unit a CD-ROM
inline constexpr int OneAreaOpenAlt = 255; // as 3
} // namespace check_mode

// `device` addresses the user unit (logical unit 0), `lun1Path` the management unit
// (logical unit 1; an empty block when it is not known). outFlag = 1 when the drive is in
// the asked mode, 0 when not (result 0 in both cases). blLow: the HID route runs at full
// speed (with OsClass 3 two discarding table reads go first).
// Errors: 2 selector refused; the DevCheckPresent result; 3 area table unreadable or
// empty; 4 block 8 unreadable or not block 8; 5 block 8 not valid; 6 LUN query of unit 0
// failed; 7 status of area 0 unreadable; 8 LUN query of unit 1 failed (selector 7);
// 9 status of area 1 unreadable; 10 LUN query of unit 1 failed (selector 21).
//
// On the pass-through route the units are checked as drive letters are elsewhere: a
// unit is "a removable drive" when the device tree lists it as a unit of a USB device,
// "a CD-ROM drive" when its inquiry reports peripheral type 5; its logical-unit number is
// read from its information block (byte 385, bounded by byte 204).
[[nodiscard]] int DevCheckMode(DriveContext& context, const app::DeviceRef& device,
    const app::DevPathBlock& lun1Path, int selector, bool demandProtected, int& outFlag, bool blLow);

// The logical-unit index of the unit at `device` from its information block. 0 and the
// index; 2 the block unreadable; 3 the index exceeds the unit's highest index.
[[nodiscard]] int GetLunIndex(DriveContext& context, const app::DeviceRef& device, std::uint8_t& lun);

} // namespace kxra::drive
