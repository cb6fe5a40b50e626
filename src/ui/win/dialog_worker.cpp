#include "ui/win/dialog_worker.h"

namespace kxra::ui::win {

DialogWorker::DialogWorker()
    : m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

DialogWorker::~DialogWorker()
{
    waitWhileDispatching();
    if (m_done != nullptr)
        CloseHandle(m_done);
}

bool DialogWorker::start(std::function<void()> job, std::function<void()> after)
{
    if (m_running)
        return false;
    if (m_thread.joinable())
        m_thread.join();
    m_running = true;
    m_after = std::move(after);
    ResetEvent(m_done);
    m_thread = std::thread([this, job = std::move(job)] {
        job();
        SetEvent(m_done);
        if (m_window != nullptr)
            PostMessageW(m_window, kWorkerDone, 0, 0);
    });
    return true;
}

void DialogWorker::finish()
{
    if (!m_running || WaitForSingleObject(m_done, 0) != WAIT_OBJECT_0)
        return;
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
    auto after = std::move(m_after);
    m_after = nullptr;
    if (after)
        after();
}

void DialogWorker::waitWhileDispatching()
{
    if (m_running) {
        while (MsgWaitForMultipleObjects(1, &m_done, FALSE, INFINITE, QS_ALLINPUT | QS_SENDMESSAGE)
            != WAIT_OBJECT_0) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == kWorkerDone)
                    continue; // this wait joins the thread itself
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        m_after = nullptr;
        m_running = false;
    }
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace kxra::ui::win
