#pragma once

// The drive's USB identity from the device tree: the USB device found by vendor and
// product id, its disk units with their logical-unit numbers, their volumes and mount
// points; the storage device number of a node; and the safe-removal request.
//
// The device tree is read through the DeviceBus, so that virtual drives and recorded
// trees take part exactly like real devices; LoadSetupApi and FreeSetupApi only open
// and close this object's table of USB device handles.
//
// A unit's "letter" is a marker byte: 'C' + the unit's position in the stable unit order
// of unitMarker() (see discovery.h), 0 when the unit has no mounted volume. The mount
// points themselves are kept beside the record (UsbIdentityDetail).
//
// UsbDevNode (bytes 4..7 of the record) is a handle: 1 + the index of the USB device's
// path in the table this object keeps while loaded; 0 when no drive was found.

#include "app/device_ref.h"
#include "platform/device_bus.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kxra::transport {

// What GetUsbDriveIdentity found beyond the 264-byte record.
struct UsbIdentityDetail {
    std::string usbDevicePath; // the matching USB device (DeviceBus sysPath)
    std::array<std::string, 2> unitNode; // whole-disk node of logical unit 0 and 1
    std::array<std::string, 2> mountPoint; // first mount point of the unit, "" when none
};

// GUID classes of the lookup's flags.
inline constexpr unsigned IdentityFlagGrandparent = 0x01; // USB device is the disk's grandparent (HID mode)
inline constexpr unsigned IdentityFlagCdRom = 0x10; // also CD-ROM units

// Device type of IOCTL_STORAGE_GET_DEVICE_NUMBER's answer for disks.
inline constexpr std::uint32_t DeviceTypeDisk = 7;

class UsbIdentity {
public:
    explicit UsbIdentity(platform::DeviceBus& bus);
    ~UsbIdentity();
    UsbIdentity(const UsbIdentity&) = delete;
    UsbIdentity& operator=(const UsbIdentity&) = delete;

    // 0 loaded; 1 already loaded.
    [[nodiscard]] int LoadSetupApi();
    // 0; 100 not loaded.
    [[nodiscard]] int FreeSetupApi();
    bool loaded() const { return m_loaded; }

    // Number of matching disk units (0 = none); 100 not loaded. `detail` may be null.
    [[nodiscard]] int GetUsbDriveIdentity(app::UsbDriveIdentity& out, std::uint16_t vendorId,
        std::uint16_t productId, unsigned flags, UsbIdentityDetail* detail = nullptr);

    // 1 answered (device type, device number = major << 20 | minor of the whole disk,
    // partition number, 0 for the whole disk); 0 not. A node of the bus's units (virtual
    // ones included) is answered from the tree, any other by the bus's storageNumber().
    [[nodiscard]] int GetStorageDeviceNumber(const std::string& path, std::uint32_t& deviceType,
        std::uint32_t& deviceNumber, std::uint32_t& partitionNumber);

    // 0 the drive was unmounted and powered off; 100 not loaded; 101 no such device node;
    // otherwise the refusal as platformError(errno) (EBUSY: in use, EACCES: not
    // authorised, ENOSYS: no disk service, ...), never one of the two codes above.
    [[nodiscard]] int RequestDriveEject(std::uint32_t usbDevNode);

    // The USB device path behind a handle; "" when unknown.
    std::string usbDevicePath(std::uint32_t usbDevNode) const;

private:
    std::uint32_t handleFor(const std::string& sysPath);
    platform::DeviceBus& m_bus;
    bool m_loaded = false;
    std::vector<std::string> m_handles;
};

// "USB\VID_%04X&PID_%04X", upper-case hexadecimal.
std::string usbInstancePrefix(std::uint16_t vendorId, std::uint16_t productId);

} // namespace kxra::transport
