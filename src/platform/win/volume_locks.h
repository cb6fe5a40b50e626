#pragma once

// The volumes of a disk locked and dismounted (FSCTL_LOCK_VOLUME, FSCTL_DISMOUNT_VOLUME),
// for as long as the object holds their handles: nothing writes to the unit behind the
// back of a file system meanwhile.

#include "platform/win/unique_handle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kxra::platform::win {

class VolumeLocks {
public:
    // 0 with every volume of the disk locked and dismounted, or -errno (-EBUSY: a program
    // keeps a file open) with nothing held.
    [[nodiscard]] int lockDisk(std::uint32_t diskNumber, int tries, unsigned pauseMs);
    // Unlocks and lets go of the volumes.
    void release();
    ~VolumeLocks() { release(); }

private:
    std::vector<UniqueHandle> m_volumes;
};

// The disk number of "\\.\PhysicalDriveN"; -1 for another name.
long long diskNumberOfNode(const std::string& unitNode);

} // namespace kxra::platform::win
