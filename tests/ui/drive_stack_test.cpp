// One assembly of the drive stack: the desktop program (its password dialog and tray
// share the DesktopStack main builds), kxra's session and the flow harness wire the
// same services into the same parts, and no program builds a part of its own.

#include "cli/drive_session.h"
#include "dialog_on_drive.h"
#include "flows/flow_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace kxra::test {
namespace {

// What every program's stack holds on this host: a Linux host counts as an NT 6.1
// workstation (its format program runs only for a classified host), the settings'
// page access and session values, and every part over the stack's own.
const std::vector<std::string> kCompleteWiring {
    "state: OsKind 6, OsClass 4, IsWindows2000 0, IsServerOs 0, ServicePackMajor 0",
    "commands: the platform's device bus, the platform's clock, no trace",
    "drive: the stack's command layer, the platform's clock, the stack's state, page access from the "
    "settings, session from the settings",
    "ops: the stack's drive context, the platform's host, starts the format program",
    "context: the stack's drive context, the stack's state, the stack's UI port, the platform",
};

TEST(DriveStack, TheDesktopKxraAndTheHarnessAssembleTheSameStack)
{
    FlowHarness harness;
    EXPECT_EQ(harness.stack.wiring(), kCompleteWiring);

    DialogOnDrive desktop;
    ASSERT_TRUE(desktop.admit());
    EXPECT_EQ(desktop.desktop.stack.wiring(), harness.stack.wiring()) << "VADEVODO.exe";

    VirtualDriveFixture drive;
    cli::KxraEnvironment environment { drive.platform() };
    std::ostringstream out, err;
    cli::TerminalUi ui(err, nullptr, cli::YesNoPolicy::Ask);
    cli::SecretReader reader(nullptr, nullptr);
    cli::DriveSession session(environment, ui, reader, out, err);
    EXPECT_EQ(session.stack().wiring(), harness.stack.wiring()) << "kxra";
}

// The programs' sources construct the stack's parts only in the stack itself: a window
// or command that built its own would drift from the others again.
TEST(DriveStack, NoProgramBuildsAPartOfItsOwn)
{
    const std::regex construction(
        R"(\b(ProgramState|CommandLayer|DriveContext|UsbIdentity|DriveDiscovery|LibraryDriveOps)\s+\w+\s*[({;])"
        R"(|make_unique<[\w:]*(ProgramState|CommandLayer|DriveContext|UsbIdentity|DriveDiscovery|LibraryDriveOps)>)");
    const std::filesystem::path root(KXRA_SOURCE_DIR);
    std::vector<std::string> found;
    for (const char* folder : { "src", "programs" }) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const auto path = entry.path();
            if (path.extension() != ".cpp" && path.extension() != ".h")
                continue;
            if (path.parent_path().filename() == "vdrive" || path.stem() == "drive_stack")
                continue;
            std::ifstream in(path);
            std::string line;
            for (int number = 1; std::getline(in, line); ++number)
                if (std::regex_search(line, construction) && line.find("//") != 0)
                    found.push_back(std::filesystem::relative(path, root).string() + ":"
                        + std::to_string(number) + ": " + line);
        }
    }
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

} // namespace
} // namespace kxra::test
