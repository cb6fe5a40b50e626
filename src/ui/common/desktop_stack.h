#pragma once

// The desktop program's drive stack: the one Qt port its windows share and the drive
// stack over it. main() builds it before anything else runs; the start-up boxes have no
// owner (no window exists yet), the tray's neither, and the password dialog makes
// itself the port's window.

#include "flows/drive_stack.h"
#include "ui/common/qt_ui_port.h"

namespace kxra::ui {

struct DesktopStack {
    explicit DesktopStack(platform::Platform& platform, const flows::DriveStackOptions& options = {})
        : stack(platform, port, options)
    {
    }
    DesktopStack(const DesktopStack&) = delete;
    DesktopStack& operator=(const DesktopStack&) = delete;

    QtUiPort port { nullptr };
    flows::DriveStack stack;
};

} // namespace kxra::ui
