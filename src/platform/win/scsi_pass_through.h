#pragma once

// One SCSI command through IOCTL_SCSI_PASS_THROUGH_DIRECT on an open disk or volume
// handle, reported in the platform's outcome record.

#include "platform/device_bus.h"

#include <windows.h>

namespace kxra::platform::win {

ScsiOutcome passThrough(HANDLE unit, std::span<const std::uint8_t> cdb, DataDirection direction,
    std::span<std::uint8_t> data, unsigned timeoutMs);

// Opens a unit's node for pass-through (read and write access, shared): the handle, or
// nothing with *error set to the errno.
HANDLE openForPassThrough(const std::string& node, int* error);

} // namespace kxra::platform::win
