#pragma once

#include "platform/volume_ops.h"

namespace kxra::platform::win {

// Volumes named by a mount point ("E:\") or a folder on one.
class WinVolumeOps : public VolumeOps {
public:
    // The volume's buffers flushed through its handle; where that is refused (it needs
    // an administrator), a volume that can be locked has nothing left to write; a folder
    // inside a bigger volume has each of its files flushed.
    bool flush(const std::string& mountPoint) override;
    void flushAll() override;
    // A new "P" (or, when a "P" is there, a uniquely named probe), deleted when closed.
    bool probeWrite(const std::string& mountPoint) override;
};

} // namespace kxra::platform::win
