#pragma once

// Running an outside tool and taking what it prints: no shell, standard input reads
// nothing, standard output and errors are captured together (up to a cap), and the
// tool is ended by force when it outlives the time-out.

#include <cstddef>
#include <string>
#include <vector>

namespace kxra::platform {

struct CapturedRunRequest {
    std::vector<std::string> argv; // argv[0]: a path, or a name looked up in PATH
    std::vector<std::string> environment; // the tool's whole environment, NAME=value
    std::vector<std::string> extraFolders; // tried, in order, when PATH has no such name
    unsigned timeoutMs = 60'000;
    std::size_t outputCap = 64 * 1024; // bytes kept of the output; the rest is read and dropped
};

struct CapturedRun {
    bool started = false;
    bool timedOut = false; // ended by force
    int exitCode = -1; // -1: not started, ended by force or by a signal
    std::string output;
};

CapturedRun runCaptured(const CapturedRunRequest& request);

} // namespace kxra::platform
