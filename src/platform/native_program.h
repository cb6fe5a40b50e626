#pragma once

#include <string>

namespace kxra::platform {

// The file is a program of this system's executable format, which it can start: an ELF
// file on Linux, a PE image for this processor on Windows. Nothing is started or loaded.
bool isNativeProgram(const std::string& path);

} // namespace kxra::platform
