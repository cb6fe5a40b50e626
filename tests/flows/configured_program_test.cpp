#include "flow_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kxra::test {
namespace {

namespace fs = std::filesystem;

void makeFile(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
}

// The program configured in page 3 starts from the management unit when it is there,
// else from the user unit, never from outside the unit and never through a shell.
TEST(ConfiguredProgram, StartsOnlyProgramsInsideTheUnit)
{
    struct Case {
        const char* name;
        std::string commandLine;
        int result;
        std::string program; // relative to the drive folder; empty when nothing starts
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        { "on the management unit", "\\tools\\run.sh -x \"two words\"", 0, "manage/tools/run.sh",
            { "-x", "two words" } },
        { "without leading backslash", "tools\\run.sh", 0, "manage/tools/run.sh", {} },
        { "only on the user unit", "\\user-only.sh", 0, "volume/user-only.sh", {} },
        { "climbing out of the unit", "..\\..\\outside.sh", -1, "", {} },
        { "through a link out of the unit", "\\link.sh", -1, "", {} },
        { "not there", "\\missing.exe", -1, "", {} },
        { "nothing configured", "", 1, "", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vdrive::CreateOptions o;
        o.initialPassword.emplace("Start-123");
        o.firstUseChange = false;
        FlowHarness h(o);
        const fs::path dir = h.drive.paths().dir;
        makeFile(dir / "manage/tools/run.sh");
        makeFile(dir / "volume/user-only.sh");
        makeFile(dir.parent_path() / "outside.sh");
        std::error_code linkError; // Wine makes no symbolic links: the link case then meets no file
        fs::create_symlink(dir.parent_path() / "outside.sh", dir / "manage/link.sh", linkError);
        auto& state = h.state;
        state.ManageMountPoint = (dir / "manage").string();
        state.UserMountPoint = (dir / "volume").string();

        EXPECT_EQ(flows::StartConfiguredProgram(h.flow, c.commandLine), c.result);
        const auto& started = h.drive.services().processes.started();
        if (c.program.empty()) {
            EXPECT_TRUE(started.empty());
            continue;
        }
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(fs::path(started[0].program), fs::canonical(dir / c.program));
        EXPECT_EQ(started[0].arguments, c.arguments);
        EXPECT_EQ(fs::path(started[0].workingFolder).filename(), fs::path(c.program).begin()->string());
    }
}

TEST(ConfiguredProgram, StartedAfterTheUnlockFromPage3)
{
    vdrive::CreateOptions o;
    o.initialPassword.emplace("Start-123");
    o.firstUseChange = false;
    o.program = "\\autorun\\go.sh";
    FlowHarness h(o);
    makeFile(h.drive.paths().volume() / "autorun/go.sh");
    ASSERT_EQ(h.admit().layout, flows::Layout::Unlock);
    ASSERT_EQ(h.unlock("Start-123").outcome, flows::UnlockOutcome::Opened);
    const auto& started = h.drive.services().processes.started();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(fs::path(started[0].program), fs::canonical(h.drive.paths().volume() / "autorun/go.sh"));
}

} // namespace
} // namespace kxra::test
