#pragma once

// Runs an outside tool of the drive's own (mkfs.fat, mtools) without a shell: its
// input is /dev/null, its output and errors are captured together, and it is
// killed when it outlives the time-out. The emulator keeps this of its own so that
// it needs nothing of the host library.

#include <string>
#include <vector>

namespace kxra::vdrive {

struct ToolResult {
    int exitCode = -1; // -1: not started, killed or ended by a signal
    std::string output;
    bool ok() const { return exitCode == 0; }
};

// argv[0] is looked up in PATH and in /usr/sbin and /sbin (where mkfs.fat lives).
// mtools runs with no configuration file and UTF-8 names.
ToolResult runTool(const std::vector<std::string>& argv, unsigned timeoutMs = 60'000);

} // namespace kxra::vdrive
