#pragma once

// The monitor's hidden window "QVX7-PKDmonitor" (window_thread.h): it receives what the
// system tells a session's programs (terminal-services session changes, power
// broadcasts, the end of the session, close requests of other programs) and hands each
// on as an end reason, queued for the program's event loop with an event object set.
// Where the system waits for the answer (a suspend, the end of the session, a closed
// console), the window holds it until the program said the unit is closed, for a few
// seconds at most.

#include "platform/end_reason.h"
#include "platform/win/unique_handle.h"
#include "platform/win/window_thread.h"

#include <windows.h>

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kxra::platform::win {

inline constexpr const wchar_t* kMonitorWindowTitle = L"QVX7-PKDmonitor";

class MonitorWindow {
public:
    MonitorWindow();
    ~MonitorWindow();
    MonitorWindow(const MonitorWindow&) = delete;
    MonitorWindow& operator=(const MonitorWindow&) = delete;

    // Creates the window; false when it cannot be made. What could not be registered
    // (session notifications) goes to notes.
    bool start(std::vector<std::string>& notes);
    // Set while reasons wait.
    HANDLE readyEvent() const { return m_ready.get(); }
    // The reasons that arrived, in order; the event is reset.
    std::vector<EndReason> take();
    // The program has closed the unit: a waiting suspend or end of session may go on.
    void handled();
    HWND window() const { return m_thread.window(); }

    void onConsoleEnd(EndReason reason, bool wait);

private:
    std::optional<LRESULT> onMessage(UINT message, WPARAM wParam);
    void deliver(EndReason reason);
    void waitUntilHandled(DWORD ms);

    UniqueHandle m_ready; // manual reset: reasons wait
    UniqueHandle m_handledEvent; // manual reset: the unit was closed
    std::mutex m_mutex;
    std::deque<EndReason> m_reasons;
    HMODULE m_wtsLibrary = nullptr;
    bool m_sessionRegistered = false;
    WindowThread m_thread; // last: its thread ends before the members it uses go
};

} // namespace kxra::platform::win
