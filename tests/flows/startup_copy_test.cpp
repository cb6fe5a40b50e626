// The Software-AutoRun install and uninstall where the system starts what lies in the
// Startup folder (Windows): the copy itself is installed there, without an autostart
// entry, and the UnInstall command removes it again.

#include "flow_harness.h"

#include "flows/autorun/autorun_install.h"
#include "flows/autorun/tray_autorun.h"
#include "strings/message_ids.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kxra::test {
namespace {

namespace fs = std::filesystem;
namespace msg = strings::msg;

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct StartupBench {
    StartupBench()
    {
        vdrive::CreateOptions options;
        options.initialPassword = "Init#2024";
        options.firstUseChange = false;
        harness = std::make_unique<FlowHarness>(options);
        EXPECT_EQ(harness->admit().result.status, flows::FlowStatus::Done);
        std::ofstream(ownProgram, std::ios::binary) << "the running program";
        startup = *harness->drive.platform().folders.path(platform::SpecialFolder::Startup);
    }
    flows::AutoRunOutcome install(bool yes)
    {
        harness->ui.answerYesNo(yes);
        flows::OptionPanel panel;
        int widthDelta = 0;
        return flows::OnAutoRun(
            harness->flow, panel, ownProgram.string(), "", widthDelta, {}, flows::AutostartKind::StartupCopy);
    }
    fs::path copy() const { return startup / "reduruzi.exe"; }

    TempDir dir;
    fs::path ownProgram = dir.path() / "VADEVODO.exe";
    std::unique_ptr<FlowHarness> harness;
    fs::path startup;
};

TEST(StartupCopy, InstallCopiesIntoTheStartupFolderOnceAndStartsTheCopy)
{
    StartupBench b;
    auto& settings = b.harness->drive.services().settings;
    settings.writeInt("autorun", "target", 3);
    EXPECT_EQ(b.install(true), flows::AutoRunOutcome::Installed);
    EXPECT_EQ(fileText(b.copy()), "the running program");
    // Nothing but the copy: no autostart entry beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(b.startup), fs::directory_iterator()), 1);
    EXPECT_EQ(settings.readInt("autorun", "use_autorun"), 1);
    EXPECT_EQ(settings.readInt("autorun", "target"), 1);
    EXPECT_EQ(b.harness->ui.messageIds().back(), msg::AutoRunInstalled);
    const auto& started = b.harness->drive.services().processes.started();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(fs::path(started[0].program), b.copy());
    EXPECT_EQ(fs::path(started[0].workingFolder), b.startup);

    // Installed already: told so, the copy is not overwritten and nothing starts.
    std::ofstream(b.ownProgram, std::ios::binary) << "a newer program";
    EXPECT_EQ(b.install(true), flows::AutoRunOutcome::AlreadyInstalled);
    EXPECT_EQ(b.harness->ui.messageIds().back(), msg::AutoRunAlreadyInstalled);
    EXPECT_EQ(fileText(b.copy()), "the running program");
    EXPECT_EQ(started.size(), 1u);
}

TEST(StartupCopy, NoLeavesTheStartupFolderEmptyAndUninstallRemovesAReadOnlyCopy)
{
    StartupBench b;
    EXPECT_EQ(b.install(false), flows::AutoRunOutcome::Cancelled);
    EXPECT_TRUE(fs::is_empty(b.startup));
    EXPECT_FALSE(b.harness->drive.services().settings.readInt("autorun", "use_autorun").has_value());

    EXPECT_EQ(b.install(true), flows::AutoRunOutcome::Installed);
    fs::permissions(b.copy(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
        fs::perm_options::remove);
    b.harness->ui.answerYesNo(true);
    EXPECT_EQ(
        flows::OnUninstall(b.harness->drive.platform(), b.harness->ui, {}, flows::AutostartKind::StartupCopy),
        flows::UninstallOutcome::Uninstalled);
    EXPECT_TRUE(fs::is_empty(b.startup));
    EXPECT_EQ(b.harness->ui.messageIds().back(), msg::AutoRunUninstalled);
    EXPECT_EQ(b.harness->drive.services().settings.readInt("autorun", "use_autorun"), 1) << "settings stay";
}

} // namespace
} // namespace kxra::test
