#pragma once

// The system's own format pass over a unit's partition: mkfs.fat (dosfstools), started
// without a shell and polled against a budget, never waited on without a limit.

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
    kRunNoSystemFolder = 2, // no Linux twin: never returned here
    kRunNoProgram = 3, // mkfs.fat is not installed
    kRunNotStarted = 4, // the unit has no partition to format, or the start failed
    kRunFailed = 5, // it ended with a non-zero exit code
    kRunTimedOut = 6, // still running after the budget (left running)
    kRunTimedOutUnknown = 7, // no Linux twin: never returned here
    kRunLabelNotSet = 9, // no Linux twin: never returned here
};

struct FormatRunRequest {
    bool fat32 = false; // the unit has 4,194,304 sectors or more
    int fatType = 16; // the type the written file system chose (12, 16 or 32)
    std::string unitNode; // the unit whose first partition is formatted
    std::string_view label; // cut to 11 characters and upper-cased for mkfs.fat
    uint32_t sizeSectors = 0; // the unit size
    bool slowLink = false; // the drive is on a USB 1.1 link
};

// Rounds of 500 ms the program is given: 45; on a slow link and above 4,194,304 sectors
// 45 + 32 x extra, or 60 + 60 x extra on major version 6, extra = min(10, (size -
// 4,194,304) / 2,097,152).
unsigned formatPollBudget(uint32_t sizeSectors, bool slowLink, bool majorVersion6);

// mkfs.fat's arguments for the target: FAT type, label, and for a partition inside a
// file its offset, hidden sectors and size.
std::vector<std::string> mkfsArguments(
    const platform::DeviceBus::FormatTarget& target, int fatBits, std::string_view label);

// Runs mkfs.fat on the unit's first partition (found in the device tree, located by
// DeviceBus::formatTarget); a unit whose bus formats its partitions itself (a virtual
// unit on Windows) is formatted by the bus instead. Results as listed above.
[[nodiscard]] int RunFormatCom(transport::CommandLayer& commands, const app::ProgramState& state,
    const FormatHost& host, const FormatRunRequest& request);

} // namespace kxra::format
