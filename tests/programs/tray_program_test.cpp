// The resident program as a user gets it: VADEVODO.exe copied to the installed
// <data home>/KXRA/reduruzi.exe (what the AutoRun button leaves) and started as its
// autostart entry starts it; it relocates into PL1808/ and runs the tray. A virtual
// drive plugged with VADEVODO.exe on its read-only management unit (a Windows program,
// as today's drives carry) starts the installed password tool for it, in the tray's
// instance folder (never in a folder of the drive), 3 s later; while the session is
// locked, with use_autorun 0, or for a device of another maker, nothing starts.

#include "programs/resident_tray.h"
#include "programs/virtual_bus_drive.h"
#include "support/private_bus.h"
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kxra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A private bus, a virtual drive not plugged yet, a temporary home.
struct TraySetup {
    explicit TraySetup(const std::vector<std::string>& extraOptions = {}, PrivateBus::Services services = {})
        : bus(services)
        , drive([&] {
            std::vector<std::string> options { "--initial-password", "Start-1234", "--first-use", "normal" };
            options.insert(options.end(), extraOptions.begin(), extraOptions.end());
            return options;
        }())
        , tray(drive.environment().at("XDG_DATA_HOME").value())
    {
        fs::create_directories(drive.environment().at("XDG_RUNTIME_DIR").value());
        fs::permissions(drive.environment().at("XDG_RUNTIME_DIR").value(), fs::perms::owner_all);
    }
    fs::path manageFolder() const { return drive.drive() / "manage"; }
    std::map<std::string, std::optional<std::string>> environment() const
    {
        auto env = drive.environment();
        for (const auto& [name, value] : bus.environment())
            env[name] = value;
        env["QT_QPA_PLATFORM"] = "offscreen";
        return env;
    }

    // What the AutoRun button leaves: the copy and the two settings.
    void install(int useAutoRun = 1)
    {
        fs::create_directories(tray.installed().parent_path());
        fs::copy_file(builtProgram("VADEVODO.exe"), tray.installed());
        fs::create_directories(drive.settingsFile().parent_path());
        std::ofstream(drive.settingsFile()) << "[autorun]\nuse_autorun=" << useAutoRun << "\ntarget=1\n";
    }
    std::optional<RunningProgram> startTray() { return tray.start(environment()); }
    std::optional<RunningProgram> startedTool(std::chrono::milliseconds timeout)
    {
        return tray.startedTool(timeout);
    }
    void putWindowsTool() { putWindowsProgram(manageFolder()); }

    PrivateBus bus;
    VirtualBusDrive drive;
    ResidentTray tray; // ended first
};

TEST(TrayProgram, PluggedDriveStartsThePasswordToolInItsManagementUnitAfterThreeSeconds)
{
    // 3 s after its start the idle tray gives back the code pages start-up touched: a
    // drive that comes later is handled by code that comes back from the files.
    for (const auto idleBefore : { 0ms, 4500ms }) {
        SCOPED_TRACE(idleBefore == 0ms ? "plugged at once" : "plugged once the tray is idle");
        TraySetup t;
        t.install();
        t.putWindowsTool();
        const auto tray = t.startTray();
        ASSERT_TRUE(tray.has_value()) << "the tray did not start";
        std::this_thread::sleep_for(idleBefore);

        const auto plugged = std::chrono::steady_clock::now();
        ASSERT_EQ(t.drive.plug().exitCode, 0);
        const auto tool = t.startedTool(30s);
        ASSERT_TRUE(tool.has_value()) << "no password tool was started";
        EXPECT_GE(std::chrono::steady_clock::now() - plugged, 2900ms);
        // Not in the drive's folder, which would keep the drive from being ejected.
        EXPECT_EQ(tool->workingFolder, fs::canonical(t.tray.instanceCopy().parent_path()));
        EXPECT_FALSE(fs::exists(t.manageFolder() / "P")); // the probe left nothing behind
    }
}

// Arrivals the tray must let pass: nothing starts within twice the timer.
TEST(TrayProgram, IgnoresArrivalsWhileLockedOrWithAutoRunOff)
{
    struct Case {
        const char* name;
        int useAutoRun;
        bool lockSession;
        std::vector<std::string> driveOptions;
    };
    const Case cases[] = {
        { "session locked", 1, true, {} },
        { "use_autorun 0", 0, false, {} },
        // A read-only stick of another maker that carries the tool.
        { "not one of our drives", 1, false, { "--vendor-id", "0781" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TraySetup run(c.driveOptions);
        run.install(c.useAutoRun);
        run.putWindowsTool();
        const auto tray = run.startTray();
        ASSERT_TRUE(tray.has_value()) << "the tray did not start";
        if (c.lockSession) {
            const ProgramResult locked = run.bus.call("org.freedesktop.login1", PrivateBus::kSession,
                "org.freedesktop.login1.Session.SetLockedHint", { "true" });
            ASSERT_EQ(locked.exitCode, 0) << locked.err;
            std::this_thread::sleep_for(500ms); // the tray takes the change from the bus
        }
        ASSERT_EQ(run.drive.plug().exitCode, 0);
        EXPECT_FALSE(run.startedTool(7s).has_value());
        EXPECT_EQ(processesOf(run.tray.instanceCopy()).size(), 1u); // the tray runs on
    }
}

// Offscreen there is no tray: the person is told once, through the desktop's
// notification service where it answers, and the tray still watches for drives.
TEST(TrayProgram, WithoutATrayTheNoticeGoesToTheNotificationServiceOnce)
{
    PrivateBus::Services services;
    services.notifications = true;
    TraySetup t({}, services);
    t.install();
    const auto tray = t.startTray();
    ASSERT_TRUE(tray.has_value()) << "the tray did not start";
    std::vector<std::string> bodies;
    for (int i = 0; i < 100 && bodies.empty(); ++i) {
        std::this_thread::sleep_for(100ms);
        bodies = t.bus.notificationBodies();
    }
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find("This desktop has no system tray"), std::string::npos) << bodies[0];
    EXPECT_NE(bodies[0].find("Kestrel drives are still started"), std::string::npos) << bodies[0];
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(t.bus.notificationBodies().size(), 1u); // once, not again
    EXPECT_TRUE(watchesFolders(tray->pid));
}

} // namespace
} // namespace kxra::test
