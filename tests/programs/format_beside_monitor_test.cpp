// A user format while `kxra unlock --watch` keeps the unit open, from kxra and from the
// desktop, with the session locked again and again while it runs: the format first asks
// the monitor (through its lock, KXRAAES_M2) to close the unit and waits until it ended,
// so no lock closes the area under the format. The format completes, the drive is in
// its administrator's state and the initial password opens it.

#include "programs/accessible_display.h"
#include "programs/desktop_copy.h"
#include "programs/format_checks.h"
#include "programs/watching_kxra.h"
#include "support/private_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace kxra::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kInitial = "Init#2024";

// Locks the session every few hundred milliseconds until stopped.
class RepeatedLock {
public:
    explicit RepeatedLock(PrivateBus& bus)
        : m_locks(std::async(std::launch::async, [this, &bus] {
            int locks = 0;
            while (!m_stop) {
                if (bus.call("org.freedesktop.login1", PrivateBus::kSession,
                           "org.freedesktop.login1.Session.Lock")
                        .exitCode
                    == 0)
                    ++locks;
                std::this_thread::sleep_for(300ms);
            }
            return locks;
        }))
    {
    }
    int stop()
    {
        m_stop = true;
        return m_locks.get();
    }

private:
    std::atomic<bool> m_stop { false };
    std::future<int> m_locks;
};

class FormatBesideMonitor : public ::testing::Test {
protected:
    FormatBesideMonitor() { EXPECT_EQ(m_drive.plug().exitCode, 0); }
    // The monitor ended because it was asked to (a termination signal), with its unit closed.
    void expectMonitorEndedForTheFormat(WatchingKxra& watch)
    {
        const auto exit = watch.program->waitExit(30s);
        ASSERT_TRUE(exit.has_value()) << watch.program->err();
        EXPECT_EQ(*exit, 0);
        const std::string err = watch.program->err();
        EXPECT_NE(err.find("a termination signal arrived"), std::string::npos) << err;
        EXPECT_EQ(err.find("the session was locked"), std::string::npos) << "the lock reached the monitor\n"
                                                                         << err;
    }
    void expectFormatted()
    {
        expectAdministratorsState(m_drive);
        expectFreshUserUnit(m_drive);
        expectOpensWith(m_drive, kInitial);
    }

    PrivateBus m_bus;
    VirtualBusDrive m_drive { { "--initial-password", kInitial, "--first-use", "normal", "--user-sectors",
        "32768" } };
};

TEST_F(FormatBesideMonitor, KxraUserFormat)
{
    WatchingKxra watch(m_drive, m_bus, kInitial);
    ASSERT_TRUE(watch.started()) << watch.program->err();

    ProgramRun run;
    run.program = builtProgram("kxra");
    run.args = { "--password-stdin", "--yes", "user-format" };
    run.input = std::string(kInitial) + "\n";
    run.env = m_drive.environment();
    for (const auto& [name, value] : m_bus.environment())
        run.env[name] = value;
    BackgroundProgram format(run);
    ASSERT_TRUE(format.waitForErr("asking the running monitor to close the user unit", 30s)) << format.err();
    RepeatedLock locks(m_bus);
    const auto formatExit = format.waitExit(60s);
    EXPECT_GT(locks.stop(), 0);
    ASSERT_EQ(formatExit, 0) << format.err();
    EXPECT_NE(format.err().find("User Format is completed."), std::string::npos) << format.err();
    expectMonitorEndedForTheFormat(watch);
    expectFormatted();
}

TEST_F(FormatBesideMonitor, DesktopUserFormat)
{
    std::string whyNot;
    const auto display
        = AccessibleDisplay::start(m_bus, m_drive.environment().at("XDG_RUNTIME_DIR").value(), whyNot);
    KXRA_REQUIRE_DISPLAY(display, whyNot);
    WatchingKxra watch(m_drive, m_bus, kInitial);
    ASSERT_TRUE(watch.started()) << watch.program->err();

    DesktopCopy desktop(m_drive, display->environment());
    const ProgramResult started = display->press("VADEVODO.exe",
        { "Please type Password.|Option", "Option|User Format",
            std::string("User Format|password text#0=") + kInitial + "|User Format!",
            "Do you start the User Format?|Yes" });
    ASSERT_EQ(started.exitCode, 0) << started.out << started.err;
    // The format has begun (its first step asks the monitor to end); the locks come while it runs.
    std::this_thread::sleep_for(1s);
    RepeatedLock locks(m_bus);
    const ProgramResult pressed = display->press("VADEVODO.exe", { "answer:OK" });
    EXPECT_GT(locks.stop(), 0);
    ASSERT_EQ(pressed.exitCode, 0) << pressed.out << pressed.err;
    EXPECT_NE(pressed.out.find("box: User Format is completed."), std::string::npos) << pressed.out;
    EXPECT_EQ(desktop.waitExit(), 0) << desktop.program().err();
    expectMonitorEndedForTheFormat(watch);
    expectFormatted();
}

} // namespace
} // namespace kxra::test
