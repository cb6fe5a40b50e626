#include "env_guard.h"
#include "platform/linux/lock_file_mutexes.h"
#include "platform/linux/posix_process_control.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kxra::platform;

namespace {

// A child process that tries the mutex, reports through a pipe ('1' held, '0' refused)
// and then waits to be killed (or ends at once when told to).
struct Child {
    pid_t pid = -1;
    char answer = '?';
};

Child tryInChild(const std::string& folder, const std::string& name, bool exitAfterAnswer = false)
{
    int report[2];
    if (pipe(report) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        LockFileMutexes mutexes(folder);
        auto hold = mutexes.tryCreate(name);
        char answer = hold ? '1' : '0';
        if (write(report[1], &answer, 1) != 1)
            _exit(2);
        if (!exitAfterAnswer) {
            for (;;)
                pause();
        }
        _exit(0);
    }
    close(report[1]);
    Child child;
    child.pid = pid;
    if (read(report[0], &child.answer, 1) != 1)
        child.answer = '!';
    close(report[0]);
    return child;
}

void killAndReap(pid_t pid)
{
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

TEST(LockFileMutexes, OneHolderAtATimeWithinTheProcess)
{
    kxra::test::TempDir dir;
    LockFileMutexes mutexes(dir.path().string());
    auto first = mutexes.tryCreate("KXRAAES_M");
    ASSERT_TRUE(first);
    EXPECT_FALSE(mutexes.tryCreate("KXRAAES_M"));
    EXPECT_TRUE(mutexes.tryCreate("KXRAAES_A")); // another name is another mutex
    EXPECT_TRUE(std::filesystem::exists(dir / "KXRAAES_M.lock"));
    first.reset();
    EXPECT_TRUE(mutexes.tryCreate("KXRAAES_M"));
}

TEST(LockFileMutexes, RefusesNamesThatLeaveTheFolder)
{
    kxra::test::TempDir dir;
    LockFileMutexes mutexes(dir.path().string());
    for (const char* name : { "", "..", "../KXRAAES_M", "a/b" })
        EXPECT_FALSE(mutexes.tryCreate(name)) << name;
}

TEST(LockFileMutexes, ExcludeAcrossProcessesAndACrashedHolderBlocksNoOne)
{
    kxra::test::TempDir dir;
    LockFileMutexes mutexes(dir.path().string());

    Child holder = tryInChild(dir.path().string(), "KXRAAES_M");
    ASSERT_EQ(holder.answer, '1');
    EXPECT_FALSE(mutexes.tryCreate("KXRAAES_M"));
    killAndReap(holder.pid); // crashes without releasing anything
    auto hold = mutexes.tryCreate("KXRAAES_M");
    EXPECT_TRUE(hold);

    Child second = tryInChild(dir.path().string(), "KXRAAES_M", true);
    EXPECT_EQ(second.answer, '0');
    killAndReap(second.pid);
    hold.reset();
    Child third = tryInChild(dir.path().string(), "KXRAAES_M", true);
    EXPECT_EQ(third.answer, '1');
    killAndReap(third.pid);
}

TEST(LockFileMutexes, AStartedProgramDoesNotInheritTheHold)
{
    // The launcher starts the relocated copy while it holds the mutex; the copy must be
    // able to take it once the launcher has gone.
    kxra::test::TempDir dir;
    LockFileMutexes mutexes(dir.path().string());
    auto hold = mutexes.tryCreate("KXRAAES_M");
    ASSERT_TRUE(hold);
    PosixProcessControl processes;
    auto pid = processes.start({ "/bin/sleep", { "30" }, {} });
    ASSERT_TRUE(pid);
    hold.reset();
    EXPECT_TRUE(mutexes.tryCreate("KXRAAES_M"));
    processes.terminate(*pid);
    EXPECT_TRUE(processes.waitForExit(*pid, 5000));
}

TEST(LockFileMutexes, UseTheRuntimeFolderOrAPrivateFallback)
{
    kxra::test::TempDir dir;
    kxra::test::EnvGuard env;
    chmod(dir.path().c_str(), 0700);
    env.set("XDG_RUNTIME_DIR", dir.path().string());
    EXPECT_EQ(userRuntimeFolder(), dir.path().string());

    chmod(dir.path().c_str(), 0755); // open to others: not trusted
    auto fallback = userRuntimeFolder();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(*fallback, "/tmp/kxra-" + std::to_string(getuid()));
    struct stat info { };
    ASSERT_EQ(lstat(fallback->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());
}

} // namespace
