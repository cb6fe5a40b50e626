#pragma once

// The user unit's volume after its area opened: the unit gets its medium, the system
// reads its partition table, the disk service mounts it. The kernel notices the new
// medium only when the disk is polled or opened, so the wait asks it to look (once a
// second) rather than trusting that something else will.

#include "platform/clock.h"
#include "platform/device_bus.h"

#include <functional>
#include <string>

namespace kxra::flows {

// WaitForUnitVolume's result for a unit that is there but holds no file system (a
// format was cut before it wrote one). The system probes a new medium a moment after it
// appeared: a unit counts as holding none only once it stayed so for kNoFileSystemSettleMs.
inline constexpr int kUnitWithoutFileSystem = -2;
inline constexpr unsigned kNoFileSystemSettleMs = 3000;

// Waits up to timeoutMs until the unit (its node asked anew each round: on the HID
// route it may come up late) has a medium and a mount point, mounting it when nobody
// did. The system is asked to look at the unit first, whatever the listing shows, then
// once a second while it shows no medium. 0 and the mount point, kUnitWithoutFileSystem,
// or -1.
int WaitForUnitVolume(platform::DeviceBus& devices, platform::Clock& clock,
    const std::function<std::string()>& unitNode, unsigned timeoutMs, std::string& mountPoint);

// After the area closed: has the system look at the unit, so that it drops the medium
// and its partitions instead of showing a unit that is no longer there.
void ForgetUnitMedium(platform::DeviceBus& devices, const std::string& unitNode);

} // namespace kxra::flows
