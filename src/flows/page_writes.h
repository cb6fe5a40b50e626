#pragma once

// Page reads and writes of an operation that must know what the drive took. A reply
// lost on the way back looks like a failed command although the drive ran it, so a
// failed save is tried once more, and when that fails too the page is read back to
// tell whether the drive holds it after all.

#include "drive/config_page.h"
#include "flows/drive_ops.h"

namespace kxra::flows {

enum class PageWrite {
    Written, // the drive holds the page as given
    NotWritten, // the drive answers and holds something else
    Unknown, // the drive stopped answering: it may hold either
};

PageWrite savePageChecked(DriveOps& drive, unsigned page, const drive::ConfigPage& bytes);

// SDM_LoadPage, once more when the first read fails: 0 on success.
int loadPageRetried(DriveOps& drive, unsigned page, drive::ConfigPage& out);

// SDM_SavePage, once more when the first write fails: 0 on success.
int savePageRetried(DriveOps& drive, unsigned page, const drive::ConfigPage& bytes);

} // namespace kxra::flows
