#pragma once

// What formatting needs of the host besides the command layer: a way to start the
// system's format program (mkfs.fat from dosfstools) and where to look for it.

#include "platform/process_control.h"

#include <string>
#include <vector>

namespace kxra::platform {
class Clock;
}

namespace kxra::format {

// Where mkfs.fat is looked for, in order.
std::vector<std::string> defaultFormatProgramPaths();

struct FormatHost {
    platform::ProcessControl& processes;
    std::vector<std::string> programPaths = defaultFormatProgramPaths();
};

// The first of the host's program paths that is an executable file; one more search
// after 10 ms when none is. "" when the program is not there.
std::string findFormatProgram(const FormatHost& host, platform::Clock& clock);

} // namespace kxra::format
