#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kxra::platform {

// A process of the system: a pid on Linux, a process id on Windows.
using ProcessId = std::int64_t;

// This process.
ProcessId currentProcessId();

struct ProcessStart {
    std::string program; // absolute path of the executable
    std::vector<std::string> arguments; // argv[1..]
    std::string workingFolder; // empty: inherit
    bool quiet = false; // standard output and error go to /dev/null
    std::string argv0 {}; // the name the program sees as argv[0]; empty: the program path
};

// Exit code reported for a process that ended by a signal: 128 + the signal number.
// A process that is not our child ends with an unknown code: kExitCodeUnknown.
inline constexpr int kExitCodeUnknown = -1;

// Process start without a shell, lookup by executable name, ending a process.
class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    // Starts the program detached; its process id, or nothing (errno-style code in error).
    virtual std::optional<ProcessId> start(const ProcessStart& request, int* error = nullptr) = 0;
    // The first running process whose executable file name equals name exactly.
    virtual std::optional<ProcessId> findByName(const std::string& name) = 0;
    // Asks the process to end (SIGTERM); true when the request was delivered.
    virtual bool terminate(ProcessId pid) = 0;
    // Waits until the process has ended or the time is up; true when it ended. When it
    // ended and exitCode is given, *exitCode receives its exit code (see kExitCodeUnknown).
    virtual bool waitForExit(ProcessId pid, unsigned timeoutMs, int* exitCode = nullptr) = 0;
    // Opens a document or folder with the desktop's opener (shell "open").
    virtual bool openWithDesktop(const std::string& path) = 0;
    // Starts a file through the desktop's default handler for its type (the shell's
    // default verb; a Windows program runs through Wine where the user installed it),
    // from workingFolder. False when no handler takes it, with the reason in *why.
    virtual bool launchWithDefaultHandler(
        const std::string& file, const std::string& workingFolder, std::string* why)
        = 0;
};

} // namespace kxra::platform
