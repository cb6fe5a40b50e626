#include "format/format_run.h"

#include "format/fat/fat_layout.h"
#include "platform/log.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace kxra::format {

namespace {

constexpr unsigned kPollRoundMs = 500;

// The pass of the system's program, done by the bus that keeps the partition.
int formatOnTheBus(transport::CommandLayer& commands, const FormatRunRequest& request)
{
    const int fatBits = request.fat32 ? 32 : request.fatType;
    for (const platform::BlockUnitEntry& unit : commands.bus().blockUnits()) {
        if (unit.devNode != request.unitNode || unit.partitions.empty())
            continue;
        const int rc = commands.bus().formatPartition(
            unit.partitions.front(), fatBits, platform::upperCaseFatLabel(request.label));
        if (rc != 0) {
            KXRA_LOG() << "format 5 (the bus's format: " << rc << ")";
            return kRunFailed;
        }
        KXRA_LOG() << "End Format";
        commands.clock().sleepMs(kPollRoundMs);
        return kRunOk;
    }
    commands.clock().sleepMs(1000);
    KXRA_LOG() << "format 4";
    return kRunNotStarted;
}

} // namespace

unsigned formatPollBudget(uint32_t sizeSectors, bool slowLink, bool majorVersion6)
{
    if (!slowLink || sizeSectors <= kFat32MinUnitSectors)
        return 45;
    const unsigned extra = std::min<unsigned>(10, (sizeSectors - kFat32MinUnitSectors) / 2'097'152u);
    return majorVersion6 ? 60 + 60 * extra : 45 + 32 * extra;
}

int RunFormatCom(transport::CommandLayer& commands, const app::ProgramState& state, const FormatHost& host,
    const FormatRunRequest& request)
{
    platform::Clock& clock = commands.clock();
    if (state.OsClass < 1 || state.OsClass > 4)
        return kRunUnsupportedOs;
    if (commands.bus().formatsItsOwnPartitions(request.unitNode))
        return formatOnTheBus(commands, request);
    if (host.programPaths.empty())
        return kRunNoSystemFolder;
    const std::string program = findFormatProgram(host, clock);
    if (program.empty())
        return kRunNoProgram;

    const int fatBits = request.fat32 ? 32 : request.fatType;
    std::optional<platform::ProcessId> pid;
    platform::ProcessStart start;
    if (fatBits == 12 || fatBits == 16 || fatBits == 32) {
        const int rc = host.program->arguments(
            commands.bus(), request.unitNode, fatBits, request.label, start.arguments);
        if (rc == 0) {
            start.program = program;
            start.quiet = true; // no window, no handle of ours
            pid = host.processes.start(start);
        } else {
            KXRA_LOG() << "format: nothing to run the program on " << rc;
        }
    }
    if (!pid) {
        clock.sleepMs(1000);
        KXRA_LOG() << "format 4";
        return kRunNotStarted;
    }

    const unsigned budget = formatPollBudget(request.sizeSectors, request.slowLink, state.OsKind == 6);
    bool ended = false;
    int exitCode = platform::kExitCodeUnknown;
    for (unsigned round = 0; round < budget && !ended; ++round) {
        clock.sleepMs(kPollRoundMs);
        ended = host.processes.waitForExit(*pid, 0, &exitCode);
    }
    if (ended && exitCode != 0) {
        KXRA_LOG() << "format 5";
        return kRunFailed;
    }
    if (!ended) {
        if (state.OsClass >= 3) {
            // Left running: ending a format program halfway would leave a broken volume.
            KXRA_LOG() << "format 6";
            return kRunTimedOut;
        }
        host.processes.terminate(*pid);
    }
    KXRA_LOG() << "End Format:CreateProcess....";
    clock.sleepMs(500);
    if (state.OsClass <= 2) {
        // The program has set the label already.
        clock.sleepMs(100);
        clock.sleepMs(100);
    }
    return kRunOk;
}

} // namespace kxra::format
