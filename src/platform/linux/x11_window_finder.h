#pragma once

#include "platform/window_finder.h"

#include <functional>
#include <vector>

namespace kxra::platform {

// Top-level windows of the X display named by $DISPLAY. libX11 is loaded at run time,
// so the program runs (and finds nothing) where it is missing or no display is set.
class X11WindowFinder : public WindowFinder {
public:
    X11WindowFinder();
    ~X11WindowFinder() override;
    X11WindowFinder(const X11WindowFinder&) = delete;
    X11WindowFinder& operator=(const X11WindowFinder&) = delete;

    std::optional<unsigned long> findContaining(const std::string& fragment) override;
    std::optional<unsigned long> findTitled(const std::string& title) override;
    bool requestClose(unsigned long window) override;

    struct Library; // the functions taken from libX11

private:
    std::optional<unsigned long> findFirst(const std::function<bool(const std::string&)>& matches);
    Library* m_x11 = nullptr;
};

} // namespace kxra::platform
