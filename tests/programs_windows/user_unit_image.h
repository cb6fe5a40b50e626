#pragma once

// The user unit's file system as it lies in the drive folder's lun0.img (partition at
// sector 32), read file by file: what a closed unit holds, whatever the program said.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace kxra::test {

// Every file of the unit beneath its root ("folder/name" for nested ones) with its bytes;
// nothing when the image holds no FAT file system that reads cleanly.
std::optional<std::map<std::string, std::string>> userUnitFiles(const std::filesystem::path& driveFolder);

} // namespace kxra::test
