// Running a built program as a user or a script does, on Windows: its own command line
// and environment, standard input from a text, output and errors captured apart, a
// time-out.

#include "support/program_run.h"

#include "platform/win/command_line.h"
#include "platform/win/win_text.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <mutex>
#include <stdexcept>

namespace kxra::test {

namespace {

using platform::win::narrow;
using platform::win::widen;

struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset()
    {
        if (value != nullptr && value != INVALID_HANDLE_VALUE)
            ::CloseHandle(value);
        value = nullptr;
    }
};

// A pipe whose child end (0 reads, 1 writes) the started program inherits.
struct Pipe {
    Handle read, write;
    explicit Pipe(int childEnd, DWORD buffer = 0)
    {
        if (!::CreatePipe(&read.value, &write.value, nullptr, buffer))
            throw std::runtime_error("CreatePipe failed");
        ::SetHandleInformation(
            childEnd == 0 ? read.value : write.value, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
};

std::wstring upper(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towupper(c); });
    return text;
}

// Programs are started one at a time: a pipe end made inheritable for one must not be
// inherited by another started meanwhile from another thread.
std::mutex g_starting;

} // namespace

std::vector<std::string> mergedEnvironment(const std::map<std::string, std::optional<std::string>>& changes)
{
    // Names are compared without regard to case, as Windows does.
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> all;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
            const std::wstring text = entry;
            const std::size_t eq = text.find(L'=', 1); // "=C:=C:\..." names start with '='
            if (eq != std::wstring::npos)
                all[upper(text.substr(0, eq))] = { text.substr(0, eq), text.substr(eq + 1) };
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : changes) {
        const std::wstring wideName = widen(name);
        if (value)
            all[upper(wideName)] = { wideName, widen(*value) };
        else
            all.erase(upper(wideName));
    }
    std::vector<std::string> list;
    for (const auto& [key, entry] : all)
        list.push_back(narrow(entry.first) + "=" + narrow(entry.second));
    return list;
}

std::filesystem::path builtProgram(const std::string& name)
{
    // The test programs are built into the tests folder of the build, the programs into the build.
    wchar_t own[MAX_PATH * 4] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, own, MAX_PATH * 4);
    const std::filesystem::path tests = std::filesystem::path(std::wstring(own, length)).parent_path();
    return tests.parent_path() / (name + ".exe");
}

ProgramResult runProgram(const ProgramRun& run)
{
    Pipe in(0, 1 << 20), out(1), err(1);
    std::vector<std::wstring> argv { run.program.wstring() };
    for (const std::string& a : run.args)
        argv.push_back(widen(a));
    std::wstring line = platform::win::commandLine(argv);
    std::wstring environment = platform::win::environmentBlock(mergedEnvironment(run.env));
    const std::wstring folder = run.workDir ? run.workDir->wstring() : std::wstring();

    PROCESS_INFORMATION info {};
    {
        const std::lock_guard<std::mutex> starting(g_starting);
        HANDLE inherited[3] = { in.read.value, out.write.value, err.write.value };
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        std::vector<unsigned char> attributes(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)
            || !::UpdateProcThreadAttribute(
                list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr, nullptr))
            throw std::runtime_error("cannot name the handles to inherit");
        STARTUPINFOEXW startup {};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = in.read.value;
        startup.StartupInfo.hStdOutput = out.write.value;
        startup.StartupInfo.hStdError = err.write.value;
        startup.lpAttributeList = list;
        const BOOL started = ::CreateProcessW(run.program.wstring().c_str(), line.data(), nullptr, nullptr,
            TRUE, CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW,
            environment.data(), folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &info);
        const DWORD error = ::GetLastError();
        ::DeleteProcThreadAttributeList(list);
        in.read.reset();
        out.write.reset();
        err.write.reset();
        if (!started)
            throw std::runtime_error("cannot start " + narrow(run.program.wstring()) + ": "
                + platform::win::windowsErrorText(error));
    }
    ::CloseHandle(info.hThread);
    Handle process;
    process.value = info.hProcess;

    ProgramResult result;
    // The input fits the pipe's buffer (made large for it): written at once, then the end.
    DWORD written = 0;
    for (std::size_t at = 0; at < run.input.size(); at += written) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(run.input.size() - at, 1 << 16));
        if (!::WriteFile(in.write.value, run.input.data() + at, chunk, &written, nullptr) || written == 0)
            break; // the program ended without reading it all
    }
    in.write.reset();
    // Output and errors as they come; once the program has ended, what is left in the
    // pipes is taken and no more is waited for (a program it started may hold them open).
    const auto deadline = std::chrono::steady_clock::now() + run.timeout;
    bool ended = false;
    for (;;) {
        bool took = false;
        for (auto [pipe, text] :
            { std::pair { out.read.value, &result.out }, std::pair { err.read.value, &result.err } }) {
            DWORD waiting = 0;
            char buffer[4096];
            DWORD got = 0;
            if (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0
                && ::ReadFile(pipe, buffer, std::min<DWORD>(waiting, sizeof buffer), &got, nullptr)
                && got > 0) {
                text->append(buffer, got);
                took = true;
            }
        }
        if (took)
            continue;
        if (ended)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timedOut = true;
            ::TerminateProcess(process.value, 1);
            ::WaitForSingleObject(process.value, INFINITE);
            break;
        }
        ended = ::WaitForSingleObject(process.value, 5) == WAIT_OBJECT_0;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.value, &code);
    result.exitCode = result.timedOut ? -1 : static_cast<int>(code);
    return result;
}

} // namespace kxra::test
