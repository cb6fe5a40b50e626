#include "vdrive/system_device_bus.h"

#include "platform/linux/linux_device_bus.h"
#include "vdrive/virtual_bus.h"

namespace kxra::vdrive {

std::unique_ptr<platform::DeviceBus> makeSystemDeviceBus()
{
    return std::make_unique<CombinedDeviceBus>(
        std::make_unique<platform::LinuxDeviceBus>(), makeVirtualBusFromEnvironment());
}

} // namespace kxra::vdrive
