#pragma once

// Resetting one area of the drive to the state the administrator prepared: its data is
// destroyed by the drive, it carries the temporary password, and its unit is formatted.

#include "app/device_ref.h"
#include "drive/drive_context.h"
#include "format/format_host.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kxra::drive {

// "XZQGuestHoldKey" and a zero byte: the password an area carries while it is reset.
inline constexpr std::array<std::uint8_t, 16> kTemporaryAreaPassword
    = { 'X', 'Z', 'Q', 'G', 'u', 'e', 's', 't', 'H', 'o', 'l', 'd', 'K', 'e', 'y', 0 };

enum DevResetResult : int {
    DevResetOk = 0,
    DevResetBadArgument = 1, // bDevLun not 0 or 1
    DevResetTableFailed = 2, // unreadable, no areas or more than 8
    DevResetWrongKind = 3, // the area's entry is missing or not of kind 2
    DevResetStatusFailed = 4,
    DevResetGuardFailed = 5, // guarding an unguarded area with the temporary password
    DevResetManageOpenFailed = 6,
    DevResetUserOpenFailed = 7,
    DevResetUserStateWrong = 8,
    DevResetFormatFailed = 9,
    DevResetCloseFailed = 10,
};

// device: the route and the user unit's address; every command goes through it. The
// unit formatted is the drive's unit with logical-unit number bDevLun (found beside the
// addressed one in the device tree). label: at most 11 characters are used; nothing
// means 11 spaces. DevCheckPresent's code passes up unchanged.
[[nodiscard]] int DevResetDrive(DriveContext& context, const format::FormatHost& host,
    const app::DeviceRef& device, int bDevLun, std::optional<std::string_view> label);

} // namespace kxra::drive
