#include "cli/watch_command.h"

#include "cli/exit_codes.h"
#include "cli/terminal_autorun_notice.h"
#include "drive/drive_identity.h"
#include "flows/monitor/unit_monitor.h"
#include "flows/password/unlock.h"
#include "platform/linux/desktop_session_events.h"
#include "platform/linux/fat_file_attributes.h"
#include "platform/linux/lock_file_mutexes.h"
#include "platform/unique_fd.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

namespace kxra::cli {

namespace {

// The parent's half of --daemon: waits until the child watches (one byte on the pipe)
// or ended before (the pipe closes), and answers for it.
int waitForBackgroundMonitor(pid_t child, platform::UniqueFd readEnd, std::ostream& err)
{
    char status = 0;
    ssize_t n;
    do {
        n = ::read(readEnd.get(), &status, 1);
    } while (n < 0 && errno == EINTR);
    readEnd.reset();
    if (n == 1) {
        err << "kxra: the user unit is watched in the background (pid " << child << ", " << watchPidFile()
            << ")\n";
        return ExitOk;
    }
    int wstatus = 0;
    while (::waitpid(child, &wstatus, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : ExitFailed;
}

bool writePidFile(const std::string& path)
{
    if (path.empty())
        return false;
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        return false;
    const std::string text = std::to_string(::getpid()) + "\n";
    return ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fd.close();
}

// The child's half: leaves the terminal and tells the parent it watches.
void detach(platform::UniqueFd writeEnd)
{
    std::cout.flush();
    std::cerr.flush();
    writePidFile(watchPidFile());
    const char ok = '0';
    [[maybe_unused]] const ssize_t n = ::write(writeEnd.get(), &ok, 1);
    writeEnd.reset();
    ::setsid();
    const platform::UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (null.valid()) {
        ::dup2(null.get(), 0);
        ::dup2(null.get(), 1);
        ::dup2(null.get(), 2);
    }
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

std::string watchPidFile()
{
    const auto folder = platform::userRuntimeFolder();
    return folder ? *folder + "/kxra-watch.pid" : std::string();
}

int unlockAndWatch(DriveSession& session, KxraEnvironment& environment, std::ostream& err, bool background)
{
    if (QCoreApplication::instance() == nullptr) {
        err << "kxra: watching needs the program's event loop\n";
        return ExitFailed;
    }
    platform::UniqueFd readEnd, writeEnd;
    if (background) {
        // Fork before anything talks to the drive or the buses: the child does the whole
        // job, the parent only waits for the word that the unit is watched.
        int pipeEnds[2] = { -1, -1 };
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
            err << "kxra: the background monitor cannot be started\n";
            return ExitFailed;
        }
        readEnd.reset(pipeEnds[0]);
        writeEnd.reset(pipeEnds[1]);
        const pid_t child = ::fork();
        if (child < 0) {
            err << "kxra: the background monitor cannot be started\n";
            return ExitFailed;
        }
        if (child > 0) {
            writeEnd.reset();
            return waitForBackgroundMonitor(child, std::move(readEnd), err);
        }
        readEnd.reset();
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

    platform::DesktopSessionEvents events;
    platform::FatFileAttributes attributes;
    TerminalAutorunNotice notice(err, model);
    flows::UnitMonitor monitor(context, session.ops(), events, attributes, notice, target);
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

    QEventLoop loop;
    QObject::connect(&monitor, &flows::UnitMonitor::ended, &loop,
        [&](int exitCode, platform::EndReason reason, const flows::CloseReport& report) {
            reportEnd(err, reason, report);
            loop.exit(exitCode);
        });
    QObject::connect(&monitor, &flows::UnitMonitor::autorunRemoved, &loop, [&](int lines) {
        err << "kxra: AUTORUN.INF removed from the user unit (" << lines << " line(s) not allowed)\n";
    });
    if (background)
        detach(std::move(writeEnd));
    const int code = loop.exec();
    if (background)
        ::unlink(watchPidFile().c_str());
    (void)environment;
    return code;
}

} // namespace kxra::cli
