#pragma once

// A unit's drive letter as the format program is given it, checked against the disk the
// letter's volume reports (its storage device number): a letter that moved to another
// disk between the listing and the format is never handed on.

#include "platform/device_bus.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kxra::platform::win {

// "E:" of the first mount point that is a drive's root ("E:\"); "" when none is.
std::string driveLetterAmong(const std::vector<std::string>& mountPoints);

// The storage device number the volume of a letter ("E:") reports now.
using LetterNumber = std::function<std::optional<DeviceBus::StorageNumber>(const std::string& letter)>;

// 0 with the letter of the unit `unitNode` (disk number `disk`) among `units`; -ENODEV the
// unit is not listed; -ENOENT it has no letter; -EXDEV the letter's volume reports another
// disk, or none.
[[nodiscard]] int checkedDriveLetter(const std::vector<BlockUnitEntry>& units, const std::string& unitNode,
    std::uint32_t disk, const LetterNumber& numberOf, std::string& letter);

} // namespace kxra::platform::win
