// The monitor's side of Windows: its event loop, its hidden window that turns what the
// system says into end reasons, the named mutexes that order the programs, and the close
// request that ends a running monitor.

#include "helper_program.h"
#include "platform/win/kernel_named_mutexes.h"
#include "platform/win/win_event_loop.h"
#include "platform/win/win_process_control.h"
#include "platform/win/win_session_events.h"
#include "platform/win/win_window_finder.h"
#include "window_search.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <wtsapi32.h>

#include <chrono>
#include <random>
#include <thread>

namespace kxra::platform::win {
namespace {

using namespace std::chrono_literals;

TEST(WinEventLoop, TimersFireInOrderAndAWatchedHandleWakesTheLoop)
{
    WinEventLoop loop;
    std::vector<std::string> happened;
    auto late = loop.startTimer(60, [&] { happened.push_back("late"); });
    auto early = loop.startTimer(10, [&] { happened.push_back("early"); });
    auto cancelled = loop.startTimer(20, [&] { happened.push_back("cancelled"); });
    cancelled.reset();
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::unique_ptr<EventLoop::Registration> watch;
    watch = loop.watch(WaitHandle { reinterpret_cast<std::intptr_t>(event) }, [&] {
        ::ResetEvent(event);
        happened.push_back("event");
        watch.reset(); // a watch may end itself from its own callback
        loop.quit(5);
    });
    auto fire = loop.startTimer(100, [&] { ::SetEvent(event); });
    auto backstop = loop.startTimer(10000, [&] { loop.quit(-1); });
    EXPECT_EQ(loop.run(), 5);
    EXPECT_EQ(happened, (std::vector<std::string> { "early", "late", "event" }));
    ::CloseHandle(event);
}

TEST(WinEventLoop, QuitEndsTheInnermostRunOnly)
{
    WinEventLoop loop;
    int inner = 0;
    auto start = loop.startTimer(1, [&] {
        auto end = loop.startTimer(1, [&] { loop.quit(2); });
        inner = loop.run();
        loop.quit(3);
    });
    EXPECT_EQ(loop.run(), 3);
    EXPECT_EQ(inner, 2);
}

// Runs the loop until the first end reason arrived (or 10 s went by).
std::optional<EndReason> firstReason(
    WinEventLoop& loop, WinSessionEvents& session, const std::function<void()>& cause)
{
    std::optional<EndReason> reason;
    std::vector<std::string> notes;
    session.start(
        [&](EndReason r) {
            reason = r;
            loop.quit(0);
        },
        notes);
    auto trigger = loop.startTimer(10, cause);
    auto backstop = loop.startTimer(10000, [&] { loop.quit(-1); });
    loop.run();
    session.stop();
    return reason;
}

HWND monitorWindow(int waitMs = 5000)
{
    return test::windowOfProcess(::GetCurrentProcessId(), L"QVX7-PKDmonitor", waitMs);
}

TEST(WinSessionEvents, WhatTheSystemTellsTheMonitorsWindowBecomesAnEndReason)
{
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        EndReason reason;
    };
    const Case cases[] = {
        { "session locked", WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0, EndReason::SessionLocked },
        { "logoff", WM_WTSSESSION_CHANGE, WTS_SESSION_LOGOFF, 0, EndReason::SessionRemoved },
        { "console disconnect", WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, 0, EndReason::SessionInactive },
        { "suspend", WM_POWERBROADCAST, PBT_APMSUSPEND, 0, EndReason::Sleep },
        { "end of the session", WM_ENDSESSION, TRUE, 0, EndReason::SessionRemoved },
        { "another program's close request", WM_CLOSE, 0, 0, EndReason::Terminated },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WinEventLoop loop;
        WinSessionEvents session(loop);
        const auto reason = firstReason(loop, session, [&] {
            const HWND window = monitorWindow();
            ASSERT_NE(window, nullptr);
            ::PostMessageW(window, c.message, c.wParam, c.lParam);
        });
        EXPECT_EQ(reason, c.reason);
    }
}

TEST(WinSessionEvents, OtherSessionChangesAreNoEndAndTheWindowStaysHidden)
{
    WinEventLoop loop;
    WinSessionEvents session(loop);
    std::optional<EndReason> reason;
    std::vector<std::string> notes;
    session.start([&](EndReason r) { reason = r; }, notes);
    const HWND window = monitorWindow();
    ASSERT_NE(window, nullptr);
    for (const WPARAM change :
        { WTS_SESSION_UNLOCK, WTS_REMOTE_CONNECT, WTS_CONSOLE_CONNECT, WTS_SESSION_LOGON })
        ::PostMessageW(window, WM_WTSSESSION_CHANGE, change, 0);
    ::ShowWindow(window, SW_SHOW);
    auto end = loop.startTimer(300, [&] { loop.quit(0); });
    EXPECT_EQ(loop.run(), 0);
    EXPECT_EQ(reason, std::nullopt);
    EXPECT_FALSE(::IsWindowVisible(window));
    session.stop();
    EXPECT_EQ(monitorWindow(0), nullptr) << "stopped, the window is gone";
}

TEST(WinSessionEvents, ASuspendWaitsUntilTheUnitIsClosed)
{
    WinEventLoop loop;
    WinSessionEvents session(loop);
    std::vector<std::string> notes;
    std::atomic<bool> answered { false };
    std::chrono::steady_clock::duration heldFor {};
    session.start(
        [&](EndReason) {
            // The unit is being closed: the system's suspend waits for it.
            std::this_thread::sleep_for(300ms);
            EXPECT_FALSE(answered.load());
            session.releaseSleepInhibitor();
        },
        notes);
    const HWND window = monitorWindow();
    ASSERT_NE(window, nullptr);
    std::thread system([&] {
        const auto start = std::chrono::steady_clock::now();
        DWORD_PTR result = 0;
        ::SendMessageTimeoutW(window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0, SMTO_BLOCK, 10000, &result);
        heldFor = std::chrono::steady_clock::now() - start;
        answered = true;
    });
    auto end = loop.startTimer(1500, [&] { loop.quit(0); });
    EXPECT_EQ(loop.run(), 0);
    system.join();
    EXPECT_GE(heldFor, 250ms);
    EXPECT_LT(heldFor, 5s);
    session.stop();
}

std::string uniqueName(const char* stem)
{
    std::random_device random;
    return std::string(stem) + std::to_string(random());
}

TEST(KernelNamedMutexes, OneHolderAtATimeAndTheHolderIsNeverSomeoneElse)
{
    KernelNamedMutexes mutexes;
    const std::string name = uniqueName("KXRA_TEST_");
    auto hold = mutexes.tryCreate(name);
    ASSERT_TRUE(hold);
    EXPECT_EQ(mutexes.tryCreate(name), nullptr) << "the mutex already existed";
    EXPECT_TRUE(mutexes.unavailable().empty());
    EXPECT_FALSE(mutexes.heldElsewhere(name)) << "held by this process";
    EXPECT_FALSE(mutexes.endHolder(name, 100)) << "this process does not end itself";
    hold.reset();
    EXPECT_TRUE(mutexes.tryCreate(name)) << "released, it can be taken again";
    for (const std::string& bad : { std::string(), std::string("a\\b"), std::string(300, 'x') })
        EXPECT_EQ(mutexes.tryCreate(bad), nullptr);
}

// Starts the helper holding the mutex; its process id once it said it holds it.
ProcessId startHolder(WinProcessControl& processes, const std::string& name, bool window)
{
    ProcessStart start;
    start.program = test::helperProgram();
    start.arguments = { "hold", name };
    if (window)
        start.arguments.push_back("window");
    start.quiet = true;
    const auto pid = processes.start(start);
    if (!pid)
        return 0;
    KernelNamedMutexes mutexes;
    for (int i = 0; i < 500 && !mutexes.heldElsewhere(name); ++i)
        std::this_thread::sleep_for(10ms);
    // The window is made right after the hold.
    std::this_thread::sleep_for(200ms);
    return *pid;
}

TEST(KernelNamedMutexes, AHolderIsAskedToEndAndTheMutexIsFreeAfterwards)
{
    WinProcessControl processes;
    for (const bool window : { true, false }) {
        SCOPED_TRACE(window ? "a holder with a window closes it" : "a holder without a window is ended");
        const std::string name = uniqueName("KXRA_TEST_");
        const ProcessId holder = startHolder(processes, name, window);
        ASSERT_NE(holder, 0);
        KernelNamedMutexes mutexes;
        ASSERT_TRUE(mutexes.heldElsewhere(name));
        EXPECT_EQ(mutexes.tryCreate(name), nullptr);
        EXPECT_TRUE(mutexes.endHolder(name, 10000));
        EXPECT_FALSE(mutexes.heldElsewhere(name));
        int code = 0;
        ASSERT_TRUE(processes.waitForExit(holder, 10000, &code));
        EXPECT_EQ(code, window ? 7 : 143);
        EXPECT_TRUE(mutexes.tryCreate(name));
    }
}

TEST(WinWindowFinder, WindowsAreFoundByTheirTitleAndAskedToClose)
{
    WinEventLoop loop;
    WinSessionEvents session(loop);
    std::vector<std::string> notes;
    std::optional<EndReason> reason;
    session.start(
        [&](EndReason r) {
            reason = r;
            loop.quit(0);
        },
        notes);
    WinWindowFinder finder;
    ASSERT_NE(monitorWindow(), nullptr);
    const auto titled = finder.findTitled("QVX7-PKDmonitor");
    ASSERT_TRUE(titled);
    EXPECT_EQ(finder.findContaining("PKDmon"), titled);
    EXPECT_FALSE(finder.findTitled("QVX7-PKDmonitor "));
    EXPECT_FALSE(finder.findContaining("no window has this title"));
    EXPECT_TRUE(finder.requestClose(*titled));
    auto backstop = loop.startTimer(10000, [&] { loop.quit(-1); });
    EXPECT_EQ(loop.run(), 0) << "the close request ended the loop, not the backstop";
    EXPECT_EQ(reason, EndReason::Terminated);
    session.stop();
    EXPECT_FALSE(finder.requestClose(*titled)) << "the window is gone";
}

} // namespace
} // namespace kxra::platform::win
