#pragma once

// The route a vendor command takes and the address on that route.

#include "platform/device_bus.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kxra::transport {

// One byte on the wire of the program state; values outside 0..3 can occur in a
// DeviceRef built from raw bytes and are answered with 31 by every command.
enum class AccessPath : std::uint8_t {
    DriveLetter = 0, // SCSI pass-through on a unit's whole-disk node
    Hid = 1, // vendor commands tunnelled through the HID personality
    Aspi = 2, // not present on this system: "layer not loaded"
    VendorDriver = 3, // not present on this system: "driver not open"
};

using DataDirection = platform::DataDirection;

inline constexpr std::size_t DevPathSize = 1024;
using DevPathBlock = std::array<std::uint8_t, DevPathSize>;

// The pair every drive operation takes. DevPath is a zero-filled 1,024-byte block; on
// this system both routes keep a node text in it ("/dev/sdb", "vbus:SERIAL:1",
// "/dev/hidraw3"), zero-terminated, at most 1,023 characters.
struct DeviceRef {
    AccessPath bHid = AccessPath::DriveLetter;
    DevPathBlock DevPath {};

    // A reference to the node text (cut at 1,023 characters).
    static DeviceRef make(AccessPath route, std::string_view node)
    {
        DeviceRef ref;
        ref.bHid = route;
        ref.setPath(node);
        return ref;
    }
    void setPath(std::string_view node)
    {
        DevPath.fill(0);
        const std::size_t n = node.size() < DevPathSize - 1 ? node.size() : DevPathSize - 1;
        for (std::size_t i = 0; i < n; ++i)
            DevPath[i] = static_cast<std::uint8_t>(node[i]);
    }
    // The text up to the first zero byte (never past the block).
    std::string path() const
    {
        std::string text;
        for (std::uint8_t b : DevPath) {
            if (b == 0)
                break;
            text.push_back(static_cast<char>(b));
        }
        return text;
    }
    bool knownRoute() const { return static_cast<std::uint8_t>(bHid) <= 3; }
};

} // namespace kxra::transport
