#pragma once

#include "platform/volume_ops.h"

#include <set>
#include <vector>

namespace kxra::platform {

// Volumes as a script: flushes and probes are recorded; a mount point is writable
// and flushable unless listed otherwise.
class FakeVolumeOps : public VolumeOps {
public:
    bool flush(const std::string& mountPoint) override
    {
        m_flushed.push_back(mountPoint);
        return !m_unflushable.count(mountPoint);
    }
    void flushAll() override { ++m_flushedAll; }
    bool probeWrite(const std::string& mountPoint) override
    {
        m_probed.push_back(mountPoint);
        return !m_readOnly.count(mountPoint);
    }

    std::set<std::string> m_readOnly;
    std::set<std::string> m_unflushable;
    std::vector<std::string> m_flushed;
    std::vector<std::string> m_probed;
    int m_flushedAll = 0;
};

} // namespace kxra::platform
