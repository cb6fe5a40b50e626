#include "platform/background.h"

#include "platform/file.h"
#include "platform/win/unique_handle.h"
#include "platform/win/win_text.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <string>
#include <vector>

// Windows has no fork: the background part is this program started again with the same
// command line, which reaches the same split and learns from the environment that it is
// the background part. It shares the console and the standard streams until it is ready;
// the foreground part waits for the event it was handed, or for its end.

namespace kxra::platform {

namespace {

constexpr wchar_t kPartVariable[] = L"KXRA_BACKGROUND_READY";
HANDLE g_ready = nullptr; // the background part's event until it said it is ready

HANDLE inheritableCopy(HANDLE handle)
{
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE
        || !::DuplicateHandle(
            ::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

} // namespace

BackgroundSplit splitIntoBackground()
{
    BackgroundSplit split;
    wchar_t value[32] = {};
    if (::GetEnvironmentVariableW(kPartVariable, value, 32) > 0) {
        // The background part: the handle of the foreground's event was inherited.
        ::SetEnvironmentVariableW(kPartVariable, nullptr); // not for the programs it starts
        g_ready = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(value, nullptr, 10)));
        split.part = BackgroundSplit::Part::Background;
        return split;
    }
    SECURITY_ATTRIBUTES inheritable { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
    const win::UniqueHandle ready(::CreateEventW(&inheritable, TRUE, FALSE, nullptr));
    if (!ready.valid())
        return split;
    std::vector<win::UniqueHandle> streams;
    for (const DWORD which : { STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE })
        streams.emplace_back(inheritableCopy(::GetStdHandle(which)));
    std::vector<HANDLE> passed { ready.get() };
    STARTUPINFOEXW startup {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = streams[0].get();
    startup.StartupInfo.hStdOutput = streams[1].get();
    startup.StartupInfo.hStdError = streams[2].get();
    for (const auto& stream : streams)
        if (stream.valid())
            passed.push_back(stream.get());
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> attributes(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size))
        return split;
    // Exactly these handles pass to the background part, nothing else of ours.
    const bool listed = ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, passed.data(),
        passed.size() * sizeof(HANDLE), nullptr, nullptr);
    startup.lpAttributeList = listed ? list : nullptr;

    const std::wstring program = win::widen(ownExecutablePath());
    std::wstring line = ::GetCommandLineW();
    ::SetEnvironmentVariableW(kPartVariable,
        std::to_wstring(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(ready.get())))
            .c_str());
    PROCESS_INFORMATION info {};
    const BOOL started = listed
        && ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
            CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
            &info);
    ::SetEnvironmentVariableW(kPartVariable, nullptr);
    ::DeleteProcThreadAttributeList(list);
    if (!started)
        return split;
    ::CloseHandle(info.hThread);
    const win::UniqueHandle background(info.hProcess);
    split.part = BackgroundSplit::Part::Foreground;
    split.background = info.dwProcessId;
    const HANDLE waited[2] = { ready.get(), background.get() };
    const DWORD rc = ::WaitForMultipleObjects(2, waited, FALSE, INFINITE);
    if (rc == WAIT_OBJECT_0) {
        split.ready = true;
        return split;
    }
    DWORD code = 0;
    split.exitCode = ::GetExitCodeProcess(background.get(), &code) ? static_cast<int>(code) : -1;
    return split;
}

void backgroundReady()
{
    if (g_ready == nullptr)
        return;
    ::SetEvent(g_ready);
    ::CloseHandle(g_ready);
    g_ready = nullptr;
    // Leaves the console: the streams go to nothing from now on.
    ::FreeConsole();
    const int null = ::_open("NUL", _O_RDWR | _O_BINARY);
    if (null >= 0) {
        ::_dup2(null, 0);
        ::_dup2(null, 1);
        ::_dup2(null, 2);
        ::_close(null);
    }
    for (const DWORD which : { STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE })
        ::SetStdHandle(which,
            reinterpret_cast<HANDLE>(::_get_osfhandle(which == STD_INPUT_HANDLE ? 0
                    : which == STD_OUTPUT_HANDLE                                ? 1
                                                                                : 2)));
}

} // namespace kxra::platform
