#include "platform/linux/posix_process_control.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using namespace kxra::platform;
namespace fs = std::filesystem;

namespace {

TEST(PosixProcessControl, StartsWithoutAShellInTheWorkingFolder)
{
    kxra::test::TempDir dir;
    PosixProcessControl processes;
    // A shell would split this at the blanks and run "touch" after the ';' as a command.
    const std::string name = "a b;touch hacked $(id) `x`";
    auto pid = processes.start({ "/usr/bin/touch", { name }, dir.path().string() });
    ASSERT_TRUE(pid);
    ASSERT_TRUE(processes.waitForExit(*pid, 10000));
    EXPECT_TRUE(fs::exists(dir / name));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator {}), 1);
}

TEST(PosixProcessControl, ReportsAProgramThatCannotStart)
{
    PosixProcessControl processes;
    int error = 0;
    EXPECT_FALSE(processes.start({ "/nonexistent/VADEVODO.exe", {}, {} }, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(processes.start({ "", {}, {} }, &error));
}

TEST(PosixProcessControl, FindsAProcessByItsExactFileNameAndEndsIt)
{
    kxra::test::TempDir dir;
    const std::string name = "KxraProbe-Sleeper"; // longer than the kernel's 15-character comm
    fs::copy_file("/bin/sleep", dir / name);
    fs::permissions(dir / name, fs::perms::owner_all);
    PosixProcessControl processes;
    auto pid = processes.start({ (dir / name).string(), { "30" }, {} });
    ASSERT_TRUE(pid);

    // The new process shows its own file name once exec has happened.
    std::optional<ProcessId> found;
    for (int i = 0; i < 200 && !found; ++i) {
        found = processes.findByName(name);
        if (!found)
            usleep(10000);
    }
    EXPECT_EQ(found, pid);
    EXPECT_EQ(processes.findByName("kxraprobe-sleeper"), std::nullopt); // case matters
    EXPECT_EQ(processes.findByName("KxraProbe-Sleepe"), std::nullopt); // a prefix is no match
    EXPECT_EQ(processFileName(*pid), name);

    EXPECT_FALSE(processes.waitForExit(*pid, 50));
    EXPECT_TRUE(processes.terminate(*pid));
    int exitCode = 0;
    EXPECT_TRUE(processes.waitForExit(*pid, 5000, &exitCode));
    EXPECT_EQ(exitCode, 128 + SIGTERM);
    EXPECT_EQ(processes.findByName(name), std::nullopt);
}

TEST(PosixProcessControl, ReportsTheExitCodeOfAStartedProgram)
{
    PosixProcessControl processes;
    struct Case {
        const char* program;
        int exitCode;
    };
    for (const Case& c : { Case { "/bin/true", 0 }, Case { "/bin/false", 1 } }) {
        auto pid = processes.start({ c.program, {}, {}, true });
        ASSERT_TRUE(pid) << c.program;
        int exitCode = -5;
        ASSERT_TRUE(processes.waitForExit(*pid, 10000, &exitCode)) << c.program;
        EXPECT_EQ(exitCode, c.exitCode) << c.program;
        // Asking again gives the same answer.
        EXPECT_TRUE(processes.waitForExit(*pid, 0, &exitCode));
        EXPECT_EQ(exitCode, c.exitCode) << c.program;
    }
}

} // namespace

namespace kxra::platform {
namespace {

// Another user's program of the searched name is never found (the antivirus close acts
// only on the user's own processes). A run as root (CI's) starts one as "nobody".
TEST(PosixProcessControl, FindsOnlyTheUsersOwnProcesses)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can start a process of another user";
    kxra::test::TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    const auto program = dir / "KxraOtherUser";
    std::filesystem::copy_file("/bin/sleep", program);
    const pid_t other = ::fork();
    if (other == 0) {
        if (::setgid(65534) == 0 && ::setuid(65534) == 0)
            ::execl(program.c_str(), "KxraOtherUser", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(other, 0);
    PosixProcessControl processes;
    // Until it runs the program as nobody.
    for (int i = 0;
         i < 200 && std::filesystem::read_symlink("/proc/" + std::to_string(other) + "/exe") != program; ++i)
        ::usleep(10000);
    EXPECT_EQ(processes.findByName("KxraOtherUser"), std::nullopt);

    ProcessStart own;
    own.program = program.string();
    own.arguments = { "30" };
    const auto mine = processes.start(own);
    ASSERT_TRUE(mine.has_value());
    std::optional<pid_t> found;
    for (int i = 0; i < 200 && !found; ++i, ::usleep(10000))
        found = processes.findByName("KxraOtherUser");
    EXPECT_EQ(found, mine);
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    processes.terminate(*mine);
    processes.waitForExit(*mine, 5000);
}

} // namespace
} // namespace kxra::platform
