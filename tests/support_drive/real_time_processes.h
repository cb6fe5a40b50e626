#pragma once

// mkfs.fat runs for real while the drive's clock is virtual: each wait for it gets at
// least a real minute, so the budget of virtual poll rounds is never the limit.

#ifdef _WIN32
#include "platform/win/win_process_control.h"
#else
#include "platform/linux/posix_process_control.h"
#endif

#include <algorithm>

namespace kxra::test {

#ifdef _WIN32
using SystemProcessControl = platform::win::WinProcessControl;
#else
using SystemProcessControl = platform::PosixProcessControl;
#endif

class RealTimeProcesses : public SystemProcessControl {
public:
    bool waitForExit(platform::ProcessId pid, unsigned timeoutMs, int* exitCode = nullptr) override
    {
        return SystemProcessControl::waitForExit(pid, std::max(timeoutMs, 60'000u), exitCode);
    }
};

} // namespace kxra::test
