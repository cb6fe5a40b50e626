#pragma once

// The pair that names a drive and the route to its controller, and the USB identity
// record of the drive. Both are plain byte blocks: every drive operation receives
// them by value and keeps nothing beyond the call.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kxra::app {

constexpr std::size_t DevPathSize = 1024;
using DevPathBlock = std::array<std::uint8_t, DevPathSize>;

// The route a vendor command takes (one byte on the wire of our own calls).
enum class AccessPath : std::uint8_t {
    DriveLetter = 0, // SCSI pass-through on the unit's block device
    Hid = 1, // the drive's HID personality
    Aspi = 2, // no Linux twin; accepted as a value only
    VendorDriver = 3, // no Linux twin; accepted as a value only
};

// Zero-terminated text kept in an address block (a device node, a HID path).
// Text longer than the block allows is cut so that the terminator always fits.
void setDevPathText(DevPathBlock& block, std::string_view text);
std::string devPathText(const DevPathBlock& block);

struct DeviceRef {
    std::uint8_t bHid = 0; // the AccessPath byte; any value may arrive, unknown ones are refused later
    DevPathBlock DevPath {};
};

// 264 bytes, zero-filled before the lookup:
//   0      letter (Linux: unit marker) of logical unit 0, 0 when not found
//   1      the same for logical unit 1
//   2..3   0
//   4..7   UsbDevNode, little-endian; 0 when no drive was found
//   8..263 zero-terminated identity text of the last matching disk unit
class UsbDriveIdentity {
public:
    static constexpr std::size_t Size = 264;
    static constexpr std::size_t TextOffset = 8;

    std::uint8_t unit0Letter() const { return m_bytes[0]; }
    std::uint8_t unit1Letter() const { return m_bytes[1]; }
    void setUnit0Letter(std::uint8_t letter) { m_bytes[0] = letter; }
    void setUnit1Letter(std::uint8_t letter) { m_bytes[1] = letter; }
    std::uint32_t usbDevNode() const;
    void setUsbDevNode(std::uint32_t node);
    std::string instanceText() const;
    void setInstanceText(std::string_view text);
    void clear() { m_bytes.fill(0); }

    std::array<std::uint8_t, Size>& bytes() { return m_bytes; }
    const std::array<std::uint8_t, Size>& bytes() const { return m_bytes; }

private:
    std::array<std::uint8_t, Size> m_bytes {};
};

} // namespace kxra::app
