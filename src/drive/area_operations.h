#pragma once

// Operations on the drive's areas: the area table, the write protection of an area,
// the private (user) area's state and closing it. Area 0 is the private area (the
// user unit, logical unit 0), area 1 the management area (logical unit 1).

#include "drive/drive_context.h"

#include <cstdint>

namespace kxra::drive {

inline constexpr std::uint8_t kPrivateArea = 0;
inline constexpr std::uint8_t kManagementArea = 1;
inline constexpr std::uint8_t kHandledAreaKind = 2; // the entry kind of the areas this tool handles
inline constexpr std::uint8_t kMaxAreaIndex = 8;

// Sizes in 512-byte sectors of a two-area drive. Outs cleared first.
// 0; the DevCheckPresent result; 2 table unreadable; 3 not exactly two areas; 4 an entry
// of another kind.
[[nodiscard]] int DevGetAreaInfo(DriveContext& context, const app::DeviceRef& device,
    std::uint32_t& totalSectors, std::uint32_t& area1Sectors, std::uint32_t& area0Sectors);

// Sets or clears the write protection (attribute bit 0) of an area. Nothing is sent when
// the bit already has the asked value; unprotecting clears every attribute bit.
// 0; 1 area index above 8; the DevCheckPresent result; 2 table unreadable, empty or above
// 8 areas; 3 no such area; 4 the attribute command failed.
[[nodiscard]] int DevPAWriteProtect(
    DriveContext& context, const app::DeviceRef& device, unsigned areaIndex, bool protect);

// Write protection of the management area, mirrored in page 3 byte 6 (saved only when
// the mirror changes). 0; 2 page 3 unreadable; 3 DevPAWriteProtect failed; 4 page 3 not saved.
[[nodiscard]] int SDM_LockPublic(DriveContext& context, const app::DeviceRef& device, bool protect);

// Closes the private area when it is password-protected. 0 closed or nothing to close;
// the DevCheckPresent result; 2 status unreadable; 3 close failed; 4 the close got no answer.
[[nodiscard]] int SDM_ClosePrivate(DriveContext& context, const app::DeviceRef& device);

// Outs cleared first: open = the private area is open (visible); protectionWord = its
// protection word (0 without a password). 0; the DevCheckPresent result; 2 status
// unreadable; 3 the area does not exist.
[[nodiscard]] int DevGetPrivateState(
    DriveContext& context, const app::DeviceRef& device, bool& open, std::uint32_t& protectionWord);

} // namespace kxra::drive
