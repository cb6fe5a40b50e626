#pragma once

// What formatting needs of the host besides the command layer: a way to start the
// system's format program, which program that is (mkfs.fat, FORMAT.COM) and where to
// look for it.

#include "platform/format_program.h"
#include "platform/process_control.h"

#include <string>
#include <vector>

namespace kxra::platform {
class Clock;
}

namespace kxra::format {

struct FormatHost {
    platform::ProcessControl& processes;
    // Where the program is looked for, in order; empty: the system folder that holds it
    // could not be obtained.
    std::vector<std::string> programPaths = platform::systemFormatProgram().searchPaths();
    platform::FormatProgram* program = &platform::systemFormatProgram();
};

// The first of the host's program paths that is an executable file; one more search
// after 10 ms when none is. "" when the program is not there.
std::string findFormatProgram(const FormatHost& host, platform::Clock& clock);

} // namespace kxra::format
