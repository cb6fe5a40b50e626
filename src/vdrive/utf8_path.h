#pragma once

// Paths as the drive folder's files and the platform's calls spell them: UTF-8. A
// std::filesystem::path made from a narrow string reads it in the system's own code
// page on Windows, so every path the emulator takes from its files, its bus entries or
// its arguments goes through here.

#include <filesystem>
#include <string>

namespace kxra::vdrive {

std::string utf8Path(const std::filesystem::path& path);
std::filesystem::path pathOfUtf8(const std::string& text);

} // namespace kxra::vdrive
