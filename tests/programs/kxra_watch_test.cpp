// kxra unlock --watch / --daemon as separate processes on a virtual drive, with
// systemd-logind and the screen saver played by dbusmock on a private bus: every
// closing event ends with area 0 closed in the drive's own state and exit code 0.

#include "programs/drive_lock_hold.h"
#include "programs/virtual_bus_drive.h"
#include "programs/watching_kxra.h"
#include "support/background_program.h"
#include "support/private_bus.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace kxra::test {
namespace {

const char* kPassword = "Init#2024";

std::vector<std::string> driveOptions()
{
    return { "--initial-password", kPassword, "--first-use", "normal" };
}

// Ended: no such process, or a zombie nobody reaps yet (the daemon's parent is gone).
bool processGone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    const auto close = text.rfind(')');
    return close == std::string::npos || (close + 2 < text.size() && text[close + 2] == 'Z');
}

struct Watch : WatchingKxra {
    Watch(VirtualBusDrive& d, PrivateBus& b, const std::vector<std::string>& extra = {})
        : WatchingKxra(d, b, kPassword, extra)
    {
    }
};

ProgramRun kxraRun(VirtualBusDrive& drive, PrivateBus& bus, const std::vector<std::string>& args)
{
    ProgramRun run;
    run.program = builtProgram("kxra");
    run.args = args;
    run.input = std::string(kPassword) + "\n";
    run.env = drive.environment();
    for (const auto& [name, value] : bus.environment())
        run.env[name] = value;
    return run;
}

struct Case {
    const char* name;
    std::function<void(PrivateBus&, Watch&)> trigger;
    const char* reported; // what the monitor says on standard error
    bool unitClosedByMonitor; // false: the drive left, the unit went with it
    bool logind = true; // logind answers on the bus
};

void expectCalled(const ProgramResult& r)
{
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

const Case kCases[] = {
    { "LockSignal",
        [](PrivateBus& bus, Watch&) {
            expectCalled(bus.call(
                "org.freedesktop.login1", PrivateBus::kSession, "org.freedesktop.login1.Session.Lock"));
        },
        "the session was locked", true },
    { "LockedHint",
        [](PrivateBus& bus, Watch&) {
            expectCalled(bus.call("org.freedesktop.login1", PrivateBus::kSession,
                "org.freedesktop.login1.Session.SetLockedHint", { "true" }));
        },
        "the session was locked", true },
    { "SessionInactive",
        [](PrivateBus& bus, Watch&) {
            expectCalled(bus.call("org.freedesktop.login1", PrivateBus::kSession,
                "org.freedesktop.DBus.Mock.UpdateProperties",
                { "org.freedesktop.login1.Session", "{'Active': <false>}" }));
        },
        "the session is no longer active", true },
    { "SessionRemoved",
        [](PrivateBus& bus, Watch&) {
            expectCalled(bus.emitLogind(PrivateBus::kManager, "org.freedesktop.login1.Manager",
                "SessionRemoved", "so", "[<'c1'>, <objectpath '/org/freedesktop/login1/session/c1'>]"));
        },
        "the session ended", true },
    { "PrepareForSleep",
        [](PrivateBus& bus, Watch&) {
            expectCalled(bus.emitLogind(
                PrivateBus::kManager, "org.freedesktop.login1.Manager", "PrepareForSleep", "b", "[<true>]"));
        },
        "the machine prepares to sleep", true },
    // Only where no logind tells the session's lock: there a started screen saver is the
    // only sign of a lock.
    { "ScreenSaverActiveWithoutLogind",
        [](PrivateBus& bus, Watch&) {
            expectCalled(bus.call("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                "org.freedesktop.DBus.Mock.EmitSignal",
                { "org.freedesktop.ScreenSaver", "ActiveChanged", "b", "[<true>]" }));
        },
        "the screen saver started", true, false },
    { "Sigterm", [](PrivateBus&, Watch& w) { w.program->signal(SIGTERM); }, "a termination signal arrived",
        true },
    { "Sighup", [](PrivateBus&, Watch& w) { w.program->signal(SIGHUP); }, "a termination signal arrived",
        true },
    { "Sigint", [](PrivateBus&, Watch& w) { w.program->signal(SIGINT); }, "a termination signal arrived",
        true },
    { "DriveUnplugged", [](PrivateBus&, Watch& w) { ASSERT_EQ(w.drive.unplug().exitCode, 0); },
        "the drive was removed", false },
};

class KxraWatch : public ::testing::TestWithParam<Case> { };

TEST_P(KxraWatch, EventClosesTheUserUnitAndEndsWithZero)
{
    const Case& c = GetParam();
    VirtualBusDrive drive(driveOptions());
    ASSERT_EQ(drive.plug().exitCode, 0);
    PrivateBus bus({ .logind = c.logind, .screenSaver = true });
    Watch watch(drive, bus);
    ASSERT_TRUE(watch.started()) << watch.program->err();
    EXPECT_EQ(drive.areaZero(), "open");
    std::ofstream(std::filesystem::path(watch.mountPoint) / "notes.txt") << "kept across the lock\n";

    c.trigger(bus, watch);
    const auto exit = watch.program->waitExit();
    ASSERT_TRUE(exit.has_value()) << "still running after the event:\n" << watch.program->err();
    EXPECT_EQ(*exit, 0) << watch.program->err();
    EXPECT_EQ(drive.areaZero(), "closed");
    const std::string err = watch.program->err();
    EXPECT_NE(err.find(c.reported), std::string::npos) << err;
    if (c.unitClosedByMonitor) {
        EXPECT_NE(err.find("the user unit is flushed, unmounted and closed"), std::string::npos) << err;
        // What was written before the event is there after the next unlock.
        const ProgramResult again
            = drive.kxra({ "--password-stdin", "unlock" }, std::string(kPassword) + "\n");
        ASSERT_EQ(again.exitCode, 0) << again.err;
        std::ifstream notes(std::filesystem::path(firstLine(again.out)) / "notes.txt");
        std::string text;
        std::getline(notes, text);
        EXPECT_EQ(text, "kept across the lock");
    }
}

INSTANTIATE_TEST_SUITE_P(Events, KxraWatch, ::testing::ValuesIn(kCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KxraWatchIgnores, UnlockRemoteConnectWakeUpAndABlankedScreenChangeNothing)
{
    VirtualBusDrive drive(driveOptions());
    ASSERT_EQ(drive.plug().exitCode, 0);
    PrivateBus bus;
    Watch watch(drive, bus);
    ASSERT_TRUE(watch.started()) << watch.program->err();

    expectCalled(
        bus.call("org.freedesktop.login1", PrivateBus::kSession, "org.freedesktop.login1.Session.Unlock"));
    expectCalled(bus.emitLogind(PrivateBus::kManager, "org.freedesktop.login1.Manager", "SessionNew", "so",
        "[<'c2'>, <objectpath '/org/freedesktop/login1/session/c2'>]"));
    expectCalled(bus.emitLogind(PrivateBus::kManager, "org.freedesktop.login1.Manager", "SessionRemoved",
        "so", "[<'c2'>, <objectpath '/org/freedesktop/login1/session/c2'>]"));
    expectCalled(bus.emitLogind(
        PrivateBus::kManager, "org.freedesktop.login1.Manager", "PrepareForSleep", "b", "[<false>]"));
    expectCalled(bus.call("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
        "org.freedesktop.DBus.Mock.EmitSignal",
        { "org.freedesktop.ScreenSaver", "ActiveChanged", "b", "[<false>]" }));
    // A screen blanked, not locked: logind says the session is not locked.
    expectCalled(bus.call("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
        "org.freedesktop.DBus.Mock.EmitSignal",
        { "org.freedesktop.ScreenSaver", "ActiveChanged", "b", "[<true>]" }));
    // A signal of the right shape from a sender that does not own logind's name.
    expectCalled(bus.call("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
        "org.freedesktop.DBus.Mock.EmitSignal", { "org.freedesktop.login1.Session", "Lock", "", "[]" }));

    EXPECT_FALSE(watch.program->waitExit(std::chrono::milliseconds(1500)).has_value())
        << watch.program->err();
    EXPECT_EQ(drive.areaZero(), "open");
    watch.program->signal(SIGTERM);
    EXPECT_EQ(watch.program->waitExit(), std::optional<int>(0));
    EXPECT_EQ(drive.areaZero(), "closed");
}

// A program that keeps the drive (one waiting at a prompt) never keeps the unit open
// after the session locked: the monitor waits a moment for the drive, then closes.
TEST(KxraWatchBusyDrive, ALockHeldByAnotherProgramDoesNotKeepTheUnitOpen)
{
    std::vector<std::string> options = driveOptions();
    options.insert(options.end(), { "--serial", "BUSY0001" });
    VirtualBusDrive drive(options);
    ASSERT_EQ(drive.plug().exitCode, 0);
    PrivateBus bus;
    Watch watch(drive, bus);
    ASSERT_TRUE(watch.started()) << watch.program->err();
    DriveLockHold hold(drive, "BUSY000100000000");
    ASSERT_TRUE(hold.held());

    expectCalled(
        bus.call("org.freedesktop.login1", PrivateBus::kSession, "org.freedesktop.login1.Session.Lock"));
    EXPECT_EQ(watch.program->waitExit(), std::optional<int>(0)) << watch.program->err();
    EXPECT_EQ(drive.areaZero(), "closed");
}

TEST(KxraWatchSleep, DelayInhibitorHeldWhileWatchingAndGoneAfterTheUnitClosed)
{
    VirtualBusDrive drive(driveOptions());
    ASSERT_EQ(drive.plug().exitCode, 0);
    PrivateBus bus;
    EXPECT_EQ(bus.inhibitors().find("kxra"), std::string::npos);
    Watch watch(drive, bus);
    ASSERT_TRUE(watch.started()) << watch.program->err();
    const std::string held = bus.inhibitors();
    EXPECT_NE(held.find("'sleep', 'kxra'"), std::string::npos) << held;
    EXPECT_NE(held.find("'delay'"), std::string::npos) << held;

    expectCalled(bus.emitLogind(
        PrivateBus::kManager, "org.freedesktop.login1.Manager", "PrepareForSleep", "b", "[<true>]"));
    EXPECT_EQ(watch.program->waitExit(), std::optional<int>(0)) << watch.program->err();
    EXPECT_EQ(drive.areaZero(), "closed");
    std::string after;
    for (int i = 0; i < 100; ++i) { // logind notices the closed descriptor on its own loop
        after = bus.inhibitors();
        if (after.find("kxra") == std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(after.find("kxra"), std::string::npos) << after;
}

TEST(KxraWatchSecond, ASecondMonitorEndsWithZeroAndLeavesTheUnitOpen)
{
    VirtualBusDrive drive(driveOptions());
    ASSERT_EQ(drive.plug().exitCode, 0);
    PrivateBus bus;
    Watch first(drive, bus);
    ASSERT_TRUE(first.started()) << first.program->err();

    const ProgramResult second = runProgram(kxraRun(drive, bus, { "--password-stdin", "unlock", "--watch" }));
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.err.find("another monitor already watches the drive"), std::string::npos) << second.err;
    EXPECT_EQ(drive.areaZero(), "open");
    EXPECT_FALSE(first.program->waitExit(std::chrono::milliseconds(200)).has_value());

    expectCalled(
        bus.call("org.freedesktop.login1", PrivateBus::kSession, "org.freedesktop.login1.Session.Lock"));
    EXPECT_EQ(first.program->waitExit(), std::optional<int>(0)) << first.program->err();
    EXPECT_EQ(drive.areaZero(), "closed");
}

TEST(KxraWatchDaemon, DetachesRecordsItsPidAndClosesTheUnitOnLock)
{
    VirtualBusDrive drive(driveOptions());
    ASSERT_EQ(drive.plug().exitCode, 0);
    PrivateBus bus;
    const ProgramResult started
        = runProgram(kxraRun(drive, bus, { "--password-stdin", "unlock", "--daemon" }));
    ASSERT_EQ(started.exitCode, 0) << started.err;
    EXPECT_FALSE(firstLine(started.out).empty());
    EXPECT_NE(started.err.find("watched in the background"), std::string::npos) << started.err;
    const auto pidFile = drive.home().parent_path() / "runtime" / "kxra-watch.pid";
    std::ifstream pidText(pidFile);
    pid_t pid = 0;
    pidText >> pid;
    ASSERT_GT(pid, 1) << "no pid in " << pidFile;
    EXPECT_FALSE(processGone(pid));
    EXPECT_EQ(drive.areaZero(), "open");

    expectCalled(
        bus.call("org.freedesktop.login1", PrivateBus::kSession, "org.freedesktop.login1.Session.Lock"));
    bool ended = false;
    for (int i = 0; i < 1500 && !ended; ++i) {
        ended = processGone(pid);
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(drive.areaZero(), "closed");
    EXPECT_FALSE(std::filesystem::exists(pidFile));
}

} // namespace
} // namespace kxra::test

namespace kxra::test {
namespace {

TEST(KxraRemove, EndsTheRunningMonitorFirstThenPowersTheDriveOff)
{
    VirtualBusDrive drive(driveOptions());
    ASSERT_EQ(drive.plug().exitCode, 0);
    PrivateBus bus;
    Watch watch(drive, bus);
    ASSERT_TRUE(watch.started()) << watch.program->err();

    const ProgramResult removed = runProgram(kxraRun(drive, bus, { "remove" }));
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_NE(removed.err.find("can now be safely removed"), std::string::npos) << removed.err;
    EXPECT_EQ(watch.program->waitExit(), std::optional<int>(0)) << watch.program->err();
    EXPECT_NE(watch.program->err().find("the user unit is flushed, unmounted and closed"), std::string::npos)
        << watch.program->err();
    EXPECT_EQ(drive.areaZero(), "closed");
    EXPECT_NE(drive.vdrive("inspect").out.find("plugged: no"), std::string::npos);
}

} // namespace
} // namespace kxra::test
