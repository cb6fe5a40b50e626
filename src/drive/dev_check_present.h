#pragma once

#include "drive/drive_context.h"

namespace kxra::drive {

// Does the drive still answer on its route? The precondition of every drive
// operation. 0 answers; 255 not answering; 31 unknown route.
//   DriveLetter: an inquiry must show the secure drive's mark ("REZE1234" or "PMAP");
//                one more try after 10 ms.
//   Aspi:        one inquiry (the route does not exist here, so it never answers).
//   Hid, VendorDriver: no command; the drive answers once discovery found one.
[[nodiscard]] int DevCheckPresent(DriveContext& context, const app::DeviceRef& device);

} // namespace kxra::drive
