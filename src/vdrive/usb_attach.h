#pragma once

// kxra-vdrive attach: the drive as a USB 2.0 device of this system, through the
// kernel's vhci-hcd (USB/IP without a network: one end of a socketpair written to its
// sysfs attach file). Runs until the drive leaves: kxra-vdrive unplug, a fault that
// unplugs it at a command, SIGTERM / SIGINT / SIGHUP, the kernel detaching the port,
// or the kernel removing the device (a safe removal's power-off). After the
// personality switch the device leaves the bus and comes back as its HID personality.

#include "vdrive/drive_state.h"

#include <filesystem>
#include <iosfwd>

namespace kxra::vdrive {

struct UsbAttachOptions {
    bool hid = false; // plug in the HID personality
    int port = -1; // vhci port; -1: the first free USB 2.0 port
    std::filesystem::path vhci = "/sys/devices/platform/vhci_hcd.0";
    std::filesystem::path usbDevices = "/sys/bus/usb/devices";
};

// The folder that records that the drive is plugged (its bus entry), inside the drive.
inline std::filesystem::path usbBusFolder(const DrivePaths& paths)
{
    return paths.usbBus();
}

// 0 when the drive left the bus as described, 1 when it could not be attached.
[[nodiscard]] int runUsbAttach(
    const DrivePaths& paths, const UsbAttachOptions& options, std::ostream& out, std::ostream& err);

} // namespace kxra::vdrive
