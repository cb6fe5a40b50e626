#include "flows/monitor/monitor_close.h"

#include "app/host_utilities.h"
#include "flows/password/unit_volume.h"
#include "platform/log.h"

#include <cerrno>

namespace kxra::flows {

CloseReport CloseUserArea(FlowContext& ctx, DriveOps& drive, const std::string& unitNode, CloseOrder order)
{
    auto& platform = ctx.platform;
    CloseReport report;
    const std::string& mountPoint = ctx.state.UserMountPoint;
    const auto flush = [&] {
        report.flushed = mountPoint.empty() || app::FlushVolume(platform.volumes, mountPoint) == 1;
        if (!report.flushed)
            KXRA_WARN() << "monitor: the user volume could not be flushed:" << mountPoint.c_str();
    };
    if (order == CloseOrder::DataFirst)
        flush();
    // Its five rounds only wait when the console runs; without it the unit is closed at once.
    if (app::FindProcess(platform.processes, "TmSync.exe"))
        app::CloseAntivirus(platform.processes, platform.windows, platform.clock);
    if (order == CloseOrder::AntivirusFirst)
        flush();

    if (unitNode.empty()) {
        report.unmounted = true;
    } else {
        const int unmounted = platform.devices.unmountUnit(unitNode);
        report.unmounted = unmounted == 0 || unmounted == -ENOSYS;
        if (!report.unmounted)
            KXRA_WARN() << "monitor: the user unit could not be unmounted:" << unitNode.c_str() << -unmounted;
    }

    const int closed = drive.closePrivate();
    report.closed = closed == 0;
    if (!report.closed) {
        KXRA_WARN() << "monitor: SDM_ClosePrivate answered" << closed;
    } else {
        ctx.state.UserMountPoint.clear();
        ForgetUnitMedium(platform.devices, unitNode);
    }
    return report;
}

} // namespace kxra::flows
