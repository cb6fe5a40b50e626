#pragma once

#include "platform/window_finder.h"

#include <functional>

namespace kxra::platform::win {

// Top-level windows of the desktop, by their titles (visible and hidden alike, as the
// system enumerates them); a close request is WM_CLOSE posted to the window.
class WinWindowFinder : public WindowFinder {
public:
    std::optional<unsigned long> findContaining(const std::string& fragment) override;
    std::optional<unsigned long> findTitled(const std::string& title) override;
    bool requestClose(unsigned long window) override;

private:
    std::optional<unsigned long> findFirst(const std::function<bool(const std::string&)>& matches);
};

} // namespace kxra::platform::win
