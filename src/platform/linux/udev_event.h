#pragma once

// One event of udev's monitor in the addresses the device tree's entries use, so that
// a watcher can compare an event with the entry it holds.

#include "platform/device_bus.h"
#include "platform/linux/sysfs_walk.h"

#include <string_view>

namespace kxra::platform {

// What udev tells of a device in an event.
struct UdevEventFields {
    std::string_view action; // "add", "remove", "change", "bind", ...
    std::string_view subsystem; // "usb", "block", "hidraw", ...
    std::string_view devType; // "usb_device", "disk", ...; may be empty
    std::string_view devNode; // "/dev/sda"; empty for a device without a node
    std::string_view sysPath; // the device's own folder: "/sys/devices/.../usb1/1-1"
    std::string_view sysName; // its last part: "1-1"
};

// A USB device is named by its link under bus/usb/devices, as the walk names the
// entries (UsbDeviceEntry::sysPath, BlockUnitEntry::usbDevicePath): udev names it by
// the folder the link points to, which a removed device no longer has to resolve.
DeviceEvent deviceEventOf(const UdevEventFields& fields, const sysfs::SysfsTree& tree);

} // namespace kxra::platform
