#include "format/format_prepare.h"

#include "format/format_volume.h"

namespace kxra::format {

void CloseDriveWindows(const std::string& unitNode)
{
    (void)unitNode;
}

void RefreshDriveLetter(transport::CommandLayer& commands, const std::string& unitNode)
{
    (void)commands.bus().rereadPartitions(unitNode);
    commands.clock().sleepMs(20);
}

void EndRemovalApplets() { }

int FormatPrepare(transport::CommandLayer& commands, const app::ProgramState& state, const FormatHost& host,
    const std::string& unitNode)
{
    if (!unitNode.empty())
        CloseDriveWindows(unitNode);
    commands.clock().sleepMs(1000);
    if (state.OsClass < 1 || state.OsClass > 4)
        return kPrepareUnsupportedOs;
    // A unit whose bus formats its partitions itself (a virtual unit where the system's
    // program takes no image) needs no program.
    const bool busFormats = !unitNode.empty() && commands.bus().formatsItsOwnPartitions(unitNode);
    if (!busFormats && host.programPaths.empty())
        return kPrepareNoSystemFolder;
    if (!busFormats && findFormatProgram(host, commands.clock()).empty())
        return kPrepareNoFormatProgram;
    if (state.OsClass >= 3 && !unitNode.empty()) {
        transport::Volume volume;
        if (OpenLockedVolume(commands, unitNode, volume) != kVolumeOk)
            return kPrepareCannotLock;
        commands.clock().sleepMs(10);
        commands.UnlockVolume(volume);
        commands.CloseVolume(volume);
    }
    return kPrepareOk;
}

} // namespace kxra::format
