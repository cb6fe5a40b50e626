#pragma once

// Repairs configuration pages the drive cannot hand out because they were never
// initialised (a wiped page left all zero), so that admission finds every page.

#include "drive/drive_context.h"

namespace kxra::drive {

// Pages 1..15 except 5: a page that does not load twice (200 ms after page 1, 10 ms after
// the others) and reads raw as all zero is initialised again (page 4 together with page 5).
// Pages that load, and unloadable pages with content, are left alone.
// 0 (reinitialised = some page was initialised); 2 a raw read failed; 3 initialising a
// page failed; 4 initialising pages 4 and 5 failed.
[[nodiscard]] int DevCheckInit(DriveContext& context, const app::DeviceRef& device, bool& reinitialised);

} // namespace kxra::drive
