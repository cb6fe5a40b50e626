#pragma once

#include "platform/device_bus.h"

#include <memory>

namespace kxra::platform {

// The machine's own devices, as the operating system shows them.
std::unique_ptr<DeviceBus> openSystemDeviceBus();

} // namespace kxra::platform
