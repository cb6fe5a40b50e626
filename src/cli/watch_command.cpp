#include "cli/watch_command.h"

#include "cli/exit_codes.h"
#include "cli/terminal_autorun_notice.h"
#include "drive/drive_identity.h"
#include "flows/monitor/unit_monitor.h"
#include "flows/password/unlock.h"
#include "platform/background.h"
#include "platform/file.h"

#include <filesystem>
#include <iostream>

namespace kxra::cli {

namespace {

bool writePidFile(const std::string& path)
{
    if (path.empty())
        return false;
    platform::FileOpen how;
    how.access = platform::FileOpen::Access::Write;
    how.create = platform::FileOpen::Create::Truncate;
    how.noLink = true;
    platform::File file = platform::File::open(path, how);
    return file.valid() && file.write(std::to_string(platform::currentProcessId()) + "\n") == 0
        && file.close() == 0;
}

// The background part, once it watches: the pid file, then the word to the foreground.
void detach(const std::string& pidFile)
{
    std::cout.flush();
    std::cerr.flush();
    writePidFile(pidFile);
    platform::backgroundReady();
}

void reportEnd(std::ostream& err, platform::EndReason reason, const flows::CloseReport& report)
{
    err << "kxra: " << platform::endReasonText(reason);
    if (reason == platform::EndReason::DriveRemoved) {
        err << "; the watch ends\n";
        return;
    }
    if (report.closed)
        err << ": the user unit is " << (report.flushed ? "flushed, " : "")
            << (report.unmounted ? "unmounted and " : "") << "closed\n";
    else
        err << ": the user unit could not be closed (SDM_ClosePrivate failed)\n";
    if (!report.flushed)
        err << "kxra: the volume could not be flushed before closing\n";
    if (!report.unmounted)
        err << "kxra: the volume could not be unmounted before closing\n";
}

} // namespace

std::string watchPidFile(platform::SpecialFolders& folders)
{
    const auto folder = folders.path(platform::SpecialFolder::Runtime);
    return folder ? *folder + "/kxra-watch.pid" : std::string();
}

int unlockAndWatch(DriveSession& session, KxraEnvironment& environment, std::ostream& err, bool background)
{
    auto& platform = environment.platform;
    if (background) {
        // Split before anything talks to the drive or the buses: the background part does
        // the whole job, the foreground part only waits for the word that the unit is watched.
        const platform::BackgroundSplit split = platform::splitIntoBackground();
        if (split.part == platform::BackgroundSplit::Part::Failed) {
            err << "kxra: the background monitor cannot be started\n";
            return ExitFailed;
        }
        if (split.part == platform::BackgroundSplit::Part::Foreground) {
            if (!split.ready)
                return split.exitCode >= 0 ? split.exitCode : ExitFailed;
            err << "kxra: the user unit is watched in the background (pid " << split.background << ", "
                << watchPidFile(platform.folders) << ")\n";
            return ExitOk;
        }
    }

    session.setAutorunCheckAfterOpening(false); // the monitor's guard runs at once
    const int admitted = session.admit();
    if (admitted != ExitOk)
        return admitted;
    const int unlocked = session.unlock();
    if (unlocked != ExitOk)
        return unlocked;
    // The watch lasts long: other programs (a `kxra lock` among them) may reach the drive.
    session.releaseOperationLock();

    auto& context = session.context();
    const auto& detail = session.discovery().identityDetail();
    flows::MonitorTarget target;
    target.unitNode = flows::UserUnitNode(context.platform.devices, context.state);
    if (target.unitNode.empty())
        target.unitNode = detail.unitNode[0];
    target.usbDevicePath = detail.usbDevicePath;
    std::string model;
    drive::ModelName(context.drive, context.state.Device, model);

    TerminalAutorunNotice notice(err, model);
    flows::UnitMonitor monitor(
        context, session.ops(), context.platform.session, context.platform.attributes, notice, target);
    std::vector<std::string> notes;
    if (monitor.start(notes) == flows::UnitMonitor::Start::SecondMonitor) {
        err << "kxra: another monitor already watches the drive; the user unit stays open under its watch\n";
        return ExitOk;
    }
    for (const auto& note : notes)
        err << "kxra: note: " << note << "\n";
    err << "kxra: watching the user unit at " << context.state.UserMountPoint
        << "; it is closed when the session is locked or ends, the machine sleeps, or on Ctrl+C / SIGTERM\n";
    err.flush();
    if (monitor.finished()) // the guard's first run or a start-up event ended it already
        return ExitOk;

    monitor.onEnded([&](int exitCode, platform::EndReason reason, const flows::CloseReport& report) {
        reportEnd(err, reason, report);
        platform.loop.quit(exitCode);
    });
    monitor.onAutorunRemoved([&](int lines) {
        err << "kxra: AUTORUN.INF removed from the user unit (" << lines << " line(s) not allowed)\n";
    });
    const std::string pidFile = background ? watchPidFile(platform.folders) : std::string();
    if (background)
        detach(pidFile);
    const int code = platform.loop.run();
    if (background) {
        std::error_code ignored;
        std::filesystem::remove(pidFile, ignored);
    }
    return code;
}

} // namespace kxra::cli
