#include "programs/running_process.h"

#include <string>
#include <thread>

namespace kxra::test {

namespace fs = std::filesystem;

std::optional<pid_t> processRunning(const fs::path& path)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
        if (!error && exe == path)
            return static_cast<pid_t>(std::stoi(name));
    }
    return std::nullopt;
}

std::optional<pid_t> waitForProcess(const fs::path& path, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (auto pid = processRunning(path))
            return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

} // namespace kxra::test
