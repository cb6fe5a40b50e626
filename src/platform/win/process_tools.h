#pragma once

// Asking another process to end, the Windows way: a close request to its top-level
// windows (the monitor's hidden window closes the user unit first, then ends), and only
// for a process without any window the end by force, as SIGTERM ends a process that
// does not handle it.

#include <windows.h>

namespace kxra::platform::win {

// The exit code of a process ended by force here: 128 + SIGTERM's number, as on Linux.
inline constexpr UINT kEndedByForceExitCode = 143;

// True when the request reached the process (a window took it, or it was ended).
bool askProcessToEnd(DWORD processId);

// True when the process runs as the same user as this one.
bool runsAsThisUser(DWORD processId);

} // namespace kxra::platform::win
