#pragma once

// What one pass-through exchange means for the command layer.

#include "platform/device_bus.h"

#include <cstddef>

namespace kxra::transport {

// Result of the drive-letter route for one exchange:
//   2        the unit could not be opened
//   0        GOOD
//   -status  the drive answered with a non-GOOD SCSI status (CHECK CONDITION -> -2);
//            sense data reporting an error with a GOOD status byte counts as CHECK CONDITION
//   platformError(errno)  the exchange did not complete: ioctl error, host or driver
//            failure (ETIMEDOUT for a time-out, ENODEV for a vanished device, EIO
//            otherwise), an impossible residue, or an Out transfer the drive did not
//            take whole (platform_error.h: a range of its own).
// An In transfer shorter than asked is not an error: the unreceived tail stays zero,
// as short standard replies (a 36-byte INQUIRY) are normal.
[[nodiscard]] int classifyScsiOutcome(
    const platform::ScsiOutcome& outcome, platform::DataDirection direction, std::size_t dataLength);

// The sense key of fixed (70h/71h) or descriptor (72h/73h) sense data; -1 when the
// bytes written hold no valid sense.
int senseKey(const platform::ScsiOutcome& outcome);

} // namespace kxra::transport
