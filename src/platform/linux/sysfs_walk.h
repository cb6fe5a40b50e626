#pragma once

// The walk over the USB part of the device tree, read from sysfs files under a root
// (normally "/sys"; a recorded tree in the tests): USB devices with their cached
// descriptors, the SCSI units below them with their block devices, and hidraw nodes.

#include "platform/device_bus.h"

#include <string>
#include <vector>

namespace kxra::platform::sysfs {

class SysfsTree {
public:
    explicit SysfsTree(std::string root = "/sys", std::string mountInfo = "/proc/self/mountinfo")
        : m_root(std::move(root))
        , m_mountInfo(std::move(mountInfo))
    {
    }

    std::vector<UsbDeviceEntry> usbDevices() const;
    std::vector<BlockUnitEntry> blockUnits() const;
    std::vector<HidNodeEntry> hidNodes() const;

    // The sysPath the entries carry for a USB device named "1-2": "<root>/bus/usb/devices/1-2".
    std::string usbSysPath(const std::string& name) const;

private:
    std::vector<std::string> usbDeviceNames() const;
    std::string m_root;
    std::string m_mountInfo;
};

} // namespace kxra::platform::sysfs
