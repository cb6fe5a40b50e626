#pragma once

// The udev rules of the accepted models, from the model table: the user of the active
// local session may reach the drive's HID personality (hidraw) and its USB device node.
// The build writes them into packaging/ of the build folder; `cmake --install` puts them
// into lib/udev/rules.d.

#include <string>

namespace kxra::app {

std::string udevRulesText();

} // namespace kxra::app
