#pragma once

// mkfs.fat runs for real while the drive's clock is virtual: each wait for it gets at
// least a real minute, so the budget of virtual poll rounds is never the limit.

#include "platform/linux/posix_process_control.h"

#include <algorithm>

namespace kxra::test {

class RealTimeProcesses : public platform::PosixProcessControl {
public:
    bool waitForExit(platform::ProcessId pid, unsigned timeoutMs, int* exitCode = nullptr) override
    {
        return PosixProcessControl::waitForExit(pid, std::max(timeoutMs, 60'000u), exitCode);
    }
};

} // namespace kxra::test
