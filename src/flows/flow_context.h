#pragma once

// What every flow works with: the drive library (through its context), the program
// state admission fills, the person (through the UI port) and the platform services.

#include "app/program_state.h"
#include "app/ui_port.h"
#include "drive/drive_context.h"
#include "platform/platform.h"

namespace kxra::flows {

struct FlowContext {
    drive::DriveContext& drive;
    app::ProgramState& state;
    app::UiPort& ui;
    platform::Platform& platform;
};

} // namespace kxra::flows
