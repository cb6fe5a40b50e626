#include "platform/captured_run.h"

#include "platform/win/command_line.h"
#include "platform/win/inheritable_handles.h"
#include "platform/win/unique_handle.h"
#include "platform/win/win_text.h"

#include <windows.h>

#include <chrono>
#include <optional>

namespace kxra::platform {

namespace {

// The program a name stands for: a path as it is, a bare name looked up in this
// process's PATH (".exe" added when it has no extension), then in the extra folders.
std::optional<std::wstring> locate(const CapturedRunRequest& request)
{
    const std::wstring name = win::widen(request.argv[0]);
    if (name.find_first_of(L"\\/:") != std::wstring::npos)
        return name;
    wchar_t found[MAX_PATH * 4];
    if (::SearchPathW(nullptr, name.c_str(), L".exe", MAX_PATH * 4, found, nullptr) != 0)
        return std::wstring(found);
    for (const std::string& folder : request.extraFolders) {
        const std::wstring wideFolder = win::widen(folder);
        if (::SearchPathW(wideFolder.c_str(), name.c_str(), L".exe", MAX_PATH * 4, found, nullptr) != 0)
            return std::wstring(found);
    }
    return std::nullopt;
}

} // namespace

CapturedRun runCaptured(const CapturedRunRequest& request)
{
    CapturedRun result;
    if (request.argv.empty())
        return result;
    const auto program = locate(request);
    if (!program || win::isBatchFile(*program))
        return result;
    HANDLE readRaw = nullptr, writeRaw = nullptr;
    if (!::CreatePipe(&readRaw, &writeRaw, nullptr, 0))
        return result;
    const win::UniqueHandle readEnd(readRaw);
    win::UniqueHandle writeEnd(writeRaw);
    win::InheritableHandles streams;
    if (!streams.nullInputAndOutputTo(writeEnd.get()))
        return result;
    writeEnd.reset(); // the child holds its own copy; ours would keep the pipe from ending

    std::vector<std::wstring> argv { *program };
    for (std::size_t i = 1; i < request.argv.size(); ++i)
        argv.push_back(win::widen(request.argv[i]));
    std::wstring line = win::commandLine(argv);
    std::wstring environment = win::environmentBlock(request.environment);
    STARTUPINFOEXW startup = streams.startupInfo();
    PROCESS_INFORMATION info {};
    if (!::CreateProcessW(program->c_str(), line.data(), nullptr, nullptr, streams.inherit(),
            CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, environment.data(),
            nullptr, &startup.StartupInfo, &info))
        return result;
    ::CloseHandle(info.hThread);
    const win::UniqueHandle process(info.hProcess);
    result.started = true;
    // The child's copies of the pipe go with it; until then only ours is left open here.
    streams.close();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request.timeoutMs);
    char buffer[4096];
    bool ended = false;
    for (;;) {
        DWORD waiting = 0;
        if (!::PeekNamedPipe(readEnd.get(), nullptr, 0, nullptr, &waiting, nullptr))
            break; // every writer closed its end
        if (waiting > 0) {
            DWORD got = 0;
            if (!::ReadFile(readEnd.get(), buffer, std::min<DWORD>(waiting, sizeof buffer), &got, nullptr))
                break;
            if (result.output.size() < request.outputCap)
                result.output.append(
                    buffer, std::min<std::size_t>(got, request.outputCap - result.output.size()));
            continue;
        }
        if (ended)
            break; // ended, and nothing left to read now
        if (std::chrono::steady_clock::now() >= deadline) {
            ::TerminateProcess(process.get(), 1);
            result.timedOut = true;
            break;
        }
        ended = ::WaitForSingleObject(process.get(), 10) == WAIT_OBJECT_0;
    }
    ::WaitForSingleObject(process.get(), 5000);
    DWORD code = 0;
    if (!result.timedOut && ::GetExitCodeProcess(process.get(), &code) && code != STILL_ACTIVE)
        result.exitCode = static_cast<int>(code);
    return result;
}

} // namespace kxra::platform
