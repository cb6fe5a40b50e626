#include "platform/win/monitor_window.h"

#include "platform/log.h"
#include "platform/win/win_text.h"

#include <wtsapi32.h>

#include <atomic>

namespace kxra::platform::win {

namespace {

// How long the system is held while the unit is closed: Windows itself allows a suspend
// about two seconds and the end of a session about five.
constexpr DWORD kSuspendHoldMs = 2000;
constexpr DWORD kEndSessionHoldMs = 4500;

using RegisterFunction = BOOL(WINAPI*)(HWND, DWORD);
using UnregisterFunction = BOOL(WINAPI*)(HWND);

// The one console handler of the process goes to the monitor window that runs.
std::atomic<MonitorWindow*> g_consoleTarget { nullptr };

BOOL WINAPI onConsoleControl(DWORD event)
{
    MonitorWindow* target = g_consoleTarget.load();
    if (target == nullptr)
        return FALSE;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        target->onConsoleEnd(EndReason::Terminated, false);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        // The process ends when this returns: the unit is closed first.
        target->onConsoleEnd(EndReason::Terminated, true);
        return TRUE;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        target->onConsoleEnd(EndReason::SessionRemoved, true);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

MonitorWindow::MonitorWindow()
    : m_ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
    , m_handledEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

MonitorWindow::~MonitorWindow()
{
    MonitorWindow* self = this;
    if (g_consoleTarget.compare_exchange_strong(self, nullptr))
        ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
    handled();
}

bool MonitorWindow::start(std::vector<std::string>& notes)
{
    if (!m_ready.valid() || !m_handledEvent.valid()) {
        notes.push_back("no monitor window: " + windowsErrorText(::GetLastError()));
        return false;
    }
    std::string failure;
    const bool started = m_thread.start(
        kMonitorWindowTitle,
        [this](HWND, UINT message, WPARAM wParam, LPARAM) { return onMessage(message, wParam); },
        [this](HWND window) {
            // Loaded at run time: a system without terminal services has no such library.
            m_wtsLibrary = ::LoadLibraryW(L"wtsapi32.dll");
            if (m_wtsLibrary == nullptr)
                return;
            const auto registerNotification = reinterpret_cast<RegisterFunction>(
                reinterpret_cast<void*>(::GetProcAddress(m_wtsLibrary, "WTSRegisterSessionNotification")));
            m_sessionRegistered = registerNotification != nullptr
                && registerNotification(window, NOTIFY_FOR_THIS_SESSION) != FALSE;
        },
        [this](HWND window) {
            if (m_wtsLibrary == nullptr)
                return;
            const auto unregister = reinterpret_cast<UnregisterFunction>(
                reinterpret_cast<void*>(::GetProcAddress(m_wtsLibrary, "WTSUnRegisterSessionNotification")));
            if (m_sessionRegistered && unregister != nullptr)
                unregister(window);
            ::FreeLibrary(m_wtsLibrary);
            m_wtsLibrary = nullptr;
        },
        &failure);
    if (!started) {
        notes.push_back("no monitor window: " + failure);
        return false;
    }
    if (!m_sessionRegistered)
        notes.push_back(
            "session lock and logout are not watched: no terminal-services session notifications");
    MonitorWindow* none = nullptr;
    if (g_consoleTarget.compare_exchange_strong(none, this))
        ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
    return true;
}

std::optional<LRESULT> MonitorWindow::onMessage(UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_WTSSESSION_CHANGE:
        // Console disconnect, logoff and lock close the unit; connects and unlocks do not.
        if (wParam == WTS_CONSOLE_DISCONNECT)
            deliver(EndReason::SessionInactive);
        else if (wParam == WTS_SESSION_LOGOFF)
            deliver(EndReason::SessionRemoved);
        else if (wParam == WTS_SESSION_LOCK)
            deliver(EndReason::SessionLocked);
        return 0;
    case WM_POWERBROADCAST:
        if (wParam == PBT_APMSUSPEND || wParam == PBT_APMQUERYSUSPEND) {
            deliver(EndReason::Sleep);
            waitUntilHandled(kSuspendHoldMs);
        }
        return TRUE;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        deliver(EndReason::SessionRemoved);
        waitUntilHandled(kEndSessionHoldMs);
        return 0;
    case WM_CLOSE:
        // A close request of another program (a safe removal, a second instance).
        deliver(EndReason::Terminated);
        return 0;
    default:
        return std::nullopt;
    }
}

void MonitorWindow::onConsoleEnd(EndReason reason, bool wait)
{
    deliver(reason);
    if (wait)
        waitUntilHandled(kEndSessionHoldMs);
}

void MonitorWindow::deliver(EndReason reason)
{
    {
        std::lock_guard guard(m_mutex);
        m_reasons.push_back(reason);
    }
    ::SetEvent(m_ready.get());
}

std::vector<EndReason> MonitorWindow::take()
{
    std::lock_guard guard(m_mutex);
    std::vector<EndReason> reasons(m_reasons.begin(), m_reasons.end());
    m_reasons.clear();
    ::ResetEvent(m_ready.get());
    return reasons;
}

void MonitorWindow::handled()
{
    if (m_handledEvent.valid())
        ::SetEvent(m_handledEvent.get());
}

void MonitorWindow::waitUntilHandled(DWORD ms)
{
    if (::WaitForSingleObject(m_handledEvent.get(), ms) != WAIT_OBJECT_0)
        KXRA_LOG() << "monitor: the unit was not closed in" << ms << "ms";
}

} // namespace kxra::platform::win
