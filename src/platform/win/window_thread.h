#pragma once

// A hidden window of our own on a thread of its own, for what the system tells windows
// (session changes, power and device broadcasts, close requests): the handler runs on
// that thread; the window is never shown. Destroying the object ends the thread.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace kxra::platform::win {

class WindowThread {
public:
    // A message the handler answers (a result), or leaves to the system's default (nothing).
    using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

    WindowThread() = default;
    ~WindowThread();
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    // Makes a top-level window with the title (it receives broadcasts; other programs
    // find it by its title); onCreated runs on the window's thread before any message.
    // False with the reason in *failure when no window could be made.
    bool start(const std::wstring& title, Handler handler, const std::function<void(HWND)>& onCreated,
        const std::function<void(HWND)>& onEnding, std::string* failure);
    HWND window() const { return m_window; }

private:
    void run(HANDLE created, const std::wstring& title, const std::function<void(HWND)>& onCreated);
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    std::thread m_thread;
    HWND m_window = nullptr;
    Handler m_handler;
    std::function<void(HWND)> m_onEnding;
    std::string m_failure;
};

} // namespace kxra::platform::win
