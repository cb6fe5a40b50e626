#pragma once

// Programs of the build started from a test under Wine: run to the end with their
// output captured, or left running to be driven.

#include <windows.h>

#include <string>
#include <vector>

namespace kxra::test::win {

// The build folder (the test program lies in its tests/ folder), with a trailing backslash.
std::wstring buildFolder();

struct Captured {
    int exitCode = -1; // -1 also when it did not end within the time
    std::string output; // standard output and error
};
// Runs program (a file of the build folder) with the arguments, waits up to timeoutMs.
Captured runCaptured(const std::wstring& program, const std::vector<std::wstring>& args,
    DWORD timeoutMs = 60000, const std::string& input = {});

class RunningProgram {
public:
    RunningProgram() = default;
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool start(const std::wstring& program, const std::vector<std::wstring>& args = {});
    // The exit code, or nothing within timeoutMs.
    bool waitExit(DWORD timeoutMs, DWORD* exitCode = nullptr);
    DWORD processId() const { return m_info.dwProcessId; }

private:
    PROCESS_INFORMATION m_info {};
};

// Ends the process (a relocated copy a launcher started, found by its window) and waits for it.
void endProcessById(DWORD processId);

} // namespace kxra::test::win
