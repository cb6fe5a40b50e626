#pragma once

// Remove safely (button 1190): the drive's identity checked, a running monitor of an
// earlier unlock asked to end first (it closes the unit it watches), then the drive
// unmounted and powered off through the desktop's disk service, up to five tries
// three seconds apart. The person sees only the outcome: msg::SafelyRemoved or msg::RemovalFailed.

#include "flows/drive_ops.h"
#include "flows/flow_context.h"

#include <functional>

namespace kxra::transport {
class UsbIdentity;
}

namespace kxra::flows {

enum class SafeRemovalOutcome {
    NotChecked, // the identity check failed (after its message); nothing was done
    Removed, // msg::SafelyRemoved shown; the caller ends the process with 0
    Failed, // msg::RemovalFailed shown after five refusals
};

inline constexpr int kEjectTries = 5;
inline constexpr unsigned kEjectPauseMs = 3000;

// endOtherMonitor: asks a monitor of another process to end and waits for it.
SafeRemovalOutcome OnSafeRemoval(FlowContext& ctx, DriveOps& drive, transport::UsbIdentity& identity,
    const std::function<void()>& endOtherMonitor);

} // namespace kxra::flows
