#pragma once

// Finding a program a test started indirectly (a launcher's detached copy) by the
// executable it runs, to wait for it or end it by its process id.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kxra::test {

// The process running the executable at path (read from /proc/PID/exe), if any.
std::optional<pid_t> processRunning(const std::filesystem::path& path);

std::optional<pid_t> waitForProcess(const std::filesystem::path& path, std::chrono::milliseconds timeout);

// One process of an executable: the name it was started under and its working folder.
struct RunningProgram {
    pid_t pid = 0;
    std::string argv0;
    std::filesystem::path workingFolder;
};

// Every process running the executable at path.
std::vector<RunningProgram> processesOf(const std::filesystem::path& path);

// The first process of the executable that matches, waited for up to timeout.
std::optional<RunningProgram> waitForProgram(const std::filesystem::path& exe,
    const std::function<bool(const RunningProgram&)>& match, std::chrono::milliseconds timeout);

// The process watches a folder with inotify (how the tray waits for arrivals).
bool watchesFolders(pid_t pid);

} // namespace kxra::test
