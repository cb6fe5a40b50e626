#pragma once

// The thin adapter beneath both command routes: SCSI pass-through on a unit, the
// HID personality's reports, USB control requests and the device tree. The Linux
// implementation speaks SG_IO, hidraw, usbfs and sysfs; the virtual bus answers the
// same calls for virtual drives. Everything above this interface is the same code
// for a real and a virtual drive.

#include "platform/wait_handle.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kxra::platform {

enum class DataDirection : std::uint8_t { Out = 0, In = 1, None = 2 };

// The errno-style code of a unit without a medium: Linux's number (ENOMEDIUM), which
// a system without such a code uses as well, so that the value means the same everywhere.
inline constexpr int kErrorNoMedium = 123;

// Everything the kernel reports about one pass-through exchange (sg_io_hdr).
struct ScsiOutcome {
    int openError = 0; // errno of opening the unit; non-zero: nothing was sent
    int ioctlError = 0; // errno of the ioctl; non-zero: the exchange did not run
    std::uint8_t status = 0; // SCSI status byte (GOOD 0, CHECK CONDITION 2, ...)
    std::uint16_t hostStatus = 0; // DID_* (0 = DID_OK, 3 = DID_TIME_OUT, 1 = DID_NO_CONNECT ...)
    std::uint16_t driverStatus = 0; // DRIVER_* (8 = DRIVER_SENSE ...)
    std::uint32_t info = 0; // SG_INFO_* bits; bit 0 = SG_INFO_CHECK
    std::int32_t resid = 0; // bytes not transferred
    std::uint8_t senseLength = 0; // sense bytes actually written
    std::array<std::uint8_t, 32> sense {};
};

// A unit (logical unit of a USB storage device) as the device tree shows it.
struct BlockUnitEntry {
    std::string devNode; // whole-disk node, the unit's address: "/dev/sdb" or "vbus:SERIAL:0"
    std::string usbDevicePath; // UsbDeviceEntry::sysPath of the USB device it belongs to, "" when none
    int lun = -1; // logical-unit number (the H:C:T:L's L)
    unsigned major = 0;
    unsigned minor = 0;
    std::uint64_t sectors = 0; // size in 512-byte sectors, 0 without medium
    bool hasMedium = false;
    std::vector<std::string> partitions; // partition nodes, "/dev/sdb1" (virtual: "vbus:SERIAL:0p1")
    std::vector<std::string> mountPoints; // of the unit or its partitions
};

// A USB device of the tree.
struct UsbDeviceEntry {
    std::string sysPath; // "/sys/bus/usb/devices/1-2" or "vbus:SERIAL"; stable while plugged
    std::string devNode; // "/dev/bus/usb/001/005" or "vbus:SERIAL:usb": target of control requests
    std::string portPath; // "1-2": the port, unchanged when the device re-enumerates
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serial; // the serial-number string as the system cached it ("" when none)
    std::uint8_t manufacturerIndex = 0, productIndex = 0, serialIndex = 0; // string indexes
    bool hasStringIndexInConfiguration = false; // a configuration or interface string index
    int endpointCount = 0; // open pipes of the active configuration
    int secondPipeMaxPacket = 0; // wMaxPacketSize of the second pipe
    bool isVirtual = false;
};

// A HID interface node (hidraw).
struct HidNodeEntry {
    std::string devNode; // "/dev/hidraw3" or "vbus:SERIAL:hid"
    std::string usbDevicePath; // the USB device it belongs to
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serial;
};

// An open HID interface. Reports are the 63-byte reports of the drive: byte 0 is
// the report id (0), bytes 1..62 the payload, whatever the kernel does with ids.
class HidPort {
public:
    virtual ~HidPort() = default;
    // Writes one 63-byte report; bytes written or -errno.
    [[nodiscard]] virtual int write(std::span<const std::uint8_t> report) = 0;
    // Reads one report into the 63-byte buffer, waiting at most timeoutMs.
    // Bytes read (63 on success), 0 on time-out, -errno on failure (-ENODEV when unplugged).
    [[nodiscard]] virtual int read(std::span<std::uint8_t> report, unsigned timeoutMs) = 0;
    // Drops reports waiting in the input queue; 0 or -errno.
    [[nodiscard]] virtual int flushInput() = 0;
};

enum class DeviceEventKind { Added, Removed, Changed };
struct DeviceEvent {
    DeviceEventKind kind = DeviceEventKind::Added;
    std::string subsystem; // "usb", "block", "hidraw"
    std::string devNode; // as in the entries above, may be empty
    std::string sysPath;
};

// Arrivals and removals of devices.
class DeviceEventSource {
public:
    virtual ~DeviceEventSource() = default;
    // The handles that become ready when an event waits (for an event loop); none when
    // the source cannot be watched.
    virtual std::vector<WaitHandle> waitHandles() const = 0;
    // The next event, waiting at most timeoutMs; nothing on time-out.
    virtual std::optional<DeviceEvent> next(unsigned timeoutMs) = 0;
};

class DeviceBus {
public:
    virtual ~DeviceBus() = default;

    virtual std::vector<UsbDeviceEntry> usbDevices() = 0;
    virtual std::vector<BlockUnitEntry> blockUnits() = 0;
    virtual std::vector<HidNodeEntry> hidNodes() = 0;

    // One SCSI command to the unit: open the whole-disk node, send, close. The data
    // span is the buffer of the data phase (empty for None); timeoutMs is honoured.
    virtual ScsiOutcome scsiCommand(const std::string& unitNode, std::span<const std::uint8_t> cdb,
        DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs)
        = 0;

    // GET_DESCRIPTOR to the USB device (type 1 device, 2 configuration, 3 string) while
    // the storage driver stays bound. Bytes received, or -errno.
    [[nodiscard]] virtual int usbGetDescriptor(const std::string& usbDevNode, std::uint8_t type,
        std::uint8_t index, std::uint16_t language, std::span<std::uint8_t> out, unsigned timeoutMs)
        = 0;

    // Opens a HID interface node for reading and writing; nothing and -errno in error.
    virtual std::unique_ptr<HidPort> openHid(const std::string& hidNode, int* error) = 0;

    // Opens a unit's whole-disk node for exclusive use (formatting): a handle that
    // keeps the unit locked until destroyed. Nothing and -errno in error.
    class ExclusiveUnit {
    public:
        virtual ~ExclusiveUnit() = default;
        virtual ScsiOutcome scsiCommand(std::span<const std::uint8_t> cdb, DataDirection direction,
            std::span<std::uint8_t> data, unsigned timeoutMs)
            = 0;
    };
    virtual std::unique_ptr<ExclusiveUnit> openUnitExclusive(const std::string& unitNode, int* error) = 0;

    // Watches arrivals and removals.
    virtual std::unique_ptr<DeviceEventSource> watch() = 0;

    // Volumes of a unit, through the desktop's disk service (UDisks2) on Linux.
    // 0 or -errno; a bus that cannot do it answers -ENOSYS.
    // Unmounts every file system of the unit and of its partitions.
    [[nodiscard]] virtual int unmountUnit(const std::string& unitNode)
    {
        (void)unitNode;
        return -ENOSYS;
    }
    // Mounts the unit's first file system (or finds where the desktop mounted it);
    // -ENOENT when the unit holds no file system.
    [[nodiscard]] virtual int mountUnit(const std::string& unitNode, std::string& mountPoint)
    {
        (void)unitNode;
        (void)mountPoint;
        return -ENOSYS;
    }
    // Creates the folder on a mounted volume of the unit: 0 or -errno (-EROFS on a
    // read-only unit). The tray's write probe of a management unit.
    [[nodiscard]] virtual int makeFolderOnUnit(const std::string& unitNode, const std::string& folder);
    // Asks the system to look at the unit's medium now. A unit whose area opened or
    // closed changes its medium without telling: the kernel notices only when the disk
    // is polled or opened, so until then it keeps showing the old size and partitions.
    // 0 or -errno.
    [[nodiscard]] virtual int checkMedium(const std::string& unitNode)
    {
        (void)unitNode;
        return -ENOSYS;
    }
    // Asks the system to read the unit's partition table again and waits until its
    // partition nodes are there.
    [[nodiscard]] virtual int rereadPartitions(const std::string& unitNode)
    {
        (void)unitNode;
        return -ENOSYS;
    }
    // Safe removal of a whole USB device (UsbDeviceEntry::sysPath): unmounts the file
    // systems of all its units, then powers it off, so that both units go. 0, or the
    // refusal as -errno (-EBUSY in use, -EACCES not authorised, -ENOSYS no disk service).
    [[nodiscard]] virtual int powerOffDrive(const std::string& usbDevicePath)
    {
        (void)usbDevicePath;
        return -ENOSYS;
    }

    // The storage device number of a disk or partition node that is not one of the
    // bus's units: the whole disk's number and the partition's index (0 for the whole
    // disk). Nothing when the path names no disk of the system.
    struct StorageNumber {
        std::uint32_t deviceNumber = 0;
        std::uint32_t partitionNumber = 0;
    };
    virtual std::optional<StorageNumber> storageNumber(const std::string& path)
    {
        (void)path;
        return std::nullopt;
    }

    // --- formatting: where the system's format program writes a partition ---
    // The file the format program is run on for a partition node, and where in it the
    // partition lies. A real partition is its own node at offset 0 and of its own size;
    // a virtual one lies inside its unit's image.
    struct FormatTarget {
        std::string path; // the node or file handed to the format program
        std::uint64_t offsetSectors = 0; // where the partition starts in it
        std::uint64_t sizeSectors = 0; // the partition's size; 0: up to the end of the path
    };
    // Nothing when the node is not a partition this bus knows.
    virtual std::optional<FormatTarget> formatTarget(const std::string& partitionNode)
    {
        return FormatTarget { partitionNode, 0, 0 };
    }
    // True when the unit's partitions lie in a file the bus keeps and the system's
    // format program cannot take such a file (FORMAT.COM formats drive letters only):
    // the bus formats them itself then, with formatPartition.
    virtual bool formatsItsOwnPartitions(const std::string& unitNode)
    {
        (void)unitNode;
        return false;
    }
    // The drive letter ("E:") the system gives the unit's volume, for a format program
    // that takes letters: 0 with the letter; -ENOENT the unit has none; -EXDEV the
    // letter's volume lies on another disk than the unit (storage device numbers);
    // -ENOSYS where units have no letters.
    [[nodiscard]] virtual int unitDriveLetter(const std::string& unitNode, std::string& letter)
    {
        (void)unitNode;
        (void)letter;
        return -ENOSYS;
    }
    // What the system's format program leaves on the partition: an empty FAT file system
    // of fatBits (12, 16, 32) with the label (cut to 11 characters, upper case). 0, or
    // -errno (-ENOSYS where the system's program is run instead).
    [[nodiscard]] virtual int formatPartition(
        const std::string& partitionNode, int fatBits, std::string_view label)
    {
        (void)partitionNode;
        (void)fatBits;
        (void)label;
        return -ENOSYS;
    }
};

} // namespace kxra::platform
