#include "platform/win/win_process_control.h"

#include "platform/log.h"
#include "platform/win/command_line.h"
#include "platform/win/inheritable_handles.h"
#include "platform/win/process_tools.h"
#include "platform/win/unique_handle.h"
#include "platform/win/win_text.h"

#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace kxra::platform {

ProcessId currentProcessId()
{
    return ::GetCurrentProcessId();
}

} // namespace kxra::platform

namespace kxra::platform::win {

namespace {

// Processes started here, by id: their handle keeps the exit code readable after the end.
struct Children {
    std::mutex mutex;
    std::map<DWORD, UniqueHandle> handles;
};

Children& children()
{
    static Children instance;
    return instance;
}

// Forgets children that ended and whose code nobody asked for: a long-running program
// (the tray) starts many.
void forgetEnded(Children& c)
{
    for (auto it = c.handles.begin(); it != c.handles.end();) {
        if (::WaitForSingleObject(it->second.get(), 0) == WAIT_OBJECT_0 && c.handles.size() > 64)
            it = c.handles.erase(it);
        else
            ++it;
    }
}

DWORD asProcessId(ProcessId id)
{
    return id > 0 && id <= 0xFFFFFFFFLL ? static_cast<DWORD>(id) : 0;
}

} // namespace

std::optional<ProcessId> WinProcessControl::start(const ProcessStart& request, int* error)
{
    auto fail = [error](int code) -> std::optional<ProcessId> {
        if (error)
            *error = code;
        return std::nullopt;
    };
    if (request.program.empty())
        return fail(EINVAL);
    const std::wstring program = widen(request.program);
    if (isBatchFile(program))
        return fail(EINVAL);
    std::vector<std::wstring> argv { widen(request.argv0.empty() ? request.program : request.argv0) };
    for (const auto& argument : request.arguments)
        argv.push_back(widen(argument));
    std::wstring line = commandLine(argv);
    const std::wstring folder = widen(request.workingFolder);

    // Quiet: its standard streams read and write nothing. Either way it inherits no other
    // handle of ours.
    InheritableHandles streams;
    if (request.quiet && !streams.openNull())
        return fail(lastErrno());
    STARTUPINFOEXW startup = streams.startupInfo();
    PROCESS_INFORMATION info {};
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT
        | (request.quiet ? CREATE_NO_WINDOW : 0);
    std::unique_lock lock(children().mutex);
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, streams.inherit(), flags, nullptr,
            folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &info)) {
        const int code = lastErrno();
        KXRA_WARN() << "cannot start" << request.program << ::GetLastError();
        return fail(code);
    }
    ::CloseHandle(info.hThread);
    forgetEnded(children());
    children().handles[info.dwProcessId] = UniqueHandle(info.hProcess);
    if (error)
        *error = 0;
    return static_cast<ProcessId>(info.dwProcessId);
}

std::optional<ProcessId> WinProcessControl::findByName(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    const UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid())
        return std::nullopt;
    const std::wstring wanted = widen(name);
    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        // The executable's name exactly, letter case included, and only among this user's
        // own processes: a program of another user is never waited on or asked to end.
        if (wanted == entry.szExeFile && runsAsThisUser(entry.th32ProcessID))
            return static_cast<ProcessId>(entry.th32ProcessID);
    }
    return std::nullopt;
}

bool WinProcessControl::terminate(ProcessId pid)
{
    return askProcessToEnd(asProcessId(pid));
}

bool WinProcessControl::waitForExit(ProcessId pid, unsigned timeoutMs, int* exitCode)
{
    const DWORD id = asProcessId(pid);
    if (id == 0)
        return false;
    HANDLE own = nullptr;
    {
        std::lock_guard guard(children().mutex);
        if (auto it = children().handles.find(id); it != children().handles.end())
            own = it->second.get();
    }
    if (own != nullptr) {
        if (::WaitForSingleObject(own, timeoutMs) != WAIT_OBJECT_0)
            return false;
        DWORD code = 0;
        const bool known = ::GetExitCodeProcess(own, &code);
        if (exitCode)
            *exitCode = known ? static_cast<int>(code) : kExitCodeUnknown;
        return true;
    }
    if (exitCode)
        *exitCode = kExitCodeUnknown;
    const UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, id));
    if (!process.valid())
        return ::GetLastError() == ERROR_INVALID_PARAMETER; // no such process: it has ended
    return ::WaitForSingleObject(process.get(), timeoutMs) == WAIT_OBJECT_0;
}

bool WinProcessControl::openWithDesktop(const std::string& path)
{
    if (path.empty())
        return false;
    const auto rc = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return rc > 32;
}

bool WinProcessControl::launchWithDefaultHandler(
    const std::string& file, const std::string& workingFolder, std::string* why)
{
    const std::wstring target = widen(file);
    const std::wstring folder = widen(workingFolder);
    SHELLEXECUTEINFOW info {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = target.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) {
        if (why)
            *why = windowsErrorText(::GetLastError());
        return false;
    }
    if (info.hProcess != nullptr)
        ::CloseHandle(info.hProcess);
    return true;
}

} // namespace kxra::platform::win
