#include "platform/fake/fake_process_control.h"

namespace kxra::platform {

std::optional<ProcessId> FakeProcessControl::start(const ProcessStart& request, int* error)
{
    m_started.push_back(request);
    if (error)
        *error = m_startError;
    if (m_startError != 0)
        return std::nullopt;
    auto slash = request.program.rfind('/');
    return addRunning(slash == std::string::npos ? request.program : request.program.substr(slash + 1));
}

ProcessId FakeProcessControl::addRunning(const std::string& name, bool endsOnTerminate)
{
    ProcessId pid = m_nextPid++;
    m_running[pid] = Running { name, endsOnTerminate };
    return pid;
}

std::optional<ProcessId> FakeProcessControl::findByName(const std::string& name)
{
    for (const auto& [pid, process] : m_running) {
        if (process.name == name)
            return pid;
    }
    return std::nullopt;
}

bool FakeProcessControl::terminate(ProcessId pid)
{
    m_terminated.push_back(pid);
    auto it = m_running.find(pid);
    if (it == m_running.end())
        return false;
    if (it->second.endsOnTerminate)
        m_running.erase(it);
    return true;
}

bool FakeProcessControl::waitForExit(ProcessId pid, unsigned timeoutMs, int* exitCode)
{
    m_waits.push_back(timeoutMs);
    if (m_onWait)
        m_onWait(pid, timeoutMs);
    if (m_running.count(pid) != 0)
        return false;
    if (exitCode) {
        auto it = m_exitCodes.find(pid);
        *exitCode = it == m_exitCodes.end() ? 0 : it->second;
    }
    return true;
}

bool FakeProcessControl::openWithDesktop(const std::string& path)
{
    m_opened.push_back(path);
    return m_startError == 0;
}

bool FakeProcessControl::launchWithDefaultHandler(
    const std::string& file, const std::string& workingFolder, std::string* why)
{
    m_launched.push_back(ProcessStart { file, {}, workingFolder, false });
    if (m_launchRefusal.empty())
        return true;
    if (why)
        *why = m_launchRefusal;
    return false;
}

} // namespace kxra::platform
