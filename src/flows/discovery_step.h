#pragma once

// Discovery as the programs run it before admission (and before kxra closes the unit):
// what discovery has to tell the person is shown through the port, and when it found no
// usable drive the process ends with -1.

#include "flows/flow_context.h"
#include "transport/discovery.h"

namespace kxra::flows {

// True when the program state names the drive and its route.
[[nodiscard]] bool RunDiscovery(FlowContext& ctx, transport::DriveDiscovery& discovery);

} // namespace kxra::flows
