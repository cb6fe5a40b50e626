#pragma once

// After the unlock the program turns into the hidden monitor of the user unit: the
// flows' unit monitor on the platform's event loop (its window "QVX7-PKDmonitor"
// receives the session, power and device broadcasts), with an AUTORUN.INF that breaks
// the unit's rule told in a topmost box.

#include "flows/drive_stack.h"
#include "transport/discovery.h"
#include "ui/win/win_ui_port.h"

namespace kxra::ui::win {

// Runs until the monitor ends; the process's exit code.
int runUnitMonitor(flows::DriveStack& stack, WinUiPort& port);

} // namespace kxra::ui::win
