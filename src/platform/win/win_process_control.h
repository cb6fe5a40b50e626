#pragma once

#include "platform/process_control.h"

namespace kxra::platform::win {

// Processes on Windows: CreateProcess without a shell (each argument quoted so that the
// program's runtime gives it back verbatim; batch files, which only the command
// interpreter runs, are refused), a process snapshot for the lookup by executable name,
// close requests to a process's windows for its end, the shell's "open" verb for
// documents.
class WinProcessControl : public ProcessControl {
public:
    std::optional<ProcessId> start(const ProcessStart& request, int* error = nullptr) override;
    std::optional<ProcessId> findByName(const std::string& name) override;
    bool terminate(ProcessId pid) override;
    bool waitForExit(ProcessId pid, unsigned timeoutMs, int* exitCode = nullptr) override;
    bool openWithDesktop(const std::string& path) override;
    bool launchWithDefaultHandler(
        const std::string& file, const std::string& workingFolder, std::string* why) override;
};

} // namespace kxra::platform::win
