#pragma once

// Where a disk and its partitions are mounted, from the kernel's mount table, and the
// unmount that works without the desktop's disk service (umount2; root only).

#include <string>
#include <vector>

namespace kxra::platform {

// The mount points whose source is the disk node or one of its partitions ("/dev/sdb",
// "/dev/sdb1", "/dev/loop0p1"), from the text of /proc/self/mountinfo, the most
// recent first (so that a mount on top of another goes before it).
std::vector<std::string> mountPointsOf(const std::string& diskNode, const std::string& mountInfo);

// Unmounts every file system of the disk and its partitions. 0 (also when none was
// mounted) or -errno of the first that could not be unmounted.
[[nodiscard]] int unmountMountsOf(const std::string& diskNode);

} // namespace kxra::platform
