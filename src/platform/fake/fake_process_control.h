#pragma once

#include "platform/process_control.h"

#include <functional>
#include <map>

namespace kxra::platform {

// Processes as a script: starts are recorded, running processes are a table a test
// fills, and a process may be told to end when asked (SIGTERM) or to ignore it.
class FakeProcessControl : public ProcessControl {
public:
    struct Running {
        std::string name;
        bool endsOnTerminate = true;
    };

    std::optional<ProcessId> start(const ProcessStart& request, int* error = nullptr) override;
    std::optional<ProcessId> findByName(const std::string& name) override;
    bool terminate(ProcessId pid) override;
    bool waitForExit(ProcessId pid, unsigned timeoutMs, int* exitCode = nullptr) override;
    bool openWithDesktop(const std::string& path) override;
    bool launchWithDefaultHandler(
        const std::string& file, const std::string& workingFolder, std::string* why) override;

    ProcessId addRunning(const std::string& name, bool endsOnTerminate = true);
    // Ends the process with the exit code that waits report.
    void end(ProcessId pid, int exitCode = 0)
    {
        m_running.erase(pid);
        m_exitCodes[pid] = exitCode;
    }
    bool isRunning(ProcessId pid) const { return m_running.count(pid) != 0; }
    // Start fails with this error code (0: starts succeed).
    void failStarts(int error) { m_startError = error; }
    // Runs when waitForExit is called (a test's chance to end a process or move the clock).
    void onWait(std::function<void(ProcessId, unsigned)> hook) { m_onWait = std::move(hook); }

    const std::vector<ProcessStart>& started() const { return m_started; }
    const std::vector<ProcessId>& terminated() const { return m_terminated; }
    const std::vector<std::string>& opened() const { return m_opened; }
    // Files given to the default handler, with the folder they were started from.
    const std::vector<ProcessStart>& launched() const { return m_launched; }
    // The default handler is missing: launches fail with this reason.
    void refuseLaunches(std::string why) { m_launchRefusal = std::move(why); }
    const std::vector<unsigned>& waits() const { return m_waits; }

private:
    std::map<ProcessId, Running> m_running;
    std::map<ProcessId, int> m_exitCodes;
    ProcessId m_nextPid = 1000;
    int m_startError = 0;
    std::function<void(ProcessId, unsigned)> m_onWait;
    std::vector<ProcessStart> m_started;
    std::vector<ProcessId> m_terminated;
    std::vector<std::string> m_opened;
    std::vector<ProcessStart> m_launched;
    std::string m_launchRefusal;
    std::vector<unsigned> m_waits;
};

} // namespace kxra::platform
