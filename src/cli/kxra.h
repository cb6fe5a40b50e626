#pragma once

// kxra as a function: main() hands it the arguments, the standard streams and the
// services; the tests run it in-process with string streams and a virtual drive.

#include "platform/platform.h"
#include "platform/terminal.h"
#include "transport/command_trace.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace kxra::cli {

struct KxraEnvironment {
    platform::Platform& platform;
    platform::Terminal* terminal = nullptr; // the controlling terminal; nullptr when there is none
    unsigned arrivalTimeoutMs = 30000; // the longest wait for the drive's HID personality
    transport::CommandTrace* trace = nullptr; // KXRA_TRACE's file; nullptr: no trace
    bool stdinIsTerminal = false; // then --password-stdin reads from the terminal, without echo
};

// args without the program name. Returns the exit code (exit_codes.h).
[[nodiscard]] int runKxra(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
    std::ostream& err, KxraEnvironment& environment);

} // namespace kxra::cli
