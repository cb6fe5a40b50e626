#pragma once

// Names of paths on Windows that are not files of a folder.

#include <string>
#include <string_view>

namespace kxra::platform::win {

// True when the path names a device rather than a file: the device namespace ("\\.\X:",
// "\\.\PhysicalDrive0", "\\?\Volume{...}" without a trailing separator, "\\.\pipe\..."),
// or a reserved DOS device name as its last component ("NUL", "CON", "COM1", "lpt2.txt"),
// which Windows opens as that device in any folder.
bool namesDevice(std::string_view path);

} // namespace kxra::platform::win
