#pragma once

// The configuration wipe of a full format: every page 0..15 zeroed, then pages 1..15
// initialised again, as a new drive before the administrator prepares it.

#include "drive/drive_context.h"

namespace kxra::drive {

// 0 wiped and re-initialised; the DevCheckPresent result; 1 a page could be neither
// written raw, reset, nor given its access code again (in that order of attempts);
// 2 the second zero write of a page failed; 3 initialising pages 1..15 failed.
// A failure leaves the pages wiped so far wiped.
[[nodiscard]] int DevResetUFD(DriveContext& context, const app::DeviceRef& device);

} // namespace kxra::drive
