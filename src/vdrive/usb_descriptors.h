#pragma once

// The USB descriptors a virtual drive answers: device (type 1), configuration
// (type 2, index 0) and strings (type 3): 0 languages, 1 manufacturer, 2 product,
// 3 serial, 4 identification "U3" + "KX-" + serial (16) + storage vendor and product
// ids as four hex digits each, 5 and 6 the strings of the personality switch.
//
// Storage personality: one Bulk-Only mass-storage interface (08/06/50) with its units
// as logical units 0 and 1. HID personality (product id + 1): interface 0 is the HID
// interface with two interrupt pipes of 64 bytes (so its second pipe is the 64-byte
// one the tool reads as the link speed), interface 1 the same mass-storage interface,
// which keeps presenting the units one level below the HID device.

#include "vdrive/drive_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kxra::vdrive {

namespace usb {
inline constexpr std::uint8_t kStorageInterfaceClass = 0x08; // mass storage, SCSI, Bulk-Only
inline constexpr std::uint8_t kHidReportType = 0x22;
inline constexpr std::uint8_t kHidDescriptorType = 0x21;
inline constexpr std::size_t kHidReportBytes = 62; // on the wire: no report id
} // namespace usb

// Endpoint addresses and interface numbers of the personality the state is in.
struct UsbEndpoints {
    std::uint8_t storageInterface = 0;
    std::uint8_t bulkIn = 0x81, bulkOut = 0x02;
    int hidInterface = -1; // -1: no HID interface
    std::uint8_t interruptIn = 0, interruptOut = 0;
};
UsbEndpoints usbEndpoints(const DriveState& state);

// Empty when the drive stalls the request.
std::vector<std::uint8_t> usbDescriptor(const DriveState& state, std::uint8_t type, std::uint8_t index);
std::string identificationString(const DriveState& state);
// The HID interface's report descriptor: vendor page, 62-byte input, output and
// feature reports without report ids.
std::vector<std::uint8_t> hidReportDescriptor();
// The HID class descriptor (type 21h) that names the report descriptor.
std::vector<std::uint8_t> hidClassDescriptor();

} // namespace kxra::vdrive
