#pragma once

#include <string>

namespace kxra::platform {

// Operations on a mounted volume, named by its mount point.
class VolumeOps {
public:
    virtual ~VolumeOps() = default;
    // Writes the volume's pending data out (syncfs); true when it succeeded.
    virtual bool flush(const std::string& mountPoint) = 0;
    // Writes every volume's pending data out (sync).
    virtual void flushAll() = 0;
    // Creates, closes and deletes a probe file "P" at the volume's root; true when writable.
    virtual bool probeWrite(const std::string& mountPoint) = 0;
};

} // namespace kxra::platform
