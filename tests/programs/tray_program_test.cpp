// The resident program as a user gets it: VADEVODO.exe copied to the installed
// <data home>/KXRA/reduruzi.exe (what the AutoRun button leaves) and started as its
// autostart entry starts it; it relocates into PL1808/ and runs the tray. A virtual
// drive plugged with VADEVODO.exe on its read-only management unit (a Windows program,
// as today's drives carry) starts the installed password tool for it, in the unit's
// folder, 3 s later; while the session is locked, or with use_autorun 0, nothing starts.

#include "support/private_bus.h"
#include "support/program_run.h"
#include "virtual_bus_drive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace kxra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct RunningProgram {
    pid_t pid = 0;
    std::string argv0;
    fs::path workingFolder;
};

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The processes running the executable at path.
std::vector<RunningProgram> processesOf(const fs::path& path)
{
    std::vector<RunningProgram> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkError;
        if (fs::read_symlink(entry.path() / "exe", linkError) != path || linkError)
            continue;
        const std::string cmdline = readAll(entry.path() / "cmdline");
        found.push_back({ static_cast<pid_t>(std::stoi(name)), cmdline.substr(0, cmdline.find('\0')),
            fs::read_symlink(entry.path() / "cwd", linkError) });
    }
    return found;
}

std::optional<RunningProgram> waitFor(const fs::path& exe,
    const std::function<bool(const RunningProgram&)>& match, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        for (const auto& program : processesOf(exe)) {
            if (match(program))
                return program;
        }
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

// The process watches a folder with inotify: the tray's arrival watch is in place.
bool watchesFolders(pid_t pid)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fdinfo", error)) {
        if (readAll(entry.path()).find("inotify wd:") != std::string::npos)
            return true;
    }
    return false;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A private bus, a virtual drive not plugged yet, a temporary home.
struct TraySetup {
    TraySetup()
        : drive({ "--initial-password", "Start-1234", "--first-use", "normal" })
    {
        fs::create_directories(drive.environment().at("XDG_RUNTIME_DIR").value());
        fs::permissions(drive.environment().at("XDG_RUNTIME_DIR").value(), fs::perms::owner_all);
    }
    ~TraySetup()
    {
        // Ends the tray and the tools it started (by their process ids).
        for (const auto& program : processesOf(instanceCopy()))
            ::kill(program.pid, SIGKILL);
    }
    fs::path dataHome() const { return drive.environment().at("XDG_DATA_HOME").value(); }
    fs::path installed() const { return dataHome() / "KXRA" / "reduruzi.exe"; }
    fs::path instanceCopy() const { return dataHome() / "KXRA" / "PL1808" / "reduruzi.exe"; }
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
        fs::create_directories(installed().parent_path());
        fs::copy_file(builtProgram("VADEVODO.exe"), installed());
        fs::create_directories(drive.settingsFile().parent_path());
        std::ofstream(drive.settingsFile()) << "[autorun]\nuse_autorun=" << useAutoRun << "\ntarget=1\n";
    }
    // Starts the installed copy as the autostart entry does; the tray, once it watches.
    std::optional<RunningProgram> startTray()
    {
        ProgramRun run { installed(), {}, environment(), {}, {}, 30s };
        const ProgramResult launcher = runProgram(run);
        EXPECT_EQ(launcher.exitCode, 0) << launcher.err;
        auto tray = waitFor(
            instanceCopy(), [](const RunningProgram& p) { return endsWith(p.argv0, "reduruzi.exe"); }, 20s);
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (tray && !watchesFolders(tray->pid) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
        return tray;
    }
    // The password tool the tray started, if any.
    std::optional<RunningProgram> startedTool(std::chrono::milliseconds timeout)
    {
        return waitFor(
            instanceCopy(), [](const RunningProgram& p) { return p.argv0 == "VADEVODO.exe"; }, timeout);
    }
    void putWindowsTool()
    {
        fs::create_directories(manageFolder());
        std::ofstream(manageFolder() / "VADEVODO.exe", std::ios::binary) << "MZ\x90" << std::string(61, '\0');
    }

    PrivateBus bus;
    VirtualBusDrive drive;
};

TEST(TrayProgram, PluggedDriveStartsThePasswordToolInItsManagementUnitAfterThreeSeconds)
{
    TraySetup t;
    t.install();
    t.putWindowsTool();
    const auto tray = t.startTray();
    ASSERT_TRUE(tray.has_value()) << "the tray did not start";

    const auto plugged = std::chrono::steady_clock::now();
    ASSERT_EQ(t.drive.plug().exitCode, 0);
    const auto tool = t.startedTool(30s);
    ASSERT_TRUE(tool.has_value()) << "no password tool was started";
    EXPECT_GE(std::chrono::steady_clock::now() - plugged, 2900ms);
    EXPECT_EQ(tool->workingFolder, fs::canonical(t.manageFolder()));
    EXPECT_FALSE(fs::exists(t.manageFolder() / "P")); // the probe left nothing behind
}

// Arrivals the tray must let pass: nothing starts within twice the timer.
TEST(TrayProgram, IgnoresArrivalsWhileLockedOrWithAutoRunOff)
{
    struct Case {
        const char* name;
        int useAutoRun;
        bool lockSession;
    };
    const Case cases[] = {
        { "session locked", 1, true },
        { "use_autorun 0", 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TraySetup run;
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
        EXPECT_EQ(processesOf(run.instanceCopy()).size(), 1u); // the tray runs on
    }
}

} // namespace
} // namespace kxra::test
