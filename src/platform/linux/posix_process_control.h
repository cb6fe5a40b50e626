#pragma once

#include "platform/process_control.h"

namespace kxra::platform {

// Processes on Linux: posix_spawn without a shell (each argument reaches the program
// verbatim), lookup through /proc, SIGTERM, polling for the end, xdg-open,
// gio open for the default handler of a file.
class PosixProcessControl : public ProcessControl {
public:
    std::optional<pid_t> start(const ProcessStart& request, int* error = nullptr) override;
    std::optional<pid_t> findByName(const std::string& name) override;
    bool terminate(pid_t pid) override;
    bool waitForExit(pid_t pid, unsigned timeoutMs, int* exitCode = nullptr) override;
    bool openWithDesktop(const std::string& path) override;
    bool launchWithDefaultHandler(
        const std::string& file, const std::string& workingFolder, std::string* why) override;
};

// The executable file name of a running process ("" when unknown): the target of
// /proc/<pid>/exe, else /proc/<pid>/comm.
std::string processFileName(pid_t pid, bool* fromComm = nullptr);

} // namespace kxra::platform
