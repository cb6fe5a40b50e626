#pragma once

// One worker thread at a time for a dialog's flows, so that the window stays live while
// the drive works. When the job returns, the dialog gets kWorkerDone and calls
// finish() on its own thread, which runs the job's follow-up there.

#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

namespace kxra::ui::win {

inline constexpr UINT kWorkerDone = WM_APP + 0x32;

class DialogWorker {
public:
    DialogWorker();
    ~DialogWorker();
    DialogWorker(const DialogWorker&) = delete;
    DialogWorker& operator=(const DialogWorker&) = delete;

    // The window that is told when a job is done.
    void setWindow(HWND window) { m_window = window; }
    // False while a job runs.
    bool start(std::function<void()> job, std::function<void()> after);
    bool running() const { return m_running; }
    // On kWorkerDone: joins the thread and runs the follow-up.
    void finish();
    // Waits for a running job while serving the thread's messages (the job may be
    // waiting for an answer of this thread); the follow-up is dropped.
    void waitWhileDispatching();

private:
    HWND m_window = nullptr;
    HANDLE m_done = nullptr; // manual reset: the job returned
    std::thread m_thread;
    std::function<void()> m_after;
    std::atomic<bool> m_running { false };
};

} // namespace kxra::ui::win
