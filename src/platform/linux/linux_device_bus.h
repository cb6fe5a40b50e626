#pragma once

// The device bus of a Linux system: sysfs for the tree, SG_IO for units, usbfs for
// control requests, hidraw for the HID personality, a udev monitor for events.

#include "platform/device_bus.h"
#include "platform/linux/sysfs_walk.h"

#include <memory>
#include <string>

namespace kxra::platform {

class Udisks2Client;

class LinuxDeviceBus : public DeviceBus {
public:
    // sysRoot and mountInfo are injectable so that a recorded tree can stand in;
    // udisksBus is the D-Bus address of the disk service ("" = the system bus).
    explicit LinuxDeviceBus(std::string sysRoot = "/sys", std::string mountInfo = "/proc/self/mountinfo",
        std::string udisksBus = {});
    ~LinuxDeviceBus() override;

    std::vector<UsbDeviceEntry> usbDevices() override;
    std::vector<BlockUnitEntry> blockUnits() override;
    std::vector<HidNodeEntry> hidNodes() override;
    ScsiOutcome scsiCommand(const std::string& unitNode, std::span<const std::uint8_t> cdb,
        DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs) override;
    [[nodiscard]] int usbGetDescriptor(const std::string& usbDevNode, std::uint8_t type, std::uint8_t index,
        std::uint16_t language, std::span<std::uint8_t> out, unsigned timeoutMs) override;
    std::unique_ptr<HidPort> openHid(const std::string& hidNode, int* error) override;
    std::unique_ptr<ExclusiveUnit> openUnitExclusive(const std::string& unitNode, int* error) override;
    std::unique_ptr<DeviceEventSource> watch() override;
    // Through UDisks2.
    [[nodiscard]] int unmountUnit(const std::string& unitNode) override;
    [[nodiscard]] int mountUnit(const std::string& unitNode, std::string& mountPoint) override;
    [[nodiscard]] int powerOffDrive(const std::string& usbDevicePath) override;
    // BLKRRPART on the whole disk, then waits (up to 5 s) until the tree shows the
    // unit's partition nodes and they exist in /dev (udev created them).
    [[nodiscard]] int rereadPartitions(const std::string& unitNode) override;
    // Opening a removable disk makes the kernel test its medium (and read or drop its
    // partitions); a user who may not open it has the disk service (UDisks2 Rescan) do it.
    [[nodiscard]] int checkMedium(const std::string& unitNode) override;
    // stat() and udev: major << 20 | minor of the whole disk.
    std::optional<StorageNumber> storageNumber(const std::string& path) override;

private:
    Udisks2Client& udisks();
    sysfs::SysfsTree m_tree;
    std::string m_udisksBus;
    std::unique_ptr<Udisks2Client> m_udisks;
};

// Normalises what hidraw's read() returned into the drive's 63-byte report (id byte 0
// in front of 62 data bytes when the kernel left it out). Bytes placed, at most 63.
[[nodiscard]] int normaliseHidRead(std::span<const std::uint8_t> got, std::span<std::uint8_t> report);

} // namespace kxra::platform
