#pragma once

// Parsers of the text and binary files the device tree is read from. Pure functions
// over bytes, so that outside input can be fuzzed without a tree.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kxra::platform::sysfs {

// What the walk needs from a USB device's cached descriptors (the sysfs "descriptors"
// file: the device descriptor followed by the configuration descriptors).
struct UsbDescriptorSummary {
    bool valid = false; // a device descriptor was present
    std::uint16_t vendorId = 0, productId = 0;
    std::uint8_t manufacturerIndex = 0, productIndex = 0, serialIndex = 0;
    bool hasStringIndexInConfiguration = false; // iConfiguration or an iInterface
    int endpointCount = 0; // endpoints of the active configuration, setting 0
    int secondPipeMaxPacket = 0; // wMaxPacketSize (11 bits) of the second one
};
// activeConfiguration: bConfigurationValue in use; 0 or unknown takes the first one.
UsbDescriptorSummary parseUsbDescriptors(std::span<const std::uint8_t> raw, int activeConfiguration);

struct MountEntry {
    unsigned major = 0, minor = 0;
    std::string mountPoint;
};
// /proc/self/mountinfo lines; malformed lines are skipped. Escapes (\040 ...) undone.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// "HID_ID=0003:00000E5A:0000013E" and "HID_UNIQ=..." of a HID device's uevent file.
struct HidUevent {
    bool hasId = false;
    std::uint16_t vendorId = 0, productId = 0;
    std::string uniq;
};
HidUevent parseHidUevent(std::string_view text);

// "8:16" → major and minor; false when malformed.
bool parseDevNumbers(std::string_view text, unsigned& major, unsigned& minor);
// Trims a trailing newline and spaces of an attribute file's text.
std::string trimAttribute(std::string_view text);
// Hexadecimal attribute ("0e5a") into 16 bits; false when malformed.
bool parseHex16(std::string_view text, std::uint16_t& value);
// The logical unit of a SCSI device name "H:C:T:L"; -1 when malformed.
int lunOfScsiName(std::string_view name);

} // namespace kxra::platform::sysfs
