#include "ui_windows/child_process.h"

namespace kxra::test::win {

namespace {

std::wstring quoted(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    for (wchar_t c : arg) {
        if (c == L'"')
            out += L'\\';
        out += c;
    }
    return out + L"\"";
}

std::wstring commandLine(const std::wstring& path, const std::vector<std::wstring>& args)
{
    std::wstring line = quoted(path);
    for (const auto& arg : args)
        line += L" " + quoted(arg);
    return line;
}

// Wine on a busy machine now and then fails a start with ERROR_INTERNAL_ERROR before the
// program runs at all (as the program tests' runner knows): that start is tried again,
// 200 ms later, up to three times; any other failure is the test's. The last error is
// kept for the test's message.
BOOL startProcess(
    std::wstring& line, DWORD flags, STARTUPINFOW& startup, PROCESS_INFORMATION& info, DWORD* error = nullptr)
{
    for (int tries = 0;; ++tries) {
        if (CreateProcessW(
                nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &info))
            return TRUE;
        const DWORD last = GetLastError();
        if (error != nullptr)
            *error = last;
        if (tries == 2 || last != ERROR_INTERNAL_ERROR)
            return FALSE;
        Sleep(200);
    }
}

} // namespace

std::wstring buildFolder()
{
    wchar_t path[MAX_PATH] {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder.resize(folder.rfind(L'\\')); // ...\tests
    folder.resize(folder.rfind(L'\\') + 1);
    return folder;
}

Captured runCaptured(const std::wstring& program, const std::vector<std::wstring>& args, DWORD timeoutMs,
    const std::string& input)
{
    Captured result;
    SECURITY_ATTRIBUTES inherit { sizeof(inherit), nullptr, TRUE };
    HANDLE readOut = nullptr, writeOut = nullptr, readIn = nullptr, writeIn = nullptr;
    CreatePipe(&readOut, &writeOut, &inherit, 0);
    CreatePipe(&readIn, &writeIn, &inherit, 0);
    SetHandleInformation(readOut, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(writeIn, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readIn;
    startup.hStdOutput = writeOut;
    startup.hStdError = writeOut;
    PROCESS_INFORMATION info {};
    std::wstring line = commandLine(buildFolder() + program, args);
    DWORD error = 0;
    const BOOL started = startProcess(line, CREATE_NO_WINDOW, startup, info, &error);
    CloseHandle(writeOut);
    CloseHandle(readIn);
    if (!started) {
        CloseHandle(readOut);
        CloseHandle(writeIn);
        result.output = "could not start the program (error " + std::to_string(error) + ")";
        return result;
    }
    DWORD written = 0;
    if (!input.empty())
        WriteFile(writeIn, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    CloseHandle(writeIn);
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    char buffer[4096];
    for (;;) {
        DWORD available = 0;
        if (PeekNamedPipe(readOut, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            DWORD read = 0;
            if (ReadFile(readOut, buffer, sizeof(buffer), &read, nullptr) && read > 0)
                result.output.append(buffer, read);
            continue;
        }
        if (WaitForSingleObject(info.hProcess, 20) == WAIT_OBJECT_0) {
            DWORD read = 0;
            while (PeekNamedPipe(readOut, nullptr, 0, nullptr, &available, nullptr) && available > 0
                && ReadFile(readOut, buffer, sizeof(buffer), &read, nullptr) && read > 0)
                result.output.append(buffer, read);
            DWORD code = 0;
            GetExitCodeProcess(info.hProcess, &code);
            result.exitCode = static_cast<int>(code);
            break;
        }
        if (GetTickCount64() > deadline) {
            TerminateProcess(info.hProcess, 1);
            result.output += "\n(ended after the time-out)";
            break;
        }
    }
    CloseHandle(readOut);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return result;
}

RunningProgram::~RunningProgram()
{
    if (m_info.hProcess != nullptr) {
        if (WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_info.hProcess, 1);
        CloseHandle(m_info.hProcess);
        CloseHandle(m_info.hThread);
    }
}

bool RunningProgram::start(const std::wstring& program, const std::vector<std::wstring>& args)
{
    std::wstring line = commandLine(buildFolder() + program, args);
    // The program and what it starts (its relocated copy, the file manager it opens) get
    // NUL as their streams, never the test's: ctest waits for every holder of its pipes.
    SECURITY_ATTRIBUTES inherit { sizeof(inherit), nullptr, TRUE };
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = nul;
    startup.hStdError = nul;
    const BOOL started = startProcess(line, 0, startup, m_info);
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    return started != FALSE;
}

bool RunningProgram::waitExit(DWORD timeoutMs, DWORD* exitCode)
{
    if (m_info.hProcess == nullptr || WaitForSingleObject(m_info.hProcess, timeoutMs) != WAIT_OBJECT_0)
        return false;
    if (exitCode != nullptr)
        GetExitCodeProcess(m_info.hProcess, exitCode);
    return true;
}

void endProcessById(DWORD processId)
{
    if (const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId)) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
}

} // namespace kxra::test::win
