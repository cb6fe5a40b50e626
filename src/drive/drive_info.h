#pragma once

// What the drive says about itself: its USB ids and the form of its identification.

#include "drive/drive_context.h"

#include <cstdint>

namespace kxra::drive {

// The USB vendor and product ids (outs cleared first). HID route: the attributes of the
// HID node (failure 17); the other routes: bytes 8..11 of the information block (failure
// 16). 31 an unknown route. No presence check: the answer itself proves presence.
[[nodiscard]] int DevGetVidPid(
    DriveContext& context, const app::DeviceRef& device, std::uint16_t& vendorId, std::uint16_t& productId);

// The identification form of the drive's version block: 1 (bytes 50..53 zero and "1.0" at
// 0..2) or 2 (four spaces at 50..53, "REZE1234" at 54..61). form is 0 unless the result
// is 0. 2 block unreadable; 3 the mark is not "REZE1234"; 4 bytes 50..53 neither zero nor
// spaces; 5 form 1 without "1.0".
[[nodiscard]] int DevGetIdForm(DriveContext& context, const app::DeviceRef& device, int& form);

} // namespace kxra::drive
