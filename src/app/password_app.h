#pragma once

// The start of the program before any window: the run mode from the name it was
// started by, the 600 ms pause, the single instance per mode (lock files), and the
// relocation: a program that does not run from its per-user instance folder
// (<data home>/KXRA/PL<compact version>/) copies itself there, starts the copy and
// ends; only the copy goes on to show its dialog.

#include "app/program_state.h"
#include "app/ui_port.h"
#include "platform/platform.h"

#include <string>

namespace kxra::app {

struct StartupRequest {
    std::string argv0; // the name the program was started by
    std::string ownPath; // the running executable; empty when it could not be read
};

enum class StartupOutcome {
    RunPasswordDialog, // the relocated copy in the password mode
    RunTrayDialog, // the relocated copy in the resident mode
    Ended, // another instance runs, a message was shown, or the copy was started
};

struct StartupResult {
    StartupOutcome outcome = StartupOutcome::Ended;
    std::string startedCopy; // the copy started by a launcher
};

// Fills RunMode, ProgramName, InstanceMutex, WorkFolder and InstanceFolder.
StartupResult RunStartup(
    ProgramState& state, platform::Platform& platform, UiPort& ui, const StartupRequest& request);

} // namespace kxra::app
