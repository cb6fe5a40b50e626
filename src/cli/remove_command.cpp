#include "cli/exit_codes.h"
#include "cli/watch_command.h"
#include "flows/monitor/safe_removal.h"

namespace kxra::cli {

namespace {
// How long a monitor gets to close its unit after SIGTERM.
constexpr unsigned kMonitorEndWaitMs = 15000;
} // namespace

void endRunningMonitor(platform::NamedMutexes& mutexes, std::ostream& err)
{
    if (!mutexes.heldElsewhere("KXRAAES_M2"))
        return;
    err << "kxra: asking the running monitor to close the user unit\n";
    if (!mutexes.endHolder("KXRAAES_M2", kMonitorEndWaitMs))
        err << "kxra: the monitor did not end in time\n";
}

int removeSafely(DriveSession& session, std::ostream& err)
{
    auto& mutexes = session.context().platform.mutexes;
    auto endOtherMonitor = [&err, &mutexes] { endRunningMonitor(mutexes, err); };
    switch (flows::OnSafeRemoval(session.context(), session.ops(), session.identity(), endOtherMonitor)) {
    case flows::SafeRemovalOutcome::Removed:
        return ExitOk;
    case flows::SafeRemovalOutcome::NotChecked:
        return ExitNoDrive;
    case flows::SafeRemovalOutcome::Failed:
        break;
    }
    return ExitFailed;
}

} // namespace kxra::cli
