#pragma once

// The device bus of a Windows system: the device tree through the device-setup and
// configuration-manager functions (device_tree.h), SCSI pass-through on a unit's disk
// handle, string descriptors through the USB hub, the HID class driver for the HID
// personality, device broadcasts for events, lock and dismount of a unit's volumes, and
// the configuration manager's eject for safe removal.

#include "platform/device_bus.h"

namespace kxra::platform::win {

class WinDeviceBus : public DeviceBus {
public:
    std::vector<UsbDeviceEntry> usbDevices() override;
    std::vector<BlockUnitEntry> blockUnits() override;
    std::vector<HidNodeEntry> hidNodes() override;
    ScsiOutcome scsiCommand(const std::string& unitNode, std::span<const std::uint8_t> cdb,
        DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs) override;
    [[nodiscard]] int usbGetDescriptor(const std::string& usbDevNode, std::uint8_t type, std::uint8_t index,
        std::uint16_t language, std::span<std::uint8_t> out, unsigned timeoutMs) override;
    std::unique_ptr<HidPort> openHid(const std::string& hidNode, int* error) override;
    // The unit's volumes locked and dismounted, held so while the handle lives, and the
    // disk opened for pass-through: writes to the unit then reach no mounted file system.
    std::unique_ptr<ExclusiveUnit> openUnitExclusive(const std::string& unitNode, int* error) override;
    std::unique_ptr<DeviceEventSource> watch() override;
    // Every volume of the unit locked (a few tries: programs let go of their files),
    // dismounted and unlocked again: -EBUSY while a program keeps a file open.
    [[nodiscard]] int unmountUnit(const std::string& unitNode) override;
    // Windows mounts a unit's volume itself: its first mount point ("E:\").
    [[nodiscard]] int mountUnit(const std::string& unitNode, std::string& mountPoint) override;
    // IOCTL_STORAGE_CHECK_VERIFY2: the unit's driver looks at the medium now.
    [[nodiscard]] int checkMedium(const std::string& unitNode) override;
    // IOCTL_DISK_UPDATE_PROPERTIES, then waits (up to 5 s) for the unit's volumes.
    [[nodiscard]] int rereadPartitions(const std::string& unitNode) override;
    // CM_Request_Device_Eject on the USB device: -EBUSY when a program vetoes it.
    [[nodiscard]] int powerOffDrive(const std::string& usbDevicePath) override;
    std::optional<StorageNumber> storageNumber(const std::string& path) override;
    // The format program is given the volume's drive letter ("E:"), or its name when it
    // has none.
    std::optional<FormatTarget> formatTarget(const std::string& partitionNode) override;
    // The first drive letter of the unit's volumes, checked against the storage device
    // number its volume reports now.
    [[nodiscard]] int unitDriveLetter(const std::string& unitNode, std::string& letter) override;
};

} // namespace kxra::platform::win
