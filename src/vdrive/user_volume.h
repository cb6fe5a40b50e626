#pragma once

// The user unit's files as the host sees them while area 0 is visible. The data
// lives in the FAT file system inside DIR/lun0.img; mounting copies the files out
// into DIR/volume (our own FAT reader and writer, vdrive/unit_files.h), unmounting
// writes the folder back into the image (replacing what the file system held, checked
// by reading it back) and empties the folder. While the unit is not mounted the folder
// is empty.
//
// Crash safety: the image is rewritten as a copy renamed over the old one, and the
// mount record DIR/volume.mount (written atomically) says which side is the truth:
// the folder while it says mounted, the image otherwise. Staging folders beside the
// volume let a later command finish or undo what a killed process left.

#include "vdrive/drive_state.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kxra::vdrive {

// The first partition of a unit image, in sectors, as its partition table gives it;
// nothing without a table, an empty entry or an entry reaching past the image.
struct PartitionSpan {
    std::uint64_t start = 0, count = 0;
};
std::optional<PartitionSpan> firstPartition(const std::filesystem::path& image);

// A partition table with one FAT partition from sector 32 and a file system on it, as
// the administrator's tool leaves a new drive's user unit: the same the drive's own
// format writes (format/fat/fat_writer.h), labelled KESTREL.
bool formatUnitImage(const std::filesystem::path& image, std::uint64_t sectors, std::string* error);

// The user unit's files are copied out into DIR/volume.
bool userVolumeMounted(const DrivePaths& paths);

// Finishes or undoes what a process killed during a mount or unmount left behind.
void recoverUserVolume(const DrivePaths& paths);

// Copies the image's files into DIR/volume and records the mount. False, nothing
// mounted, when the unit holds no readable FAT file system.
bool mountUserVolume(const DrivePaths& paths, std::string* error);

// Writes DIR/volume into the image and empties it. False, the folder kept and still
// mounted, when the files cannot be stored exactly as they are; errorNumber then tells
// why as an errno (ENOSPC a full disk, ELOOP DIR/volume a link, EBUSY the files).
// DIR/volume as a symbolic link is never mounted nor written back.
bool unmountUserVolume(const DrivePaths& paths, std::string* error, int* errorNumber = nullptr);

// The host marked an entry of the mounted volume hidden (path relative to DIR/volume).
// Folders keep no FAT attributes, so DIR/volume.hidden lists such entries: filled from
// the image at the mount, added to here, written back as the hidden bit at the unmount.
bool markHiddenInVolume(const DrivePaths& paths, const std::string& relativePath, std::string* error);

// The unit's data was destroyed: the mounted view goes with it.
void discardUserVolume(const DrivePaths& paths);

// The user unit is there for the host as the folder: the drive is plugged into a virtual
// bus (not attached as a USB device, where the host has the sectors) and area 0 is open
// or unguarded.
bool userUnitVisible(const DriveState& state);

// After a command or a power cycle: mounts the user unit when it has just become
// visible (as a desktop mounts a new medium) and unmounts it when it went away. A
// failed unmount keeps the folder and says why in DIR/volume-not-saved.txt, so
// nothing is lost silently.
void followUserUnit(const DrivePaths& paths, const DriveState& state, bool wasVisible);

} // namespace kxra::vdrive
