#pragma once

// Standard GET_DESCRIPTOR requests to a USB device through usbfs. A request to the
// device's control endpoint claims no interface, so usb-storage stays bound.

#include <cstdint>
#include <span>
#include <string>

namespace kxra::platform::linux_impl {

// Bytes received, or -errno (-EACCES without write access to the node: a udev rule is missing).
[[nodiscard]] int usbfsGetDescriptor(const std::string& usbDevNode, std::uint8_t type, std::uint8_t index,
    std::uint16_t language, std::span<std::uint8_t> out, unsigned timeoutMs);

} // namespace kxra::platform::linux_impl
