#pragma once

#include "platform/process_control.h"

#include <sys/types.h>

namespace kxra::platform {

// Processes on Linux: posix_spawn without a shell (each argument reaches the program
// verbatim), lookup through /proc, SIGTERM, polling for the end, xdg-open,
// gio open for the default handler of a file.
class PosixProcessControl : public ProcessControl {
public:
    std::optional<ProcessId> start(const ProcessStart& request, int* error = nullptr) override;
    std::optional<ProcessId> findByName(const std::string& name) override;
    bool terminate(ProcessId pid) override;
    bool waitForExit(ProcessId pid, unsigned timeoutMs, int* exitCode = nullptr) override;
    bool openWithDesktop(const std::string& path) override;
    bool launchWithDefaultHandler(
        const std::string& file, const std::string& workingFolder, std::string* why) override;
};

// The executable file name of a running process ("" when unknown): the target of
// /proc/<pid>/exe, else /proc/<pid>/comm.
std::string processFileName(pid_t pid, bool* fromComm = nullptr);

} // namespace kxra::platform
