#pragma once

#include "platform/volume_ops.h"

namespace kxra::platform {

class LinuxVolumeOps : public VolumeOps {
public:
    bool flush(const std::string& mountPoint) override;
    void flushAll() override;
    // Never touches a file of the user's: when "P" exists already, a fresh
    // uniquely-named probe file is used instead.
    bool probeWrite(const std::string& mountPoint) override;
};

} // namespace kxra::platform
