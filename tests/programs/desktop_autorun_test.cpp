// The AutoRun button pressed in a running desktop program, from outside, as a person
// (or a screen reader) presses it: the program runs on an X display of its own and the
// buttons are pressed over the accessibility bus. The button leaves the installed copy,
// its autostart entry and the settings, and starts the tray; at the next log-in the
// entry starts the copy again, and a second drive plugged then, carrying VADEVODO.exe
// on its management unit, gets the password tool started (in the tray's instance folder,
// never on the drive) with no command from the person.

#include "programs/accessible_display.h"
#include "programs/desktop_on_drive.h"
#include "programs/resident_tray.h"
#include "support/private_bus.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kxra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DesktopAutoRun, ButtonInstallsTheTrayThatStartsThePasswordToolForTheNextDrive)
{
    PrivateBus bus;
    DesktopOnDrive desktop({ "--initial-password", "Start-1234", "--first-use", "normal" });
    const auto driveEnv = desktop.drive.environment();
    std::string whyNot;
    const auto display = AccessibleDisplay::start(bus, driveEnv.at("XDG_RUNTIME_DIR").value(), whyNot);
    KXRA_REQUIRE_DISPLAY(display, whyNot);
    ResidentTray tray(driveEnv.at("XDG_DATA_HOME").value());
    const fs::path entry
        = fs::path(driveEnv.at("XDG_CONFIG_HOME").value()) / "autostart" / "kestrel-reduruzi.desktop";

    ASSERT_TRUE(desktop.start(display->environment())) << "the desktop program did not start";
    const ProgramResult pressed = display->press("VADEVODO.exe",
        { "Please type Password.|Option", "Option|AutoRun setting",
            "Do you install the Software-AutoRun feature?|Yes",
            "The Software-AutoRun feature is installed successfully.|OK" });
    ASSERT_EQ(pressed.exitCode, 0) << pressed.out << pressed.err;

    // What the button left: the copy, the entry that starts it, the settings.
    ASSERT_TRUE(fs::exists(tray.installed()));
    EXPECT_TRUE(readAll(tray.installed()) == readAll(builtProgram("VADEVODO.exe")))
        << "the installed copy differs from the program";
    EXPECT_EQ(fs::status(tray.installed()).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_NE(readAll(entry).find("\nExec=\"" + tray.installed().string() + "\"\n"), std::string::npos)
        << readAll(entry);
    const std::string settings = readAll(desktop.drive.settingsFile());
    EXPECT_NE(settings.find("use_autorun=1"), std::string::npos) << settings;
    EXPECT_NE(settings.find("target=1"), std::string::npos) << settings;
    ASSERT_TRUE(tray.waitForTray(20s)) << "the button did not start the tray";

    // The next log-in: the session ended the tray; its autostart entry starts it again.
    tray.endAll();
    auto sessionEnv = driveEnv;
    for (const auto& [name, value] : display->environment())
        sessionEnv[name] = value;
    sessionEnv.erase("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    ASSERT_TRUE(tray.start(sessionEnv)) << "the autostart entry's program did not start the tray";

    // A second drive, plugged into the same bus, carrying the Windows password tool.
    TempDir second;
    const fs::path secondDrive = second / "drive";
    const ProgramResult created = runProgram(ProgramRun { builtProgram("kxra-vdrive"),
        { "create", secondDrive.string(), "--initial-password", "Other-5678", "--first-use", "normal",
            "--serial", "SECOND0000000002" },
        driveEnv, {}, {} });
    ASSERT_EQ(created.exitCode, 0) << created.err;
    putWindowsProgram(secondDrive / "manage");
    const ProgramResult plugged = runProgram(
        ProgramRun { builtProgram("kxra-vdrive"), { "plug", secondDrive.string() }, driveEnv, {}, {} });
    ASSERT_EQ(plugged.exitCode, 0) << plugged.err;

    const auto tool = tray.startedTool(30s);
    ASSERT_TRUE(tool.has_value()) << "no password tool was started for the plugged drive";
    EXPECT_EQ(tool->workingFolder, fs::canonical(tray.instanceCopy().parent_path()));
}

} // namespace
} // namespace kxra::test
