#pragma once

#include "platform/device_bus.h"

#include <memory>

namespace kxra::vdrive {

// The bus the programs use: the machine's real devices, and beside them the drives
// of the virtual bus when (and only when) KXRA_VBUS names its folder.
std::unique_ptr<platform::DeviceBus> makeSystemDeviceBus();

} // namespace kxra::vdrive
