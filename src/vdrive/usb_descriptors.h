#pragma once

// The USB descriptors a virtual drive answers: device (type 1), configuration
// (type 2, index 0) and strings (type 3): 0 languages, 1 manufacturer, 2 product,
// 3 serial, 4 identification "U3" + "KX-" + serial (16) + storage vendor and product
// ids as four hex digits each, 5 and 6 the strings of the personality switch.

#include "vdrive/drive_state.h"

#include <cstdint>
#include <vector>

namespace kxra::vdrive {

// Empty when the drive stalls the request.
std::vector<std::uint8_t> usbDescriptor(const DriveState& state, std::uint8_t type, std::uint8_t index);
std::string identificationString(const DriveState& state);

} // namespace kxra::vdrive
