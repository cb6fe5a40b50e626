#pragma once

#include "platform/device_bus.h"

#include <memory>

namespace kxra::platform::win {

// Arrivals and removals from the system's device broadcasts: a hidden window of its own
// registered for the disk, USB device and HID interface classes, which also receives
// the volume broadcasts. Events are named as the tree names the devices (device_tree.h):
// "usb" with the instance ID as sysPath, "block" with the disk's "\\.\PhysicalDriveN"
// (or a volume's name) as devNode, "hidraw" with the interface path.
std::unique_ptr<DeviceEventSource> watchDeviceBroadcasts();

} // namespace kxra::platform::win
