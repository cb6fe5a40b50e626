// VADEVODO.exe started as a user starts it, in a temporary XDG tree: the launcher
// copies itself into <data home>/KXRA/PL1808/ and starts the copy, which shows the
// dialog and holds the single-instance lock; a second start then ends silently after
// the two waits; a running copy (ETXTBSY) is started again, never overwritten.

#include "programs/running_process.h"
#include "support/program_run.h"
#include "virtual_bus_drive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace kxra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class VadevodoStartup : public ::testing::Test {
protected:
    VadevodoStartup()
        : drive({ "--initial-password", "Start-1234", "--first-use", "normal" })
    {
        EXPECT_EQ(drive.plug().exitCode, 0);
        fs::create_directories(drive.environment().at("XDG_RUNTIME_DIR").value());
        fs::permissions(drive.environment().at("XDG_RUNTIME_DIR").value(), fs::perms::owner_all);
    }
    ~VadevodoStartup() override
    {
        // Ends the copy this test started (by its process id).
        if (auto pid = processRunning(copy())) {
            ::kill(*pid, SIGKILL);
            std::this_thread::sleep_for(100ms);
        }
    }
    fs::path copy() const
    {
        return fs::path(drive.environment().at("XDG_DATA_HOME").value()) / "KXRA" / "PL1808" / "VADEVODO.exe";
    }
    ProgramResult start()
    {
        ProgramRun run { builtProgram("VADEVODO.exe"), {}, drive.environment(), {}, {}, 30s };
        run.env["QT_QPA_PLATFORM"] = "offscreen";
        return runProgram(run);
    }

    VirtualBusDrive drive;
};

TEST_F(VadevodoStartup, LauncherCopiesItselfStartsTheCopyAndASecondStartEndsSilently)
{
    const ProgramResult launcher = start();
    EXPECT_EQ(launcher.exitCode, 0) << launcher.err;
    ASSERT_TRUE(fs::exists(copy()));
    EXPECT_EQ(fs::file_size(copy()), fs::file_size(builtProgram("VADEVODO.exe")));
    EXPECT_EQ(fs::status(copy()).permissions() & fs::perms::all, fs::perms(0755));
    // No temporary file of the copy is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(copy().parent_path()), fs::directory_iterator()), 1);
    const auto copyPid = waitForProcess(copy(), 10s);
    ASSERT_TRUE(copyPid.has_value()) << "the copy was not started";
    // The copy holds the lock once past its own 600 ms wait.
    std::this_thread::sleep_for(1500ms);
    const auto modified = fs::last_write_time(copy());

    const auto before = std::chrono::steady_clock::now();
    const ProgramResult second = start();
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.err.find("copying"), std::string::npos) << second.err;
    EXPECT_GE(took, 1100ms); // 600 ms, then 500 ms more before giving up
    EXPECT_LT(took, 10s);
    EXPECT_EQ(fs::last_write_time(copy()), modified);
    EXPECT_EQ(processRunning(copy()), copyPid); // the copy runs on, alone
}

TEST_F(VadevodoStartup, RunningCopyIsStartedAgainNotOverwritten)
{
    // A program runs from the copy's path without the lock (as the monitor does after
    // an unlock): the kernel refuses to write it, so the launcher starts it again.
    fs::create_directories(copy().parent_path());
    fs::copy_file("/bin/sleep", copy());
    const auto bytes = fs::file_size(copy());
    const pid_t running = ::fork();
    if (running == 0) {
        ::execl(copy().c_str(), "VADEVODO.exe", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_TRUE(waitForProcess(copy(), 5s).has_value());
    const ProgramResult launcher = start();
    ::kill(running, SIGKILL);
    EXPECT_EQ(launcher.exitCode, 0) << launcher.err;
    EXPECT_EQ(fs::file_size(copy()), bytes);
    EXPECT_EQ(launcher.err.find("copying"), std::string::npos) << launcher.err;
}

TEST_F(VadevodoStartup, UnusableDataHomeIsToldAndNothingStarts)
{
    // The data home is a file: the instance folder cannot be made.
    const fs::path dataHome = drive.environment().at("XDG_DATA_HOME").value();
    fs::create_directories(dataHome.parent_path());
    std::ofstream(dataHome) << "not a folder";
    ProgramRun run { builtProgram("VADEVODO.exe"), {}, drive.environment(), {}, {}, 30s };
    run.env["QT_QPA_PLATFORM"] = "offscreen";
    // The message box would wait for a person: the program runs in the background and
    // the test looks at what it left behind, then ends it.
    run.timeout = 4s;
    const ProgramResult launcher = runProgram(run);
    EXPECT_TRUE(launcher.timedOut); // waiting at its "copying ... is failed." box
    EXPECT_FALSE(fs::exists(copy()));
    EXPECT_FALSE(processRunning(copy()).has_value());
}

} // namespace
} // namespace kxra::test
