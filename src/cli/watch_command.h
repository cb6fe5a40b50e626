#pragma once

// `kxra unlock --watch` and `--daemon`: unlock, then watch the open user unit like
// the password tool's monitor and close it on the session's lock, logout, sleep or a
// termination signal. Reports go to standard error; the exit code is 0 once watching
// began, whatever ended it.

#include "cli/drive_session.h"
#include "cli/kxra.h"

#include <ostream>

namespace kxra::cli {

int unlockAndWatch(DriveSession& session, KxraEnvironment& environment, std::ostream& err, bool background);

// `kxra remove`: the safe removal of the admitted drive, a running monitor asked to end first.
int removeSafely(DriveSession& session, std::ostream& err);

// Asks the monitor that holds "KXRAAES_M2" (a process of this user: `kxra unlock
// --watch` or the password tool after an unlock) to close its unit and end, and waits
// until it let go; says so on err. Nothing when no monitor runs.
void endRunningMonitor(platform::NamedMutexes& mutexes, std::ostream& err);

// The file the background monitor records its pid in: kxra-watch.pid in the user's
// runtime folder ($XDG_RUNTIME_DIR).
std::string watchPidFile(platform::SpecialFolders& folders);

} // namespace kxra::cli
