#pragma once

// The route a vendor command takes and the address on that route: the program
// state's own types, used unchanged by every command.

#include "app/device_ref.h"
#include "platform/device_bus.h"

namespace kxra::transport {

using app::AccessPath;
using app::DeviceRef;
using app::DevPathBlock;
using app::DevPathSize;
using DataDirection = platform::DataDirection;

} // namespace kxra::transport
