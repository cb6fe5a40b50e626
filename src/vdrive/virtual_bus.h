#pragma once

// The virtual bus: the drives plugged into the folder named by KXRA_VBUS, seen
// through the same DeviceBus interface as real devices. Addresses:
//   USB device   sysPath "vbus:SERIAL", devNode "vbus:SERIAL:usb", portPath "vbus-SERIAL"
//   units        "vbus:SERIAL:0" (user), "vbus:SERIAL:1" (management); partition "vbus:SERIAL:0p1"
//   HID node     "vbus:SERIAL:hid" (only in the HID personality)
// The user unit has a medium, and its mount point DIR/volume, only while area 0 is
// open (like a locked real drive it reports no medium and 0 sectors otherwise); the
// management unit's mount point is DIR/manage.

#include "platform/device_bus.h"

#include <filesystem>
#include <memory>

namespace kxra::vdrive {

inline constexpr const char* kVirtualPrefix = "vbus:";

// What went wrong inside a virtual drive of this process that its answers to the host
// cannot say (its state or its unit could not be saved: a full disk, a folder that
// cannot be written), the first since the last call; "" when nothing did. A program
// shows it beside its own error, as a system log names a failing device.
std::string takeDriveFault();
void noteDriveFault(const std::string& what);

class VirtualDeviceBus : public platform::DeviceBus {
public:
    explicit VirtualDeviceBus(std::filesystem::path busFolder);

    std::vector<platform::UsbDeviceEntry> usbDevices() override;
    std::vector<platform::BlockUnitEntry> blockUnits() override;
    std::vector<platform::HidNodeEntry> hidNodes() override;
    platform::ScsiOutcome scsiCommand(const std::string& unitNode, std::span<const std::uint8_t> cdb,
        platform::DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs) override;
    [[nodiscard]] int usbGetDescriptor(const std::string& usbDevNode, std::uint8_t type, std::uint8_t index,
        std::uint16_t language, std::span<std::uint8_t> out, unsigned timeoutMs) override;
    std::unique_ptr<platform::HidPort> openHid(const std::string& hidNode, int* error) override;
    std::unique_ptr<ExclusiveUnit> openUnitExclusive(const std::string& unitNode, int* error) override;
    std::unique_ptr<platform::DeviceEventSource> watch() override;
    // A virtual unit's volume is a folder: there is nothing to unmount (0 for a unit
    // of a plugged drive); mounting finds the folder (unit 0: DIR/volume, only while
    // area 0 is open, else -kErrorNoMedium; unit 1: DIR/manage); the partitions are read
    // from the image at every listing, so a re-read is done at once; powering off
    // unplugs the drive.
    [[nodiscard]] int unmountUnit(const std::string& unitNode) override;
    [[nodiscard]] int mountUnit(const std::string& unitNode, std::string& mountPoint) override;
    [[nodiscard]] int makeFolderOnUnit(const std::string& unitNode, const std::string& folder) override;
    [[nodiscard]] int rereadPartitions(const std::string& unitNode) override;
    // Every listing reads the drive's state: the medium is always the current one.
    [[nodiscard]] int checkMedium(const std::string& unitNode) override { return rereadPartitions(unitNode); }
    [[nodiscard]] int powerOffDrive(const std::string& usbDevicePath) override;

    // --- formatting ---
    // "vbus:SERIAL:0p1" (or ":1p1"): the unit's image, at the first partition's start and
    // of its size as the image's partition table gives them; nothing when the table has
    // no first partition or it reaches past the image.
    std::optional<FormatTarget> formatTarget(const std::string& partitionNode) override;
    // Where the system's format program cannot take an image file (Windows), the bus
    // formats the partition itself: a quick format of the file system in it; unless the
    // unit's folder is a drive letter's root, whose letter the program is then given.
    bool formatsItsOwnPartitions(const std::string& unitNode) override;
    [[nodiscard]] int unitDriveLetter(const std::string& unitNode, std::string& letter) override;
    [[nodiscard]] int formatPartition(
        const std::string& partitionNode, int fatBits, std::string_view label) override;

    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
};

// The bus of KXRA_VBUS; nothing when the variable is unset or empty.
std::unique_ptr<VirtualDeviceBus> makeVirtualBusFromEnvironment();

// A real bus with an optional virtual one beside it: lists both, routes every
// call on a "vbus:" address to the virtual bus and everything else to the real one.
class CombinedDeviceBus : public platform::DeviceBus {
public:
    CombinedDeviceBus(
        std::unique_ptr<platform::DeviceBus> real, std::unique_ptr<platform::DeviceBus> virtualBus);

    std::vector<platform::UsbDeviceEntry> usbDevices() override;
    std::vector<platform::BlockUnitEntry> blockUnits() override;
    std::vector<platform::HidNodeEntry> hidNodes() override;
    platform::ScsiOutcome scsiCommand(const std::string& unitNode, std::span<const std::uint8_t> cdb,
        platform::DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs) override;
    [[nodiscard]] int usbGetDescriptor(const std::string& usbDevNode, std::uint8_t type, std::uint8_t index,
        std::uint16_t language, std::span<std::uint8_t> out, unsigned timeoutMs) override;
    std::unique_ptr<platform::HidPort> openHid(const std::string& hidNode, int* error) override;
    std::unique_ptr<ExclusiveUnit> openUnitExclusive(const std::string& unitNode, int* error) override;
    std::unique_ptr<platform::DeviceEventSource> watch() override;
    [[nodiscard]] int unmountUnit(const std::string& unitNode) override;
    [[nodiscard]] int mountUnit(const std::string& unitNode, std::string& mountPoint) override;
    [[nodiscard]] int makeFolderOnUnit(const std::string& unitNode, const std::string& folder) override;
    [[nodiscard]] int rereadPartitions(const std::string& unitNode) override;
    [[nodiscard]] int checkMedium(const std::string& unitNode) override;
    [[nodiscard]] int powerOffDrive(const std::string& usbDevicePath) override;
    std::optional<StorageNumber> storageNumber(const std::string& path) override;

    // --- formatting ---
    std::optional<FormatTarget> formatTarget(const std::string& partitionNode) override;
    bool formatsItsOwnPartitions(const std::string& unitNode) override;
    [[nodiscard]] int formatPartition(
        const std::string& partitionNode, int fatBits, std::string_view label) override;
    [[nodiscard]] int unitDriveLetter(const std::string& unitNode, std::string& letter) override;

private:
    platform::DeviceBus* route(const std::string& address) const;
    std::unique_ptr<platform::DeviceBus> m_real;
    std::unique_ptr<platform::DeviceBus> m_virtual;
};

} // namespace kxra::vdrive
