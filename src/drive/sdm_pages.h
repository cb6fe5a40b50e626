#pragma once

// The page operations: whole 512-byte configuration pages read, written, initialised
// and reset on the drive, always with the page access code of the context. A field is
// changed by loading its page, changing it through its HAP view and saving the page.

#include "drive/config_page.h"
#include "drive/drive_context.h"

namespace kxra::drive {

// Results of the page operations (besides the DevCheckPresent codes passed up).
enum SdmPageResult : int {
    SdmPageOk = 0,
    SdmPageBadArgument = 1, // empty address or missing buffer (checked before the drive)
    SdmPageBadNumber = 2, // page 0 or above 15 (checked after the drive answered)
    SdmPageCommandFailed = 3,
};

// 0 and the page in *buffer; 1 empty address or null buffer; the DevCheckPresent result;
// 2 page out of 1..15; 3 the read failed. The buffer is cleared before the read.
[[nodiscard]] int SDM_LoadPage(
    DriveContext& context, const app::DeviceRef& device, int page, ConfigPage* buffer);

// 0 written; 1, the DevCheckPresent result, 2 and 3 as for loading.
[[nodiscard]] int SDM_SavePage(
    DriveContext& context, const app::DeviceRef& device, int page, const ConfigPage* buffer);

// Re-initialises pages first .. first + count - 1 (start then finish, page by page,
// stopping at the first failure). 0; 1 empty address or a negative count; the
// DevCheckPresent result; 2 a page of the range outside 1..15; 3 a command failed.
[[nodiscard]] int InitPages(DriveContext& context, const app::DeviceRef& device, int firstPage, int count);

// Resets one page (its data cleared, its code back to the drive's; it must be initialised
// again before use). 0; 1 empty address; 2 page out of 1..15; 3 the command failed.
[[nodiscard]] int ClearPage(DriveContext& context, const app::DeviceRef& device, int page);

} // namespace kxra::drive
