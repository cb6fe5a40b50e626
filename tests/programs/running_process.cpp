#include "programs/running_process.h"

#include <fstream>
#include <string>
#include <thread>

namespace kxra::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A /proc file can vanish between listing and reading (the process ended, the
// descriptor was closed); libstdc++ then throws from the read: that is no match.
std::string readAll(const fs::path& path)
{
    try {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

bool isProcessFolder(const fs::path& entry)
{
    const std::string name = entry.filename().string();
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

std::optional<pid_t> processRunning(const fs::path& path)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        if (!isProcessFolder(entry.path()))
            continue;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
        if (!error && exe == path)
            return static_cast<pid_t>(std::stoi(entry.path().filename().string()));
    }
    return std::nullopt;
}

std::optional<pid_t> waitForProcess(const fs::path& path, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (auto pid = processRunning(path))
            return pid;
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

std::vector<RunningProgram> processesOf(const fs::path& path)
{
    std::vector<RunningProgram> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        if (!isProcessFolder(entry.path()))
            continue;
        std::error_code linkError;
        if (fs::read_symlink(entry.path() / "exe", linkError) != path || linkError)
            continue;
        const std::string cmdline = readAll(entry.path() / "cmdline");
        found.push_back({ static_cast<pid_t>(std::stoi(entry.path().filename().string())),
            cmdline.substr(0, cmdline.find('\0')), fs::read_symlink(entry.path() / "cwd", linkError) });
    }
    return found;
}

std::optional<RunningProgram> waitForProgram(const fs::path& exe,
    const std::function<bool(const RunningProgram&)>& match, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        for (const auto& program : processesOf(exe)) {
            if (match(program))
                return program;
        }
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

bool watchesFolders(pid_t pid)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fdinfo", error)) {
        if (readAll(entry.path()).find("inotify wd:") != std::string::npos)
            return true;
    }
    return false;
}

} // namespace kxra::test
