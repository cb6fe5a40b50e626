#include "flows/monitor/safe_removal.h"

#include "app/host_utilities.h"
#include "flows/control_ids.h"
#include "flows/flow_messages.h"
#include "platform/log.h"
#include "strings/message_ids.h"
#include "transport/usb_identity.h"

namespace kxra::flows {

SafeRemovalOutcome OnSafeRemoval(FlowContext& ctx, DriveOps& drive, transport::UsbIdentity& identity,
    const std::function<void()>& endOtherMonitor)
{
    auto& ui = ctx.ui;
    auto& platform = ctx.platform;
    if (drive.checkDriveIdentity(ui, false) != 1)
        return SafeRemovalOutcome::NotChecked;
    const std::string caption = ui.controlText(control::RemoveSafely);
    ui.setControlText(control::RemoveSafely, formatText(strings::msg::RemovingStatus));
    if (endOtherMonitor)
        endOtherMonitor();

    bool removed = false;
    for (int attempt = 1; attempt <= kEjectTries; ++attempt) {
        app::CloseAntivirus(platform.processes, platform.windows, platform.clock);
        const int rc = identity.RequestDriveEject(ctx.state.UsbDrive.usbDevNode());
        if (rc == 0) {
            removed = true;
            break;
        }
        KXRA_LOG() << "safe removal: try" << attempt << "refused with" << rc;
        if (attempt < kEjectTries)
            platform.clock.sleepMs(kEjectPauseMs);
    }
    ui.setControlText(control::RemoveSafely, caption);
    if (!removed) {
        ui.showMessage(app::UiMessage { strings::msg::RemovalFailed, {}, {}, {}, app::MessageIcon::None });
        return SafeRemovalOutcome::Failed;
    }
    ui.showMessage(app::UiMessage { strings::msg::SafelyRemoved, {}, {}, {}, app::MessageIcon::None });
    return SafeRemovalOutcome::Removed;
}

} // namespace kxra::flows
