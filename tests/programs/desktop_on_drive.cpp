#include "programs/desktop_on_drive.h"

#include "programs/running_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

namespace kxra::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

DesktopOnDrive::DesktopOnDrive(const std::vector<std::string>& options)
    : drive(options)
{
    EXPECT_EQ(drive.plug().exitCode, 0);
    const fs::path runtime = drive.environment().at("XDG_RUNTIME_DIR").value();
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
}

DesktopOnDrive::~DesktopOnDrive()
{
    if (auto pid = processRunning(copy()))
        ::kill(*pid, SIGKILL);
}

fs::path DesktopOnDrive::copy() const
{
    return fs::path(drive.environment().at("XDG_DATA_HOME").value()) / "KXRA" / "PL1808" / "VADEVODO.exe";
}

std::optional<pid_t> DesktopOnDrive::start(const std::map<std::string, std::optional<std::string>>& env)
{
    ProgramRun run { builtProgram("VADEVODO.exe"), {}, drive.environment(), {}, {}, 30s };
    run.env["QT_QPA_PLATFORM"] = "offscreen";
    run.env["KXRA_TRACE"] = trace().string();
    for (const auto& [name, value] : env)
        run.env[name] = value;
    EXPECT_EQ(runProgram(run).exitCode, 0);
    return waitForProcess(copy(), 20s);
}

std::size_t DesktopOnDrive::tracedCommands() const
{
    std::ifstream in(trace());
    std::string line;
    std::size_t n = 0;
    while (std::getline(in, line))
        n += line.rfind("C ", 0) == 0 ? 1 : 0;
    return n;
}

} // namespace kxra::test
