#pragma once

// The steps around formatting that keep the desktop out of the way, and the check that
// a unit can be formatted at all. On Linux the "drive letter" of a unit is its
// whole-disk node (its address on the SCSI route).

#include "app/program_state.h"
#include "format/format_host.h"
#include "transport/command_layer.h"

#include <string>

namespace kxra::format {

enum FormatPrepareResult : int {
    kPrepareOk = 0,
    kPrepareUnsupportedOs = 1, // OsClass 0
    kPrepareNoSystemFolder = 17, // the folder that holds the program cannot be obtained
    kPrepareNoFormatProgram = 18,
    kPrepareCannotLock = 30,
};

// Closes the windows that show the unit, waits 1 s, checks OsClass 1..4, finds the
// system's format program (17 when the folder that holds it cannot be obtained), and
// (OsClass 3 and 4, with a unit) proves that the unit can be locked: its volumes
// unmounted or dismounted and the unit held exclusively, then released again. unitNode
// may be empty (no unit to check).
[[nodiscard]] int FormatPrepare(transport::CommandLayer& commands, const app::ProgramState& state,
    const FormatHost& host, const std::string& unitNode);

// File-manager windows showing the unit: the desktop's file managers close or follow a
// volume that goes away by themselves, so there is nothing to close here.
void CloseDriveWindows(const std::string& unitNode);

// Makes the system read the unit again: the kernel re-reads its partition table (a bus
// that cannot answers -ENOSYS, which is fine) and udev settles; then 20 ms.
void RefreshDriveLetter(transport::CommandLayer& commands, const std::string& unitNode);

// The removal applets of Windows 2000 have no Linux twin: nothing to end.
void EndRemovalApplets();

} // namespace kxra::format
