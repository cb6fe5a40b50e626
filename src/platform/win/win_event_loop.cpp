#include "platform/win/win_event_loop.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace kxra::platform::win {

namespace {

using Clock = std::chrono::steady_clock;

struct Entry {
    std::function<void()> callback;
    Clock::time_point deadline {}; // timers
    HANDLE handle = nullptr; // watches
    bool alive = true;
};

} // namespace

struct WinEventLoop::State {
    std::vector<std::shared_ptr<Entry>> timers;
    std::vector<std::shared_ptr<Entry>> watches;
    struct Frame {
        bool quit = false;
        int code = 0;
    };
    std::vector<Frame> frames; // innermost last
    std::size_t rotation = 0; // the watch looked at first, so that a busy handle starves none

    void drop(const std::shared_ptr<Entry>& entry)
    {
        entry->alive = false;
        auto remove = [&](std::vector<std::shared_ptr<Entry>>& list) {
            list.erase(std::remove(list.begin(), list.end(), entry), list.end());
        };
        remove(timers);
        remove(watches);
    }
};

namespace {

class LoopRegistration : public EventLoop::Registration {
public:
    LoopRegistration(std::weak_ptr<WinEventLoop::State> state, std::shared_ptr<Entry> entry)
        : m_state(std::move(state))
        , m_entry(std::move(entry))
    {
    }
    ~LoopRegistration() override
    {
        if (auto state = m_state.lock())
            state->drop(m_entry);
        m_entry->alive = false;
    }

private:
    std::weak_ptr<WinEventLoop::State> m_state;
    std::shared_ptr<Entry> m_entry;
};

// Runs the callback of an entry still alive; the entry stays alive while it runs, even
// when the callback drops its own registration.
void call(const std::shared_ptr<Entry>& entry)
{
    if (!entry->alive)
        return;
    const std::function<void()> callback = entry->callback;
    callback();
}

void pumpMessages()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam)); // for an outer loop of the program
            return;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

} // namespace

WinEventLoop::WinEventLoop()
    : m_state(std::make_shared<State>())
{
}

WinEventLoop::~WinEventLoop() = default;

std::unique_ptr<EventLoop::Registration> WinEventLoop::startTimer(
    unsigned ms, std::function<void()> onTimeout)
{
    auto entry = std::make_shared<Entry>();
    entry->callback = std::move(onTimeout);
    entry->deadline = Clock::now() + std::chrono::milliseconds(ms);
    m_state->timers.push_back(entry);
    return std::make_unique<LoopRegistration>(m_state, entry);
}

std::unique_ptr<EventLoop::Registration> WinEventLoop::watch(WaitHandle handle, std::function<void()> onReady)
{
    if (!handle.valid() || m_state->watches.size() >= MAXIMUM_WAIT_OBJECTS - 1)
        return nullptr;
    auto entry = std::make_shared<Entry>();
    entry->callback = std::move(onReady);
    entry->handle = reinterpret_cast<HANDLE>(handle.native);
    m_state->watches.push_back(entry);
    return std::make_unique<LoopRegistration>(m_state, entry);
}

int WinEventLoop::run()
{
    const std::shared_ptr<State> state = m_state;
    state->frames.push_back({});
    const std::size_t depth = state->frames.size();
    auto quitting = [&] { return state->frames.size() >= depth && state->frames[depth - 1].quit; };
    while (!quitting()) {
        // Timers that are due, earliest first; each fires once.
        const auto now = Clock::now();
        std::vector<std::shared_ptr<Entry>> due;
        for (const auto& timer : state->timers)
            if (timer->deadline <= now)
                due.push_back(timer);
        std::sort(
            due.begin(), due.end(), [](const auto& a, const auto& b) { return a->deadline < b->deadline; });
        for (const auto& timer : due) {
            if (!timer->alive)
                continue;
            state->drop(timer);
            timer->alive = true; // dropped from the list, still allowed to run this once
            call(timer);
            timer->alive = false;
            if (quitting())
                break;
        }
        if (quitting())
            break;

        DWORD timeout = INFINITE;
        if (!state->timers.empty()) {
            auto next = state->timers.front()->deadline;
            for (const auto& timer : state->timers)
                next = std::min(next, timer->deadline);
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
            timeout = static_cast<DWORD>(std::clamp<long long>(left, 0, 0x7FFFFFFE));
        }
        std::vector<std::shared_ptr<Entry>> watched;
        const std::size_t count = state->watches.size();
        for (std::size_t i = 0; i < count; ++i)
            watched.push_back(state->watches[(i + state->rotation) % count]);
        ++state->rotation;
        std::vector<HANDLE> handles;
        for (const auto& entry : watched)
            handles.push_back(entry->handle);
        const DWORD rc = ::MsgWaitForMultipleObjectsEx(
            static_cast<DWORD>(handles.size()), handles.data(), timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (rc < WAIT_OBJECT_0 + handles.size()) {
            call(watched[rc - WAIT_OBJECT_0]);
        } else if (rc >= WAIT_ABANDONED_0 && rc < WAIT_ABANDONED_0 + handles.size()) {
            call(watched[rc - WAIT_ABANDONED_0]);
        } else if (rc == WAIT_OBJECT_0 + handles.size()) {
            pumpMessages();
        } else if (rc == WAIT_FAILED) {
            // A handle closed under a watch: drop the watches whose handle is no longer valid.
            for (const auto& entry : watched)
                if (::WaitForSingleObject(entry->handle, 0) == WAIT_FAILED)
                    state->drop(entry);
        }
    }
    const int code = state->frames.back().code;
    state->frames.pop_back();
    return code;
}

void WinEventLoop::quit(int code)
{
    if (m_state->frames.empty())
        return;
    m_state->frames.back().quit = true;
    m_state->frames.back().code = code;
}

} // namespace kxra::platform::win
