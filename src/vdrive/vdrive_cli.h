#pragma once

// kxra-vdrive: the command line of the virtual drive, runnable in-process.

#include <iosfwd>
#include <string>
#include <vector>

namespace kxra::vdrive {

// args without the program name; returns the exit code (0 success, 1 failure, 2 usage).
[[nodiscard]] int runVdriveCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kVdriveHelp;

} // namespace kxra::vdrive
