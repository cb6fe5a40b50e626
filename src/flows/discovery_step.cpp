#include "flows/discovery_step.h"

namespace kxra::flows {

bool RunDiscovery(FlowContext& ctx, transport::DriveDiscovery& discovery)
{
    std::vector<app::UiMessage> messages;
    const int result = discovery.DiscoverDrive(&messages);
    for (const auto& message : messages)
        ctx.ui.showMessage(message);
    if (result == 0)
        return true;
    ctx.ui.endProcess(-1);
    return false;
}

} // namespace kxra::flows
