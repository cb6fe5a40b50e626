#pragma once

// The system's device tree, read with the device-setup and configuration-manager
// functions: the USB devices (with what their hub tells of them), the disks with their
// volumes, the HID interfaces, each tied to the USB device it belongs to.
//
// Addresses, as the bus hands them on:
// - a USB device's sysPath is its device instance ID, "USB\VID_1234&PID_5678\SERIAL"
//   (upper case); its devNode is "<hub interface path>|<port>" (usb_hub.h); its portPath
//   the system's location path, which stays when the device comes back with another
//   personality;
// - a disk unit's devNode is "\\.\PhysicalDriveN" (N its storage device number, also its
//   minor number), its partitions the volume names "\\?\Volume{...}" and its mount
//   points the volumes' paths ("E:\");
// - a HID node's devNode is its interface path.

#include "platform/device_bus.h"

#include <windows.h>

#include <string>
#include <vector>

namespace kxra::platform::win {

struct DeviceInterface {
    std::wstring path;
    DWORD devInst = 0;
};

// The present interfaces of a class.
std::vector<DeviceInterface> presentInterfaces(const GUID& interfaceClass);

// The device instance ID of a node, "" when it cannot be read.
std::wstring instanceIdOf(DWORD devInst);

// The USB device a node belongs to (itself, its parent, or further up): its instance ID
// in upper case, "" when it sits on no USB device.
std::string usbDeviceOf(DWORD devInst);

// The instance ID an interface path names: "\\?\USB#VID_1&PID_2#SN#{guid}" ->
// "USB\VID_1&PID_2\SN", upper case.
std::string instanceIdOfInterfacePath(const std::wstring& interfacePath);

std::vector<UsbDeviceEntry> listUsbDevices();
std::vector<BlockUnitEntry> listDiskUnits();
std::vector<HidNodeEntry> listHidNodes();

// The storage device number of a disk, a volume or an interface path.
std::optional<DeviceBus::StorageNumber> storageNumberOf(const std::wstring& path);

// "\\.\PhysicalDriveN".
std::string physicalDriveNode(std::uint32_t number);

std::string upperCase(std::string text);

} // namespace kxra::platform::win
