#pragma once

// Finding a program a test started indirectly (a launcher's detached copy) by the
// executable it runs, to wait for it or end it by its process id.

#include <chrono>
#include <filesystem>
#include <optional>
#include <sys/types.h>

namespace kxra::test {

// The process running the executable at path (read from /proc/PID/exe), if any.
std::optional<pid_t> processRunning(const std::filesystem::path& path);

std::optional<pid_t> waitForProcess(const std::filesystem::path& path, std::chrono::milliseconds timeout);

} // namespace kxra::test
