#pragma once

#include <string>
#include <vector>

namespace kxra::platform::win {

// The program's arguments (without its own name) in UTF-8, from the wide command line:
// the narrow ones of main() hold only what the ANSI code page can spell.
std::vector<std::string> commandLineArguments();

// The program's own name as it was started (argv[0] of the wide command line): the run
// mode is chosen by it, not by the module's file name.
std::string programNameAsStarted();

} // namespace kxra::platform::win
