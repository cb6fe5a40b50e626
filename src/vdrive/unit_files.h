#pragma once

// The user unit's files between the FAT file system in its image and a folder of the
// host: copied out with the times of their last writes, stored back (everything in the
// file system replaced by the folder), and compared. Names are the FAT long names as
// UTF-8; hidden entries are named by their paths relative to the folder ("a/b.txt").

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kxra::vdrive {

// Where the file system lies in the image, in sectors.
struct UnitSpan {
    std::uint64_t start = 0, count = 0;
};

// Copies every file and folder into `into` (an empty folder of the host); the hidden
// ones are listed in *hidden. False, and why, when the file system cannot be read or a
// file cannot be made (nothing is ever written over an existing entry).
bool copyUnitToFolder(const std::filesystem::path& image, const UnitSpan& unit,
    const std::filesystem::path& into, std::vector<std::string>* hidden, std::string* error);

// Replaces everything in the file system by the folder's files and folders, the listed
// ones hidden. False, and why, when the folder holds what the unit cannot keep as it is
// (a link or a FIFO, a name FAT cannot hold, two names that differ only in case, more
// than the unit holds) or a transfer fails; the image may then be half written, so this
// is done on a copy.
bool storeFolderOnUnit(const std::filesystem::path& image, const UnitSpan& unit,
    const std::filesystem::path& folder, const std::vector<std::string>& hidden, std::string* error);

// The first way the file system and the folder differ (a name not stored exactly, a
// kind, a hidden mark, a byte, an entry left over on the unit), as "NAME (why)";
// nothing when they hold the same.
std::optional<std::string> unitDifference(const std::filesystem::path& image, const UnitSpan& unit,
    const std::filesystem::path& folder, const std::vector<std::string>& hidden);

} // namespace kxra::vdrive
