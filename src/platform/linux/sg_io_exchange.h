#pragma once

// One SCSI command through the SG_IO ioctl on an open block-device descriptor.

#include "platform/device_bus.h"

namespace kxra::platform::linux_impl {

ScsiOutcome sgIoExchange(int fd, std::span<const std::uint8_t> cdb, DataDirection direction,
    std::span<std::uint8_t> data, unsigned timeoutMs);

// Opens the whole-disk node O_RDONLY | O_NONBLOCK (no ENOMEDIUM on an empty unit, no EROFS
// on a write-protected one), sends, closes.
ScsiOutcome sgIoOnNode(const std::string& node, std::span<const std::uint8_t> cdb, DataDirection direction,
    std::span<std::uint8_t> data, unsigned timeoutMs);

} // namespace kxra::platform::linux_impl
