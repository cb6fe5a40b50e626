#pragma once

// The system's own format pass over a unit's volume (mkfs.fat on its partition, FORMAT.COM
// over its drive letter), started without a shell and without a window, and polled
// against a budget, never waited on without a limit.

#include "app/program_state.h"
#include "format/format_host.h"
#include "transport/command_layer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kxra::format {

enum FormatRunResult : int {
    kRunOk = 0,
    kRunUnsupportedOs = 1, // OsClass 0
    kRunNoSystemFolder = 2, // the folder that holds the program cannot be obtained
    kRunNoProgram = 3, // the program is not there
    kRunNotStarted = 4, // the unit offers nothing to format (no partition, no drive letter of
                        // its own), or the start failed
    kRunFailed = 5, // it ended with a non-zero exit code
    kRunTimedOut = 6, // still running after the budget (left running)
    kRunTimedOutUnknown = 7, // no Linux twin: never returned here
    kRunLabelNotSet = 9, // no Linux twin: never returned here
};

struct FormatRunRequest {
    bool fat32 = false; // the unit has 4,194,304 sectors or more
    int fatType = 16; // the type the written file system chose (12, 16 or 32)
    std::string unitNode; // the unit whose volume is formatted
    std::string_view label; // cut to 11 characters for the program
    uint32_t sizeSectors = 0; // the unit size
    bool slowLink = false; // the drive is on a USB 1.1 link
};

// Rounds of 500 ms the program is given: 45; on a slow link and above 4,194,304 sectors
// 45 + 32 x extra, or 60 + 60 x extra on major version 6, extra = min(10, (size -
// 4,194,304) / 2,097,152).
unsigned formatPollBudget(uint32_t sizeSectors, bool slowLink, bool majorVersion6);

// Runs the system's format program over the unit, with the arguments its FormatProgram
// gives; a unit whose bus formats its partitions itself (a virtual unit without a drive
// letter on Windows) is formatted by the bus instead. Results as listed above.
[[nodiscard]] int RunFormatCom(transport::CommandLayer& commands, const app::ProgramState& state,
    const FormatHost& host, const FormatRunRequest& request);

} // namespace kxra::format
