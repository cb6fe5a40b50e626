// Start-up before any window: the run mode from the name started by, the folder
// comparison, the single instance, and the relocation decisions on fake services
// (the real processes are in tests/programs); the program copy against real files,
// a running program (ETXTBSY) and an unwritable folder.

#include "app/password_app.h"
#include "app/program_copy.h"
#include "app/run_mode.h"
#include "platform/fake/fake_services.h"
#include "platform/fake/scripted_device_bus.h"
#include "strings/message_ids.h"
#include "support/temp_dir.h"
#include "support_drive/scripted_ui.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kxra::test {
namespace {

namespace fs = std::filesystem;

struct ModeCase {
    const char* name;
    const char* argv0;
    app::RunModeKind mode;
};

class RunModeTest : public ::testing::TestWithParam<ModeCase> { };

TEST_P(RunModeTest, FromTheLastTwelveCharactersLowerCased)
{
    EXPECT_EQ(app::runModeFromProgramPath(GetParam().argv0), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Names, RunModeTest,
    ::testing::Values(
        ModeCase { "resident", "/home/u/.local/share/KXRA/reduruzi.exe", app::RunModeKind::ReduRuziMode },
        ModeCase { "residentInCapitals", "/media/u/MANAGE/REDURUZI.EXE", app::RunModeKind::ReduRuziMode },
        ModeCase { "bareName", "reduruzi.exe", app::RunModeKind::ReduRuziMode },
        ModeCase { "passwordTool", "/media/u/MANAGE/VADEVODO.exe", app::RunModeKind::PasswordMode },
        ModeCase { "shortName", "a.exe", app::RunModeKind::PasswordMode },
        ModeCase { "empty", "", app::RunModeKind::PasswordMode },
        ModeCase { "prefixOnly", "xreduruzi.exe.bak", app::RunModeKind::PasswordMode },
        ModeCase { "longerTail", "/x/myreduruzi.exe", app::RunModeKind::ReduRuziMode }),
    [](const auto& info) { return std::string(info.param.name); });

struct FolderCase {
    const char* name;
    const char* a;
    const char* b;
    bool same;
};

class SameFolderTest : public ::testing::TestWithParam<FolderCase> { };

TEST_P(SameFolderTest, ComparesWithoutLetterCase)
{
    EXPECT_EQ(app::sameFolderIgnoringCase(GetParam().a, GetParam().b), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(Folders, SameFolderTest,
    ::testing::Values(
        FolderCase { "equal", "/h/.local/share/KXRA/PL1808", "/h/.local/share/KXRA/PL1808/", true },
        FolderCase { "differentCase", "/h/.local/share/KXRA/PL1808", "/H/.LOCAL/share/kxra/pl1808/", true },
        FolderCase { "otherVersion", "/h/.local/share/KXRA/PL1808", "/h/.local/share/KXRA/PL1809/", false },
        FolderCase { "drive", "/h/.local/share/KXRA/PL1808", "/media/u/MANAGE/", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunModeNames, InstanceFolderAndProgramNames)
{
    EXPECT_EQ(app::instanceFolderName(1808), "PL1808");
    EXPECT_EQ(app::folderOf("/a/b/VADEVODO.exe"), "/a/b/");
    EXPECT_STREQ(app::instanceProgramName(app::RunModeKind::PasswordMode), "VADEVODO.exe");
    EXPECT_STREQ(app::instanceProgramName(app::RunModeKind::ReduRuziMode), "reduruzi.exe");
}

// Start-up decisions on fake services: the copy is real (files in a temporary tree).
class StartupDecision : public ::testing::Test {
protected:
    StartupDecision()
        : services(root.path().string())
    {
        fs::create_directories(root.path() / "drive");
        program = (root.path() / "drive" / "VADEVODO.exe").string();
        std::ofstream(program) << "program bytes KXRA-FILEVERSION=1, 8, 0, 8" << '\0';
    }
    app::StartupResult start(const std::string& argv0, const std::string& own)
    {
        platform::Platform platform = services.platform(bus);
        return app::RunStartup(state, platform, ui, app::StartupRequest { argv0, own });
    }
    std::string instance() const { return (root.path() / "appdata" / "KXRA" / "PL1808").string(); }

    TempDir root;
    platform::FakeServices services;
    platform::ScriptedDeviceBus bus;
    app::ProgramState state;
    ScriptedUi ui;
    std::string program;
};

TEST_F(StartupDecision, LauncherCopiesItselfAndStartsTheCopy)
{
    const auto result = start(program, program);
    EXPECT_EQ(result.outcome, app::StartupOutcome::Ended);
    const std::string copy = instance() + "/VADEVODO.exe";
    EXPECT_EQ(result.startedCopy, copy);
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms(0755));
    ASSERT_EQ(services.processes.started().size(), 1u);
    EXPECT_EQ(services.processes.started()[0].program, copy);
    EXPECT_EQ(services.processes.started()[0].workingFolder, instance());
    EXPECT_EQ(services.clock.sleeps(), std::vector<std::uint64_t>({ 600 }));
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(StartupDecision, CopyInItsInstanceFolderRunsTheDialog)
{
    fs::create_directories(instance());
    // Started through a path that differs only in letter case.
    const std::string own = (root.path() / "appdata" / "kxra" / "pl1808" / "VADEVODO.exe").string();
    EXPECT_EQ(start(instance() + "/VADEVODO.exe", own).outcome, app::StartupOutcome::RunPasswordDialog);
    EXPECT_TRUE(services.processes.started().empty());
    EXPECT_EQ(
        start(instance() + "/REDURUZI.EXE", instance() + "/x").outcome, app::StartupOutcome::RunTrayDialog);
}

TEST_F(StartupDecision, SecondInstanceEndsSilentlyAfterBothWaits)
{
    services.mutexes.holdElsewhere("KXRAAES_M");
    EXPECT_EQ(start(program, program).outcome, app::StartupOutcome::Ended);
    EXPECT_EQ(services.clock.sleeps(), std::vector<std::uint64_t>({ 600, 500 }));
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_TRUE(services.processes.started().empty());
    EXPECT_FALSE(fs::exists(instance() + "/VADEVODO.exe"));
}

TEST_F(StartupDecision, OtherModesMutexDoesNotStopIt)
{
    services.mutexes.holdElsewhere("KXRAAES_A");
    EXPECT_EQ(start(program, program).startedCopy, instance() + "/VADEVODO.exe");
}

TEST_F(StartupDecision, UnknownDataFolderAndOwnPathAreTold)
{
    EXPECT_EQ(start(program, "").outcome, app::StartupOutcome::Ended);
    ASSERT_EQ(ui.messageTexts(), std::vector<std::string>({ "Error: GetModuleFileName" }));
    state.InstanceMutex.reset();
    services.folders.set(platform::SpecialFolder::ApplicationData, std::nullopt);
    EXPECT_EQ(start(program, program).outcome, app::StartupOutcome::Ended);
    EXPECT_EQ(ui.messageTexts().back(), "Error:SHGetSpecialFolderPath");
    EXPECT_TRUE(services.processes.started().empty());
}

// The copy cannot be placed: a folder without write permission (for a plain user), or,
// whoever runs it (root included, as in CI), a folder standing where the copy goes.
TEST_F(StartupDecision, UnwritableInstanceFolderIsToldAndNothingStarts)
{
    fs::create_directories(instance());
    if (geteuid() == 0)
        fs::create_directories(fs::path(instance()) / "VADEVODO.exe" / "in the way");
    else
        fs::permissions(instance(), fs::perms(0555));
    EXPECT_EQ(start(program, program).outcome, app::StartupOutcome::Ended);
    fs::permissions(instance(), fs::perms(0755));
    EXPECT_EQ(ui.messageIds(), std::vector<int>({ strings::msg::CopyFailed }));
    EXPECT_TRUE(services.processes.started().empty());
}

TEST_F(StartupDecision, InstanceFolderThatIsAFileIsToldAndNothingStarts)
{
    // Works for root too: the instance folder cannot be made because a file holds its name.
    fs::create_directories(root.path() / "appdata" / "KXRA");
    std::ofstream(instance()) << "in the way";
    EXPECT_EQ(start(program, program).outcome, app::StartupOutcome::Ended);
    EXPECT_EQ(ui.messageIds(), std::vector<int>({ strings::msg::CopyFailed }));
    ASSERT_EQ(ui.messages()[0].args.size(), 1u);
    EXPECT_EQ(ui.messages()[0].args[0], instance() + "/VADEVODO.exe");
    EXPECT_TRUE(services.processes.started().empty());
}

// A running copy of a real program, for the sharing-violation case.
struct RunningProgram {
    explicit RunningProgram(const std::string& path)
    {
        char* argv[] = { const_cast<char*>(path.c_str()), const_cast<char*>("30"), nullptr };
        posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
    }
    ~RunningProgram()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
};

TEST(ProgramCopy, RunningTargetIsInUseAndLeftAlone)
{
    TempDir dir;
    const std::string target = (dir.path() / "VADEVODO.exe").string();
    fs::copy_file("/bin/sleep", target);
    const auto sizeBefore = fs::file_size(target);
    RunningProgram running(target);
    ASSERT_GT(running.pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // until the kernel maps it
    const std::string source = (dir.path() / "new.exe").string();
    std::ofstream(source) << "new program";
    EXPECT_EQ(app::copyProgram(source, target), app::CopyOutcome::InUse);
    EXPECT_EQ(fs::file_size(target), sizeBefore);
}

TEST(ProgramCopy, FailedCopyLeavesNoTemporaryFile)
{
    TempDir dir;
    int error = 0;
    EXPECT_EQ(app::copyProgram((dir.path() / "missing").string(), (dir.path() / "t.exe").string(), &error),
        app::CopyOutcome::Failed);
    EXPECT_EQ(error, ENOENT);
    const std::string source = (dir.path() / "s.exe").string();
    std::ofstream(source) << "x";
    EXPECT_EQ(
        app::copyProgram(source, (dir.path() / "no" / "t.exe").string(), &error), app::CopyOutcome::Failed);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ProgramCopy, FailureMidCopyLeavesTheOldTargetWhole)
{
    // A source whose read fails part-way (as a full disk fails the write part-way).
    TempDir dir;
    const std::string target = (dir.path() / "t.exe").string();
    std::ofstream(target) << "old";
    int error = 0;
    EXPECT_EQ(app::copyProgram("/proc/self/mem", target, &error), app::CopyOutcome::Failed);
    std::ifstream in(target);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace kxra::test
