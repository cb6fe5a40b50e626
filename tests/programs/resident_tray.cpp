#include "programs/resident_tray.h"

#include "support/program_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

namespace kxra::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

ResidentTray::ResidentTray(fs::path dataHome)
    : m_dataHome(std::move(dataHome))
{
}

ResidentTray::~ResidentTray()
{
    endAll();
}

std::optional<RunningProgram> ResidentTray::start(
    const std::map<std::string, std::optional<std::string>>& env)
{
    ProgramRun run { installed(), {}, env, {}, {}, 30s };
    const ProgramResult launcher = runProgram(run);
    EXPECT_EQ(launcher.exitCode, 0) << launcher.err;
    return waitForTray(20s);
}

std::optional<RunningProgram> ResidentTray::waitForTray(std::chrono::milliseconds timeout) const
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    auto tray = waitForProgram(
        instanceCopy(), [](const RunningProgram& p) { return endsWith(p.argv0, "reduruzi.exe"); }, timeout);
    while (tray && !watchesFolders(tray->pid) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    return tray;
}

std::optional<RunningProgram> ResidentTray::startedTool(std::chrono::milliseconds timeout) const
{
    return waitForProgram(
        instanceCopy(), [](const RunningProgram& p) { return p.argv0 == "VADEVODO.exe"; }, timeout);
}

void ResidentTray::endAll() const
{
    for (const auto& program : processesOf(instanceCopy()))
        ::kill(program.pid, SIGKILL);
    // Not our children: gone once /proc no longer shows them running this executable.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!processesOf(instanceCopy()).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
}

void putWindowsProgram(const fs::path& folder, const std::string& name)
{
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << "MZ\x90" << std::string(61, '\0');
}

} // namespace kxra::test
