#pragma once

// A device bus whose devices are written by the test: USB devices with their string
// descriptors (and the switch into HID mode), units answering through a handler, HID
// nodes answering through a queue of reports. Every call is recorded.

#include "platform/device_bus.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kxra::platform {

class ScriptedDeviceBus : public DeviceBus {
public:
    // ---- USB devices
    struct Usb {
        UsbDeviceEntry entry;
        // String descriptors by index, as the device returns them (whole descriptor bytes).
        std::map<std::uint8_t, std::vector<std::uint8_t>> strings;
        // After the six requests 5, 5, 6, 6, 5, 5 the device re-enumerates with product id + 1,
        // a new device node and the HID node below (after `reenumerateListings` listings
        // in which the port is empty).
        bool switchable = true;
        std::string hidNodeAfterSwitch;
        int reenumerateListings = 0;
        // internal
        std::vector<std::uint8_t> switchSequence;
        int absentListings = 0;
    };
    std::vector<Usb> usb;
    std::vector<BlockUnitEntry> units;
    std::vector<HidNodeEntry> hid;

    // A drive in storage mode (or already in HID mode) on `port`, with string 4
    // "U3" + identification text, as the secure drive presents itself.
    Usb& addDrive(const std::string& port, std::uint16_t vid, std::uint16_t storagePid,
        const std::string& serial16, bool hidMode = false, const std::string& hidNode = "");
    // The string descriptor of a text (16-bit characters, low byte first).
    static std::vector<std::uint8_t> stringDescriptor(const std::string& text);
    // The identification text of string 4 for the serial and storage ids.
    static std::string identificationText(
        const std::string& serial16, std::uint16_t vid, std::uint16_t storagePid);

    struct DescriptorCall {
        std::string node;
        std::uint8_t type, index;
        std::uint16_t language;
    };
    std::vector<DescriptorCall> descriptorCalls;

    // ---- SCSI
    struct ScsiCall {
        std::string node;
        std::vector<std::uint8_t> cdb;
        DataDirection direction;
        std::size_t length;
        std::vector<std::uint8_t> dataOut;
        unsigned timeoutMs;
        bool exclusive;
    };
    std::vector<ScsiCall> scsiCalls;
    // Answers a command (fills data for In); default: GOOD with nothing.
    std::function<ScsiOutcome(const ScsiCall&, std::span<std::uint8_t> data)> onScsi;
    std::map<std::string, int> exclusiveOpenError; // node -> errno (positive) for openUnitExclusive
    std::map<std::string, std::string> driveLetters; // unit -> its drive letter ("K:")
    std::map<std::string, int> driveLetterError; // unit -> -errno for unitDriveLetter (-EXDEV)

    // ---- HID
    struct HidScript {
        std::vector<std::vector<std::uint8_t>> written; // every report written
        std::deque<std::vector<std::uint8_t>> input; // next reads; an empty entry reads as time-out
        // Called for each written report, may queue input (a drive's answer).
        std::function<void(HidScript&, std::span<const std::uint8_t>)> onWrite;
        int openError = 0; // errno (positive) for openHid
        int flushError = 0; // errno for flushInput
        int failWriteIndex = -1; // the write with this index (0-based) fails with -EIO
        int unplugAfterReads = -1; // reads from this one on answer -ENODEV
        int opens = 0, flushes = 0, reads = 0, closes = 0;
        std::vector<unsigned> readTimeouts;
    };
    std::map<std::string, HidScript> hidScripts;

    // ---- events
    std::deque<DeviceEvent> events;
    // The handles the event source offers a loop (none: the events are only polled).
    std::vector<WaitHandle> eventHandles;

    std::vector<UsbDeviceEntry> usbDevices() override;
    std::vector<BlockUnitEntry> blockUnits() override { return units; }
    std::vector<HidNodeEntry> hidNodes() override { return hid; }
    ScsiOutcome scsiCommand(const std::string& unitNode, std::span<const std::uint8_t> cdb,
        DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs) override;
    [[nodiscard]] int usbGetDescriptor(const std::string& usbDevNode, std::uint8_t type, std::uint8_t index,
        std::uint16_t language, std::span<std::uint8_t> out, unsigned timeoutMs) override;
    std::unique_ptr<HidPort> openHid(const std::string& hidNode, int* error) override;
    std::unique_ptr<ExclusiveUnit> openUnitExclusive(const std::string& unitNode, int* error) override;
    std::unique_ptr<DeviceEventSource> watch() override;
    [[nodiscard]] int unitDriveLetter(const std::string& unitNode, std::string& letter) override
    {
        if (const auto error = driveLetterError.find(unitNode); error != driveLetterError.end())
            return error->second;
        const auto it = driveLetters.find(unitNode);
        if (it == driveLetters.end())
            return -ENOENT;
        letter = it->second;
        return 0;
    }

    ScsiOutcome runScsi(const std::string& node, std::span<const std::uint8_t> cdb, DataDirection direction,
        std::span<std::uint8_t> data, unsigned timeoutMs, bool exclusive);

private:
    void switchDevice(Usb& device);
    int m_nextDevnum = 50;
};

} // namespace kxra::platform
