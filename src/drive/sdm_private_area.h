#pragma once

// Opening the private area (area 0, the user unit) with its password, and changing that
// password. Both check first that the drive answers (DevCheckPresent's code passes up),
// then any failure of the secured command is 2.

#include <cstdint>
#include <span>

#include "app/device_ref.h"
#include "drive/drive_context.h"

namespace kxra::drive {

enum SdmPrivateResult : int {
    SdmPrivateOk = 0,
    SdmPrivateFailed = 2, // refused or failed, a password that is not exactly 16 bytes included
};

// 0 area 0 opened; 2 refused or failed (also a password not 16 bytes); DevCheckPresent's code.
[[nodiscard]] int SDM_OpenPrivate(
    DriveContext& context, const app::DeviceRef& device, std::span<const std::uint8_t> password16);

// 0 changed; 2 refused or failed (also a password not 16 bytes); DevCheckPresent's code.
[[nodiscard]] int SDM_ChangePrivateAreaPassword(DriveContext& context, const app::DeviceRef& device,
    std::span<const std::uint8_t> oldPassword16, std::span<const std::uint8_t> newPassword16);

} // namespace kxra::drive
