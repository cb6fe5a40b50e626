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

// The pair every drive operation takes. DevPath is a zero-filled 1,024-byte block; on
// this system both routes keep a node text in it ("/dev/sdb", "vbus:SERIAL:1",
// "/dev/hidraw3"), zero-terminated, at most 1,023 characters. bHid may hold any byte
// (a block built from raw bytes): every command refuses values outside 0..3 with 31.
struct DeviceRef {
    AccessPath bHid = AccessPath::DriveLetter;
    DevPathBlock DevPath {};

    static DeviceRef make(AccessPath route, std::string_view node)
    {
        DeviceRef ref;
        ref.bHid = route;
        ref.setPath(node);
        return ref;
    }
    void setPath(std::string_view node) { setDevPathText(DevPath, node); }
    // The text up to the first zero byte (never past the block).
    std::string path() const { return devPathText(DevPath); }
    bool knownRoute() const { return static_cast<std::uint8_t>(bHid) <= 3; }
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
