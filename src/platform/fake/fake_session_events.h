#pragma once

#include "platform/session_events.h"

#include <vector>

namespace kxra::platform {

// The session's events as a test raises them.
class FakeSessionEvents : public SessionEvents {
public:
    void start(EndHandler onEnd, std::vector<std::string>& notes) override
    {
        m_onEnd = std::move(onEnd);
        notes.insert(notes.end(), m_notes.begin(), m_notes.end());
        m_started = true;
    }
    void stop() override
    {
        m_onEnd = nullptr;
        m_started = false;
    }
    void releaseSleepInhibitor() override { m_released = true; }

    // Delivers an end request as the desktop would; false when nobody listens.
    bool raise(EndReason reason)
    {
        if (!m_onEnd)
            return false;
        m_onEnd(reason);
        return true;
    }
    bool started() const { return m_started; }
    bool released() const { return m_released; }
    // Notes start() reports (sources that "could not be started").
    std::vector<std::string> m_notes;

private:
    EndHandler m_onEnd;
    bool m_started = false;
    bool m_released = false;
};

} // namespace kxra::platform
