#pragma once

#include "platform/device_bus.h"

#include <memory>
#include <string>

namespace kxra::platform::win {

// The drive's HID interface through the HID class driver: reports written and read with
// overlapped file calls (every read bounded by its time-out), the input queue flushed with
// HidD_FlushQueue. Reports keep the drive's 63-byte layout (id byte 0 first); a device
// whose reports are of another length has them padded or cut at its own length.
std::unique_ptr<HidPort> openHidPort(const std::string& interfacePath, int* error);

} // namespace kxra::platform::win
