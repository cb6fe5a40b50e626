#pragma once

#include "platform/window_finder.h"

#include <functional>
#include <map>
#include <vector>

namespace kxra::platform {

// Windows as a script: a list of (id, title) in stacking order; close requests are
// recorded and, when the window is set to obey, remove it.
class FakeWindowFinder : public WindowFinder {
public:
    struct Window {
        unsigned long id;
        std::string title;
        bool closesOnRequest = true;
    };

    std::optional<unsigned long> findContaining(const std::string& fragment) override
    {
        for (const auto& window : m_windows) {
            if (window.title.find(fragment) != std::string::npos)
                return window.id;
        }
        return std::nullopt;
    }
    std::optional<unsigned long> findTitled(const std::string& title) override
    {
        for (const auto& window : m_windows) {
            if (window.title == title)
                return window.id;
        }
        return std::nullopt;
    }
    bool requestClose(unsigned long id) override
    {
        m_closeRequests.push_back(id);
        for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
            if (it->id != id)
                continue;
            if (m_onClose)
                m_onClose(*it);
            if (it->closesOnRequest)
                m_windows.erase(it);
            return true;
        }
        return false;
    }

    unsigned long add(const std::string& title, bool closesOnRequest = true)
    {
        m_windows.push_back(Window { m_nextId, title, closesOnRequest });
        return m_nextId++;
    }
    // Runs when a close request reaches a window (e.g. to end its process).
    void onClose(std::function<void(const Window&)> hook) { m_onClose = std::move(hook); }

    std::vector<Window> m_windows;
    std::vector<unsigned long> m_closeRequests;

private:
    unsigned long m_nextId = 0x100;
    std::function<void(const Window&)> m_onClose;
};

} // namespace kxra::platform
