#include "format/format_run.h"

#include "format/fat/fat_layout.h"
#include "platform/log.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace kxra::format {

namespace {

constexpr unsigned kPollRoundMs = 500;

std::optional<platform::DeviceBus::FormatTarget> firstPartitionTarget(
    platform::DeviceBus& bus, const std::string& unitNode)
{
    for (const platform::BlockUnitEntry& unit : bus.blockUnits()) {
        if (unit.devNode != unitNode)
            continue;
        if (unit.partitions.empty())
            return std::nullopt;
        return bus.formatTarget(unit.partitions.front());
    }
    return std::nullopt;
}

std::string formatLabel(std::string_view label)
{
    // The label as the boot sector written before carries it: 11 characters, upper case.
    std::string name(label.substr(0, 11));
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

// The pass of the system's program, done by the bus that keeps the partition.
int formatOnTheBus(transport::CommandLayer& commands, const FormatRunRequest& request)
{
    const int fatBits = request.fat32 ? 32 : request.fatType;
    for (const platform::BlockUnitEntry& unit : commands.bus().blockUnits()) {
        if (unit.devNode != request.unitNode || unit.partitions.empty())
            continue;
        const int rc
            = commands.bus().formatPartition(unit.partitions.front(), fatBits, formatLabel(request.label));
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

std::vector<std::string> mkfsArguments(
    const platform::DeviceBus::FormatTarget& target, int fatBits, std::string_view label)
{
    std::vector<std::string> args { "-F", std::to_string(fatBits), "-n", formatLabel(label) };
    if (target.offsetSectors != 0) {
        // A partition inside a file: mkfs.fat learns neither its start nor its end itself.
        args.push_back("-h");
        args.push_back(std::to_string(target.offsetSectors));
        args.push_back("--offset=" + std::to_string(target.offsetSectors));
    }
    args.push_back(target.path);
    if (target.sizeSectors != 0)
        args.push_back(std::to_string(target.sizeSectors / 2)); // 1 KiB blocks
    return args;
}

int RunFormatCom(transport::CommandLayer& commands, const app::ProgramState& state, const FormatHost& host,
    const FormatRunRequest& request)
{
    platform::Clock& clock = commands.clock();
    if (state.OsClass < 1 || state.OsClass > 4)
        return kRunUnsupportedOs;
    if (commands.bus().formatsItsOwnPartitions(request.unitNode))
        return formatOnTheBus(commands, request);
    const std::string program = findFormatProgram(host, clock);
    if (program.empty())
        return kRunNoProgram;

    const int fatBits = request.fat32 ? 32 : request.fatType;
    const auto target = firstPartitionTarget(commands.bus(), request.unitNode);
    std::optional<platform::ProcessId> pid;
    if (target && (fatBits == 12 || fatBits == 16 || fatBits == 32)) {
        // After the re-read a desktop may have mounted the new partition, and mkfs.fat
        // refuses a mounted volume: unmount it first. A refusal is left to mkfs.fat,
        // which then fails rather than write under a mounted file system.
        if (const int unmounted = commands.bus().unmountUnit(request.unitNode);
            unmounted != 0 && unmounted != -ENOSYS)
            KXRA_LOG() << "format: unmount before mkfs.fat " << unmounted;
        platform::ProcessStart start;
        start.program = program;
        start.arguments = mkfsArguments(*target, fatBits, request.label);
        start.quiet = true;
        pid = host.processes.start(start);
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
        // mkfs.fat has set the label already (-n).
        clock.sleepMs(100);
        clock.sleepMs(100);
    }
    return kRunOk;
}

} // namespace kxra::format
