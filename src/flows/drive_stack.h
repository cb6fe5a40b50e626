#pragma once

// The one assembly of everything between a program and the attached drive, built from
// the platform and the program's UI port in the one order the parts depend on:
//
//   program state      the process-wide record, the host already classified (the format
//                      program runs only for a classified host)
//   model table        app/models.h, the build's constant, read by discovery and admission
//   settings           the page access block ("pageaccess") and the session's host side
//                      ("session") from the user's settings
//   command layer      over the platform's device bus and clock, with the trace (if any)
//   drive context      the command layer, the clock, the state and the two settings
//   identity           the USB identity lookup and safe removal over the device bus
//   discovery          the route choice over the command layer, the state and the identity
//   drive operations   over the drive context, with the process control that starts the
//                      format program (the user unit's reset)
//   flow context       what every flow works with
//
// VADEVODO.exe (password dialog and tray), kxra and the test harnesses build this and
// nothing else; they add only what is theirs (the dialog's facts, a drive that fails
// on purpose in a test).

#include "app/program_state.h"
#include "app/ui_port.h"
#include "drive/drive_context.h"
#include "flows/flow_context.h"
#include "flows/library_drive_ops.h"
#include "platform/platform.h"
#include "transport/command_layer.h"
#include "transport/discovery.h"
#include "transport/usb_identity.h"

#include <string>
#include <vector>

namespace kxra::transport {
class CommandTrace;
}

namespace kxra::flows {

struct DriveStackOptions {
    transport::CommandTrace* trace = nullptr; // KXRA_TRACE's file; nullptr: no trace
    std::string programName; // the state's ProgramName; empty keeps the password tool's
    // Where the format program is started from; nullptr: the platform's process control.
    // The tests start the real mkfs.fat on a virtual unit while the rest of their
    // platform is scripted.
    platform::ProcessControl* formatProcesses = nullptr;
};

struct DriveStack {
    DriveStack(platform::Platform& platform, app::UiPort& ui, const DriveStackOptions& options = {});
    DriveStack(const DriveStack&) = delete;
    DriveStack& operator=(const DriveStack&) = delete;

    platform::Platform& platform;
    app::UiPort& ui;
    app::ProgramState state;
    transport::CommandLayer commands;
    drive::DriveContext drive;
    transport::UsbIdentity identity;
    transport::DriveDiscovery discovery;
    LibraryDriveOps ops;
    FlowContext context;

    // One line per part: the services it was wired with, named as the platform's or the
    // stack's own. Two programs whose stacks were assembled alike give the same lines.
    std::vector<std::string> wiring() const;
};

} // namespace kxra::flows
