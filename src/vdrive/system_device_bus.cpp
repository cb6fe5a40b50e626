#include "vdrive/system_device_bus.h"

#include "platform/system_device_bus.h"
#include "vdrive/virtual_bus.h"

namespace kxra::vdrive {

std::unique_ptr<platform::DeviceBus> makeSystemDeviceBus()
{
    return std::make_unique<CombinedDeviceBus>(
        platform::openSystemDeviceBus(), makeVirtualBusFromEnvironment());
}

} // namespace kxra::vdrive
