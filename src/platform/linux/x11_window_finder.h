#pragma once

#include "platform/window_finder.h"

#include <functional>
#include <string>

namespace kxra::platform {

// Top-level windows of the X display: the program's own connection when it registered
// one (x11_display.h), else one of ours to $DISPLAY for each search; where there is no
// display, nothing is found.
class X11WindowFinder : public WindowFinder {
public:
    std::optional<unsigned long> findContaining(const std::string& fragment) override;
    std::optional<unsigned long> findTitled(const std::string& title) override;
    bool requestClose(unsigned long window) override;

private:
    std::optional<unsigned long> findFirst(const std::function<bool(const std::string&)>& matches);
};

} // namespace kxra::platform
