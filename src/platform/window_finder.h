#pragma once

#include <optional>
#include <string>

namespace kxra::platform {

// Top-level windows of the desktop, by title (X11 where a display is present).
class WindowFinder {
public:
    virtual ~WindowFinder() = default;
    // An opaque id of the first top-level window whose title contains (or equals) the text.
    virtual std::optional<unsigned long> findContaining(const std::string& fragment) = 0;
    virtual std::optional<unsigned long> findTitled(const std::string& title) = 0;
    // Asks the window to close.
    virtual bool requestClose(unsigned long window) = 0;
};

} // namespace kxra::platform
